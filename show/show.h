// The show: the program's whole behaviour, from start to exit.
#pragma once

// The show's sequence; console start-up has run before it.
[[noreturn]] void RunShow();

// Puts the picture on the mode 0x13 screen.
void ShowPicture();

// Copies the speech into card memory and starts it on voice 0.
void PlaySpeech();
