// Writes the screens the web page's canvas must show, as the renderer
// draws them at the canvas's size (the 4:3 picture centred, black bars
// around it): the show runs on the emulated PC in virtual time and the
// screen is taken at the greeting's pause, at the picture's hold and at the
// end. Text screens are written with the cursor shown and hidden (the
// canvas may be caught in either phase). Raw RGBA files, rows top down:
//   DIR/greeting-{0,1}.rgba  DIR/picture.rgba  DIR/end-{0,1}.rgba
// Usage: web_expected_frames WIDTH HEIGHT DIR [--no-card] [--break-at-hold]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "emulator/pc/run_program.h"
#include "emulator/render/four_by_three.h"
#include "emulator/render/vga_render.h"

namespace {

int g_width = 0;
int g_height = 0;
std::string g_dir;

void Write(const VgaScreen& vga, const std::string& name, BlinkPhase blink) {
  const ImageSize fit = LargestFourByThree(ImageSize{g_width, g_height});
  const RgbImage shown = ScaleImage(RenderVga(vga, blink), fit, Scaling::kNearest);
  const int left = (g_width - fit.width) / 2;
  const int top = (g_height - fit.height) / 2;
  std::string rgba(static_cast<size_t>(g_width) * static_cast<size_t>(g_height) * 4, '\0');
  for (int y = 0; y < g_height; ++y) {
    for (int x = 0; x < g_width; ++x) {
      const size_t at =
          (static_cast<size_t>(y) * static_cast<size_t>(g_width) + static_cast<size_t>(x)) * 4;
      const bool inside = x >= left && x < left + fit.width && y >= top && y < top + fit.height;
      const Rgb c = inside ? shown.At(x - left, y - top) : Rgb{0, 0, 0};
      rgba[at] = static_cast<char>(c.r);
      rgba[at + 1] = static_cast<char>(c.g);
      rgba[at + 2] = static_cast<char>(c.b);
      rgba[at + 3] = static_cast<char>(255);
    }
  }
  const std::string path = g_dir + "/" + name + ".rgba";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(rgba.data(), 1, rgba.size(), f) != rgba.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void WriteBoth(const VgaScreen& vga, const std::string& name) {
  Write(vga, name + "-0", BlinkPhase{true, true});
  Write(vga, name + "-1", BlinkPhase{false, true});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT DIR [--no-card] [--break-at-hold]\n", argv[0]);
    return 2;
  }
  g_width = std::atoi(argv[1]);
  g_height = std::atoi(argv[2]);
  g_dir = argv[3];
  PcConfig config;
  bool break_at_hold = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-card") == 0) config.card.reset();
    if (std::strcmp(argv[i], "--break-at-hold") == 0) break_at_hold = true;
  }
  const char* const no_variables[] = {nullptr};
  SetProgramEnvironment(BuildEnvironmentBlock(no_variables));
  EmulatedPc pc(config);
  PcHooks hooks;
  hooks.on_delay = [&](uint16_t ms) {
    if (ms == 4000) WriteBoth(pc.vga(), "greeting");
    if (ms == 11000) {
      Write(pc.vga(), "picture", BlinkPhase{});
      if (break_at_hold) pc.PressCtrlBreak();
    }
  };
  uint8_t code = 0;
  {
    const InstalledHooks installed(pc, std::move(hooks));
    code = RunProgram(pc);
  }
  WriteBoth(pc.vga(), "end");
  std::printf("%d\n", code);
  return 0;
}
