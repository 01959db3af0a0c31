// The program's entry: each program (the show, GUSEXER, SCRDUMP) defines it,
// and each platform's start-up calls it once, on a machine layer ready for use.
#pragma once

// Never returns: the program ends the process (through DosExit).
[[noreturn]] void ProgramMain();
