// Checked writes to stdout.
#include "platform/host/frontend/outputs/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Kept from the writer's thread too.
std::atomic<int> g_error{0};

void Keep(int error) {
  int none = 0;
  g_error.compare_exchange_strong(none, error != 0 ? error : EIO);
}

}  // namespace

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

bool WriteStdout(std::string_view bytes) {
  const int error = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  if (error != 0) Keep(error);
  return error == 0;
}

bool StdoutReaderGone() {
  static const bool is_pipe = [] {
    struct stat info {};
    return fstat(STDOUT_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  }();
  if (!is_pipe) return false;
  pollfd out = {STDOUT_FILENO, 0, 0};
  if (poll(&out, 1, 0) != 1 || (out.revents & POLLERR) == 0) return false;
  Keep(EPIPE);
  return true;
}

int StdoutError() { return g_error.load(); }

bool OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open. A
    // path descriptor, on which every read and write fails.
    const int opened = open("/", O_PATH);
    if (opened != fd) return false;
  }
  return true;
}
