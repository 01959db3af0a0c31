// Temporary output files and their rename into place.
#include "platform/host/frontend/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Stages output in a temporary file beside the target, then renames it over the target. The
// constructor creates the file and enters its name in a small table; the caller fills it, and
// Commit checks for write errors before renaming, discarding the file on failure. The signal
// handler reads the same table, so a slot stays taken until the file is renamed or removed.
std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// The temporary names a signal handler removes, in plain arrays it can read.
constexpr int kSlots = 8;
constexpr size_t kNameSize = 4096;
char g_names[kSlots][kNameSize];
std::atomic<bool> g_in_use[kSlots];

int Register(const std::string& name) {
  // sizeof ".part" counts the NUL, so names up to 4090 characters fit with the handler's suffix. A
  // longer name, or a ninth file at once, gets -1 and no signal cleanup.
  if (name.size() + sizeof ".part" > kNameSize) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i].load()) continue;
    std::memcpy(g_names[i], name.c_str(), name.size() + 1);
    // Set last, so a signal arriving during the copy never sees a half-written name.
    g_in_use[i].store(true);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) g_in_use[slot].store(false);
}

// mkstemp creates files only the owner may read; a finished output gets the
// permissions any new file would.
mode_t NewFileMode() {
  // umask returns the mask only by replacing it, so the second call restores it; 022 gives mode
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw Failure("cannot write", path_, EISDIR);

  std::vector<char> name(path_.begin(), path_.end());
  const char suffix[] = ".tmp-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the NUL
  const int fd = mkstemp(name.data());
  if (fd < 0) throw Failure("cannot write", path_, errno);
  temporary_path_ = name.data();
  slot_ = Register(temporary_path_);
  fchmod(fd, NewFileMode());
  stream_ = fdopen(fd, "wb");
  // No destructor runs when a constructor throws, so this path cleans up itself.
  if (stream_ == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary_path_.c_str());
    Unregister(slot_);
    throw Failure("cannot write", path_, error);
  }
}

OutputFile::~OutputFile() {
  if (!done_) Discard();
}

void OutputFile::CloseStream() {
  if (stream_ == nullptr) return;
  // ferror gives no cause, so EIO stands in, and a later fclose error does not replace it.
  if (std::ferror(stream_) != 0) write_error_ = EIO;
  if (std::fclose(stream_) != 0 && write_error_ == 0) write_error_ = errno;
  stream_ = nullptr;
}

void OutputFile::Commit() {
  if (done_) return;
  CloseStream();
  if (write_error_ != 0) {
    const int error = write_error_;
    Discard();
    throw Failure("writing", path_, error);
  }
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw Failure("cannot rename the finished file to", path_, error);
  }
  // Released only after the rename, so a signal before it still removes the temporary file.
  Unregister(slot_);
  done_ = true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  std::remove(temporary_path_.c_str());
  Unregister(slot_);
  done_ = true;
}

void RemoveTemporaryFilesFromSignal() {
  for (int i = 0; i < kSlots; ++i) {
    if (!g_in_use[i].load()) continue;
    unlink(g_names[i]);
    char part[kNameSize];
    const size_t length = std::strlen(g_names[i]);
    std::memcpy(part, g_names[i], length);
    std::memcpy(part + length, ".part", sizeof ".part");
    unlink(part);
  }
}
