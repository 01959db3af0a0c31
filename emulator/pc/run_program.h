// Runs the program once on an emulated PC, as DOS would load and start it.
#pragma once

#include <cstdint>

#include "emulator/pc/emulated_pc.h"

// Installs the PC behind the machine layer, runs ProgramMain until it exits
// (or a stop ends it), flushes the card's output and uninstalls the PC.
// Returns the exit code.
uint8_t RunProgram(EmulatedPc& pc);
