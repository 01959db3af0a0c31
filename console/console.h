// The console, wait and exit services the show relies on: the text screen
// with its cursor, window and attribute; a millisecond busy wait; the exit.
#pragma once

#include <stdint.h>

#include "env/counted_string.h"

// Runs once before the show: a text mode, the whole screen as the window,
// the attribute under the cursor (blink cleared), Ctrl-Break taken over and
// the wait calibrated.
void ConsoleStartUp();

// Blanks the window in the text attribute; cursor to its top-left cell.
void ConsoleClear();

// Writes the text and CR LF; then acts on a pending Ctrl-Break ("^C", exit
// code 255).
void ConsoleWriteLine(const CountedString& text);

// Sets a text mode through the BIOS; the attribute returns to the one taken
// at start-up.
void ConsoleSetTextMode(uint8_t mode);

void WaitMilliseconds(uint16_t ms);

// Puts back the taken interrupt vectors and ends the process.
[[noreturn]] void ExitProgram(uint8_t code);
