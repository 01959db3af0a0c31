// Bounds on the program's waits for the display and sound servers. Every
// SDL call the program's thread makes is marked (sdl_library.cpp), and a
// thread of its own watches the marks: a call that is still waiting
//   250 ms after a stop was asked for   ends the process with the stop's code
//   1 s after the run's outcome is set  ends it with that outcome's code
//   20 s in any case                    ends it with exit code 1 and a line
//                                       naming the server
// (each way the terminal restored and the staging files removed). While the
// program's thread holds the signals back for SDL's threads to start with
// them held (HeldSignalsWatched), the watch takes the ending signals itself,
// so a server that never answers cannot keep a signal waiting.
#pragma once

#include <chrono>

// One call into SDL on the program's thread; server names what it may wait
// on ("display", "sound").
class ServerCall {
 public:
  explicit ServerCall(const char* server);
  ~ServerCall();
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;
};

// Starts the watch, once (when SDL is loaded).
void StartServerWatch();

// From now on the run's outcome is code: it is complete (its outputs in
// place), and a server that keeps its closing waiting is not waited for.
void SetRunOutcome(int code);
// The outcome set, or -1.
int RunOutcome();

// While it lives, the ending signals that this thread holds back are taken
// by the watch.
class HeldSignalsWatched {
 public:
  HeldSignalsWatched();
  ~HeldSignalsWatched();
  HeldSignalsWatched(const HeldSignalsWatched&) = delete;
  HeldSignalsWatched& operator=(const HeldSignalsWatched&) = delete;
};

inline constexpr std::chrono::milliseconds kStoppedServerWait{250};
inline constexpr std::chrono::milliseconds kClosingServerWait{1000};
inline constexpr std::chrono::seconds kLongestServerWait{20};
