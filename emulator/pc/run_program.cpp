// The program's start on the emulated PC: the machine layer pointed at it.
#include "emulator/pc/run_program.h"

#include "emulator/machine_layer/pc_services.h"
#include "machine/program_main.h"

namespace {

// Takes the PC out of the machine layer however the run ends.
struct Installed {
  explicit Installed(EmulatedPc& pc) {
    InstallPcServices(&pc);
    InstallPortBus(&pc.bus());
  }
  ~Installed() {
    InstallPcServices(nullptr);
    InstallPortBus(nullptr);
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

}  // namespace

uint8_t RunProgram(EmulatedPc& pc) {
  uint8_t code = 0;
  {
    Installed installed(pc);
    try {
      ProgramMain();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
  }
  if (Gf1Card* card = pc.card()) card->Flush();
  return code;
}
