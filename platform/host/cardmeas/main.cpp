// cardmeas: runs CARDMEAS, the card's measuring program, on the emulated PC
// in virtual time, with a 1 MiB card at 0x240 and ULTRASND saying so (as
// the DOSBox setup of the tests has it). Prints the program's lines, and
// writes the card's sound as a WAV and the program's results file.
//
// Usage: cardmeas --wav FILE --results FILE [--card none|256|512|768|1024]
//                 [--break-after-line N]
// --card: the card's memory in KiB, or no card (then no WAV, and a results
// file only if the program wrote one). --break-after-line: Ctrl-Break is
// pressed at the first wait after the program's N-th line.
// Exit code: the program's own; 2 for bad arguments; 1 when an output
// cannot be written, or when the program touched a register or port the
// card model has nothing behind (each such access is a line on stderr).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/run_program.h"
#include "platform/host/frontend/outputs/wav_writer.h"

namespace {

const char* const Environment[] = {"ULTRASND=240,3,3,5,5", nullptr};
const char ResultsName[] = "CARDMEAS.TXT";

int Usage() {
  std::fprintf(stderr,
               "usage: cardmeas --wav FILE --results FILE [--card none|256|512|768|1024] "
               "[--break-after-line N]\n");
  return 2;
}

// The card's memory in KiB from --card's value; 0 for none, -1 if invalid.
int CardMemory(std::string_view value) {
  if (value == "none") return 0;
  for (const int kb : {256, 512, 768, 1024}) {
    if (value == std::to_string(kb)) return kb;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string wav_path;
  std::string results_path;
  int memory_kb = 1024;
  long break_after_line = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--wav") {
      wav_path = argv[i + 1];
    } else if (option == "--results") {
      results_path = argv[i + 1];
    } else if (option == "--card") {
      memory_kb = CardMemory(argv[i + 1]);
      if (memory_kb < 0) return Usage();
    } else if (option == "--break-after-line") {
      char* end = nullptr;
      break_after_line = std::strtol(argv[i + 1], &end, 10);
      if (*end != 0 || break_after_line < 1) return Usage();
    } else {
      return Usage();
    }
  }
  if (argc % 2 == 0 || wav_path.empty() || results_path.empty()) return Usage();

  try {
    PcConfig config;
    if (memory_kb != 0) {
      config.card = CardConfig{0x240, static_cast<uint32_t>(memory_kb)};
    } else {
      config.card.reset();
    }
    EmulatedPc pc(config);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> wav_file(std::fopen(wav_path.c_str(), "w+b"),
                                                             &std::fclose);
    if (!wav_file) {
      std::fprintf(stderr, "cardmeas: cannot write %s\n", wav_path.c_str());
      return 1;
    }
    WavWriter wav(wav_file.get());
    if (pc.card() != nullptr) pc.card()->AddSink(&wav);
    PcHooks hooks;
    // The break is pressed at the first wait after the line, as a key
    // pressed while the program waits for a tick.
    long lines = 0;
    bool armed = false;
    hooks.on_delay = [&pc, &armed](uint16_t) {
      if (!armed) return;
      armed = false;
      pc.PressCtrlBreak();
    };
    hooks.on_event = [&lines, &armed, break_after_line](const PcEvent& event) {
      if (const auto* line = std::get_if<pc_event::Line>(&event)) {
        std::printf("%s\n", line->text.c_str());
        if (++lines == break_after_line) armed = true;
      } else if (std::holds_alternative<Gf1UnknownAccess>(event)) {
        std::fprintf(stderr, "cardmeas: %s\n", EventText(event).c_str());
      }
    };
    SetProgramEnvironment(BuildEnvironmentBlock(Environment));
    uint8_t code = 0;
    {
      const InstalledHooks installed(pc, std::move(hooks));
      code = RunProgram(pc);
    }
    if (pc.card() != nullptr && (pc.card()->unknown_registers() != Gf1UnknownRegisters{} ||
                                 pc.card()->undecoded_ports() != Gf1Card::UndecodedPorts{})) {
      std::fprintf(stderr, "cardmeas: the program touched what the card has nothing behind\n");
      return 1;
    }
    wav.Finish();
    if (std::fclose(wav_file.release()) != 0) {
      std::fprintf(stderr, "cardmeas: cannot write %s\n", wav_path.c_str());
      return 1;
    }

    const auto found = pc.written_files().find(ResultsName);
    if (found == pc.written_files().end()) {
      if (memory_kb == 0) return code;  // without a card the program writes none
      std::fprintf(stderr, "cardmeas: the program wrote no %s\n", ResultsName);
      return 1;
    }
    std::ofstream out(results_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(found->second.data()),
              static_cast<std::streamsize>(found->second.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cardmeas: cannot write %s\n", results_path.c_str());
      return 1;
    }
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cardmeas: %s\n", e.what());
    return 1;
  }
}
