// The show's lines on stdout, written by a thread of their own, so that a
// stdout that blocks (a terminal held by Ctrl-S, a pipe nobody reads yet)
// never holds back the window, the sound or the emulated clock. A failed
// write is kept as WriteStdout keeps it (StdoutError).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class StdoutWriter {
 public:
  // Starts the thread (with the signals held, so that they all reach the
  // program's thread).
  StdoutWriter();
  // Ends the thread once it is idle; one still blocked on stdout is left to
  // end with the process, with what it had not yet written.
  ~StdoutWriter();
  StdoutWriter(const StdoutWriter&) = delete;
  StdoutWriter& operator=(const StdoutWriter&) = delete;

  // Queued; nothing more once a write has failed.
  void Write(std::string bytes);
  // Waits until everything queued has been written (or a write failed),
  // calling meanwhile() every period; false, with bytes still queued, if
  // meanwhile() said to stop waiting.
  bool Flush(const std::function<bool()>& meanwhile, std::chrono::milliseconds period);

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
};
