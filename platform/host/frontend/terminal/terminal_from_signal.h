// What a signal handler does with the user's terminal, all of it
// async-signal-safe: the terminal a session holds given back, for good or
// for a stop, and taken again, and the keys typed meanwhile thrown away. The
// session itself is terminal_session.h; the signals need only this.
#pragma once

#include <chrono>

// Restores a terminal a session holds, if any, for good.
void RestoreTerminalFromSignal();
// For a stop (Ctrl-Z): gives the terminal back for now; true if a session
// holds it. Resume takes it again.
bool SuspendTerminalFromSignal();
void ResumeTerminalFromSignal();

// Typed keys waiting on stdin's terminal are thrown away, if stdin is one and
// this process is in its foreground: also those the terminal is still
// sending, read until it has been quiet for kTypedInputQuiet (at most
// kTypedInputDrain).
void DiscardTypedInput();
inline constexpr std::chrono::milliseconds kTypedInputQuiet{100};
inline constexpr std::chrono::milliseconds kTypedInputDrain{2000};
