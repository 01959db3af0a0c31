// The show: the program's whole behaviour, from start to exit.
#pragma once

// Console start-up, then the show. Never returns: it ends the process
// through ExitProgram. Each platform's start-up calls it once.
[[noreturn]] void ProgramMain();

// The show's sequence; console start-up has run before it.
[[noreturn]] void RunShow();

// Puts the picture on the mode 0x13 screen.
void ShowPicture();

// Copies the speech into card memory and starts it on voice 0.
void PlaySpeech();
