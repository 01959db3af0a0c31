// The host's program start: the machine layer pointed at the emulated PC.
#include "emulator/pc/run_program.h"

#include "emulator/machine_layer/host_pc.h"
#include "machine/program_main.h"

namespace {

// Takes the PC out of the machine layer however the run ends.
struct Installed {
  explicit Installed(EmulatedPc& pc) {
    SetHostPc(&pc);
    SetHostPortBus(&pc.bus());
  }
  ~Installed() {
    SetHostPc(nullptr);
    SetHostPortBus(nullptr);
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
