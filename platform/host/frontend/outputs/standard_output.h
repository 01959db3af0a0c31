// Checked writes: all of a buffer to any descriptor, and the front end's own
// writes to stdout (the show's lines, --help, the last screen after the
// terminal view): the first failure is kept with its errno, and a reader of
// a pipe that went away is noticed between writes (so a run piped into
// `head` ends when head does, not at its next line).
#pragma once

#include <cstddef>
#include <string_view>

// Writes all of data to fd, going on after EINTR: 0, or the errno of the
// write that failed. Safe in a signal handler.
int WriteAll(int fd, const char* data, size_t size);
// Writes all of bytes to stdout; false (and the error kept) if it cannot.
bool WriteStdout(std::string_view bytes);
// True if stdout is a pipe or socket whose reader has gone (kept as EPIPE).
bool StdoutReaderGone();
// The first failure's errno, or 0.
int StdoutError();
// Fills whichever of descriptors 0, 1 and 2 is closed, so that no file
// opened later takes one of them (and gets the show's lines or a message
// written into it). The descriptor put there reads and writes nothing, so
// a write to it fails with EBADF as it would closed. False if one cannot
// be opened.
bool OpenClosedStandardDescriptors();
