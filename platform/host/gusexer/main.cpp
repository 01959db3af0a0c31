// gusexer: runs GUSEXER, the driver's exercise program, on the emulated PC
// in virtual time, with a 1 MiB card at 0x240 and ULTRASND saying so (as
// the DOSBox setup of the tests has it). Prints the program's lines, and
// writes the card's sound as a WAV and the program's results file.
//
// Usage: gusexer --wav FILE --results FILE
// Exit code: the program's own; 2 for bad arguments; 1 when an output
// cannot be written, or when the program touched a register or port the
// card model has nothing behind (each such access is a line on stderr).
#include <cstdio>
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
const char ResultsName[] = "GUSEXER.TXT";

int Usage() {
  std::fprintf(stderr, "usage: gusexer --wav FILE --results FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string wav_path;
  std::string results_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--wav") {
      wav_path = argv[i + 1];
    } else if (option == "--results") {
      results_path = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (argc % 2 == 0 || wav_path.empty() || results_path.empty()) return Usage();

  try {
    PcConfig config;
    config.card = CardConfig{0x240, 1024};
    EmulatedPc pc(config);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> wav_file(std::fopen(wav_path.c_str(), "w+b"),
                                                             &std::fclose);
    if (!wav_file) {
      std::fprintf(stderr, "gusexer: cannot write %s\n", wav_path.c_str());
      return 1;
    }
    WavWriter wav(wav_file.get());
    pc.card()->AddSink(&wav);
    PcHooks hooks;
    hooks.on_event = [](const PcEvent& event) {
      if (const auto* line = std::get_if<pc_event::Line>(&event)) {
        std::printf("%s\n", line->text.c_str());
      } else if (std::holds_alternative<Gf1UnknownAccess>(event)) {
        std::fprintf(stderr, "gusexer: %s\n", EventText(event).c_str());
      }
    };
    SetProgramEnvironment(BuildEnvironmentBlock(Environment));
    uint8_t code = 0;
    {
      const InstalledHooks installed(pc, std::move(hooks));
      code = RunProgram(pc);
    }
    if (pc.card()->unknown_registers() != Gf1UnknownRegisters{} ||
        pc.card()->undecoded_ports() != Gf1Card::UndecodedPorts{}) {
      std::fprintf(stderr, "gusexer: the program touched what the card has nothing behind\n");
      return 1;
    }
    wav.Finish();
    if (std::fclose(wav_file.release()) != 0) {
      std::fprintf(stderr, "gusexer: cannot write %s\n", wav_path.c_str());
      return 1;
    }

    const auto found = pc.written_files().find(ResultsName);
    if (found == pc.written_files().end()) {
      std::fprintf(stderr, "gusexer: the program wrote no %s\n", ResultsName);
      return 1;
    }
    std::ofstream out(results_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(found->second.data()),
              static_cast<std::streamsize>(found->second.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "gusexer: cannot write %s\n", results_path.c_str());
      return 1;
    }
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gusexer: %s\n", e.what());
    return 1;
  }
}
