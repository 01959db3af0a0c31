// Output files: where each one is staged, how it is checked and put in place.
#include "platform/host/frontend/outputs/output_file.h"
#include "platform/host/frontend/outputs/quoted_name.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

namespace {

// The staging files a signal handler removes, in plain arrays it can read:
// a folder's descriptor and a short name in it.
constexpr int kSlots = 8;
constexpr size_t kNameSize = 32;
char g_names[kSlots][kNameSize];
std::atomic<int> g_folders[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

int Register(int folder, const std::string& name) {
  if (name.size() >= kNameSize) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_folders[i].load() >= 0) continue;
    std::memcpy(g_names[i], name.c_str(), name.size() + 1);
    g_folders[i].store(folder);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) g_folders[slot].store(-1);
}

// A hidden name of fixed length, so that a target name that is valid never
// makes the temporary name too long.
std::string TemporaryName() {
  static std::mt19937 random{std::random_device{}()};
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".kvillerbo-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Where a symlink that names no existing file leads, so the new file is
// made there (as the shell's redirection does).
std::string FollowDanglingLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return path;
    std::string link(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (link.front() != '/' && slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    path = std::move(link);
  }
  errno = ELOOP;
  return {};
}

void Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// The staging file and what putting it in place needs.
struct OutputFile::Staging {
  int fd = -1;
  // The stdio stream's buffer (given no buffer, glibc makes one of a few
  // KiB whatever size is asked for).
  std::unique_ptr<char[]> buffer;
  int error = 0;  // the first failed write's errno
  const std::function<void()>* on_error = nullptr;
  // A staging file in the target's folder, renamed over the target's name.
  int folder = -1;
  std::string name;
  std::string target_name;
  bool replaces = false;
  struct stat replaced {};
  bool renamed = false;
  // Renamed by exchanging names: the replaced file is under name until the
  // whole set is in place.
  bool exchanged = false;
  int slot = -1;
  // A special file, written in place; its bytes are staged in the
  // temporary folder, named for messages.
  int target = -1;
  std::string copy_folder;

  ~Staging() {
    if (!renamed && folder >= 0 && !name.empty()) unlinkat(folder, name.c_str(), 0);
    Unregister(slot);
    Close(fd);
    Close(folder);
    Close(target);
  }
};

namespace {

// The stdio stream over a staging file records the first write error with
// its errno (stdio itself keeps only an error flag).
ssize_t StagingRead(void* cookie, char* buffer, size_t size) {
  auto* staging = static_cast<OutputFile::Staging*>(cookie);
  for (;;) {
    const ssize_t n = read(staging->fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t StagingWrite(void* cookie, const char* data, size_t size) {
  auto* staging = static_cast<OutputFile::Staging*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(staging->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (staging->error == 0) {
        staging->error = n < 0 ? errno : EIO;
        if (staging->on_error != nullptr && *staging->on_error) (*staging->on_error)();
      }
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int StagingSeek(void* cookie, off64_t* offset, int whence) {
  auto* staging = static_cast<OutputFile::Staging*>(cookie);
  const off64_t at = lseek64(staging->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// The descriptor belongs to the staging, which closes it.
int StagingClose(void*) { return 0; }

constexpr size_t kStreamBuffer = 256 * 1024;

// Not errnos: an existing file that is not to be replaced, and why.
constexpr int kReadOnlyFile = -1;
constexpr int kAppendOnlyFile = -2;
constexpr int kImmutableFile = -3;
constexpr int kOthersInStickyFolder = -4;

std::string Reason(int error) {
  switch (error) {
    case kReadOnlyFile: return "the file is read-only";
    case kAppendOnlyFile: return "the file is append-only, so it cannot be replaced";
    case kImmutableFile: return "the file is immutable";
    case kOthersInStickyFolder: return "another user's file in a sticky folder cannot be replaced";
    default: return std::strerror(error);
  }
}

// Whether the process may remove and rename any user's files (CAP_FOWNER).
bool MayActForAnyOwner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The temporary folder, where the bytes of a special file are staged.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

// How a message names the temporary folder.
std::string TemporaryFolderText(const std::string& folder) {
  const char* variable = std::getenv("TMPDIR");
  const bool from_variable = variable != nullptr && *variable != '\0';
  return "the temporary folder " + QuotedName(folder) + (from_variable ? " (TMPDIR)" : "");
}

// An unnamed file for the bytes of a special file, in the folder.
int UnnamedFile(const std::string& folder_name) {
  const char* folder = folder_name.c_str();
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = std::string(folder) + "/kvillerbo-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

OutputFile::OutputFile(std::string option, std::string path, std::function<bool()> stopping)
    : option_(std::move(option)),
      path_(std::move(path)),
      stopping_(std::move(stopping)),
      staging_(std::make_unique<Staging>()) {
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0) {
    exists_ = true;
    null_device_ = S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (S_ISDIR(info.st_mode)) Fail(EISDIR);
    // Refused even where the user could write it anyway (root): a file its
    // owner made read-only is meant to stay as it is.
    if ((info.st_mode & S_IWUSR) == 0) Fail(kReadOnlyFile);
    struct statx attributes {};
    if (statx(AT_FDCWD, path_.c_str(), 0, 0, &attributes) == 0) {
      const uint64_t known = attributes.stx_attributes & attributes.stx_attributes_mask;
      if ((known & STATX_ATTR_IMMUTABLE) != 0) Fail(kImmutableFile);
      if (S_ISREG(info.st_mode) && (known & STATX_ATTR_APPEND) != 0) Fail(kAppendOnlyFile);
    }
    if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
    if (S_ISREG(info.st_mode)) {
      char* real = realpath(path_.c_str(), nullptr);
      if (real == nullptr) Fail(errno);
      const std::string target = real;
      std::free(real);
      OpenStaging(target, true, &info);
    } else {
      OpenSpecial(path_);
    }
  } else if (errno == ENOENT) {
    // "newdir/" names a folder, and there is none.
    if (path_.back() == '/') Fail(ENOENT);
    const std::string target = FollowDanglingLinks(path_);
    if (target.empty()) Fail(errno);
    OpenStaging(target, false, nullptr);
  } else {
    Fail(errno);
  }

  static const cookie_io_functions_t kFunctions = {StagingRead, StagingWrite, StagingSeek,
                                                   StagingClose};
  stream_ = fopencookie(staging_.get(), "w+", kFunctions);
  if (stream_ == nullptr) Fail(errno);
  staging_->buffer = std::make_unique_for_overwrite<char[]>(kStreamBuffer);
  std::setvbuf(stream_, staging_->buffer.get(), _IOFBF, kStreamBuffer);
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void OutputFile::Fail(int error, const std::string& where) const {
  throw OutputError(option_ + ": cannot write " + QuotedName(path_) + ": " +
                    (where.empty() ? "" : where + ": ") + Reason(error));
}

void OutputFile::OpenSpecial(const std::string& target) {
  Staging& s = *staging_;
  struct stat info {};
  stat(target.c_str(), &info);
  s.target = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (s.target < 0 && errno == ENXIO && S_ISFIFO(info.st_mode)) {
    // A FIFO with nobody reading it yet: wait for its reader, as cp would.
    std::fprintf(stderr, "kvillerbo: %s: waiting for a reader of %s\n", option_.c_str(),
                 QuotedName(path_).c_str());
    while (s.target < 0 && errno == ENXIO) {
      if (stopping_()) throw OutputInterrupted{};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      s.target = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
  }
  if (s.target < 0) Fail(errno);
  fcntl(s.target, F_SETFL, fcntl(s.target, F_GETFL) & ~O_NONBLOCK);
  s.copy_folder = TemporaryFolder();
  s.fd = UnnamedFile(s.copy_folder);
  if (s.fd < 0) Fail(errno, "cannot make its copy in " + TemporaryFolderText(s.copy_folder));
}

void OutputFile::OpenStaging(const std::string& target, bool exists, const struct stat* existing) {
  Staging& s = *staging_;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  s.target_name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (s.target_name.empty() || s.target_name == "." || s.target_name == "..") Fail(EISDIR);
  s.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (s.folder < 0) Fail(errno);
  char* real = realpath(folder.c_str(), nullptr);
  resolved_ = (real != nullptr ? std::string(real) : folder) + "/" + s.target_name;
  std::free(real);
  s.replaces = exists;
  if (existing != nullptr) {
    s.replaced = *existing;
    // Only its owner, the folder's or a process that may act for any owner
    // can rename over a file in a sticky folder.
    struct stat folder_info {};
    const uid_t user = geteuid();
    if (fstat(s.folder, &folder_info) == 0 && (folder_info.st_mode & S_ISVTX) != 0 &&
        existing->st_uid != user && folder_info.st_uid != user && !MayActForAnyOwner()) {
      Fail(kOthersInStickyFolder);
    }
  }

  for (int attempt = 0; attempt < 100 && s.fd < 0; ++attempt) {
    const std::string name = TemporaryName();
    s.fd = openat(s.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (s.fd >= 0) {
      s.name = name;
      s.slot = Register(s.folder, name);
    } else if (errno != EEXIST) {
      Fail(errno, "cannot make a file in " + (folder == "." ? std::string("the current folder")
                                                            : "the folder " + QuotedName(folder)));
    }
  }
  if (s.fd < 0) Fail(EEXIST);
}

bool OutputFile::SameFileAs(const OutputFile& other) const {
  if (exists_ != other.exists_ || null_device_) return false;
  return exists_ ? device_ == other.device_ && inode_ == other.inode_
                 : resolved_ == other.resolved_;
}

void OutputFile::Finish() {
  Staging& s = *staging_;
  if (std::fflush(stream_) != 0 && s.error == 0) s.error = errno != 0 ? errno : EIO;
  const std::string copy = s.target >= 0 ? "its copy in " + TemporaryFolderText(s.copy_folder) : "";
  if (s.error != 0) Fail(s.error, copy);
  if (s.target < 0) {
    // On the disk before its name is: after a power cut the name holds the
    // old file or the whole new one, never an empty one.
    if (fsync(s.fd) != 0) Fail(errno);
    return;
  }

  // The staged bytes into the device or FIFO.
  if (lseek(s.fd, 0, SEEK_SET) < 0) Fail(errno, copy);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno, copy);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      if (stopping_()) throw OutputInterrupted{};
      const ssize_t m = write(s.target, buffer + done, static_cast<size_t>(n - done));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) Fail(errno);
      done += m;
    }
  }
}

void OutputFile::Rename(bool never_replace) {
  Staging& s = *staging_;
  if (s.target >= 0 || s.renamed) return;
  if (s.replaces) {
    // Keep the replaced file's owner (root can) and permissions.
    if (fchown(s.fd, s.replaced.st_uid, s.replaced.st_gid) != 0) {
      // Not allowed for other users: the file becomes theirs, as cp's would.
    }
    fchmod(s.fd, s.replaced.st_mode & 07777);
  }
  // The replaced file keeps the staging name until the whole set is in
  // place, so that it can come back. (Where the file system cannot exchange
  // names, or the file has gone, it is renamed over.)
  if (s.replaces && !never_replace) {
    if (renameat2(s.folder, s.name.c_str(), s.folder, s.target_name.c_str(), RENAME_EXCHANGE) ==
        0) {
      s.renamed = s.exchanged = true;
      return;
    }
    if (errno != EINVAL && errno != ENOENT && errno != ENOSYS) Fail(errno);
  }
  const unsigned flags = never_replace ? RENAME_NOREPLACE : 0;
  if (renameat2(s.folder, s.name.c_str(), s.folder, s.target_name.c_str(), flags) != 0) Fail(errno);
  s.renamed = true;
  Unregister(s.slot);
  s.slot = -1;
}

void OutputFile::SyncFolder() const {
  const Staging& s = *staging_;
  if (!s.renamed) return;
  const int folder = openat(s.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

void OutputFile::KeepRenamed() {
  Staging& s = *staging_;
  if (!s.exchanged) return;
  unlinkat(s.folder, s.name.c_str(), 0);
  s.exchanged = false;
  Unregister(s.slot);
  s.slot = -1;
}

void OutputFile::UndoRename() {
  Staging& s = *staging_;
  if (!s.renamed) return;
  if (s.exchanged) {
    // The replaced file back under its name, the new one under the staging
    // name, removed with the staging.
    if (renameat2(s.folder, s.name.c_str(), s.folder, s.target_name.c_str(), RENAME_EXCHANGE) ==
        0) {
      s.renamed = s.exchanged = false;
    }
    return;
  }
  // A new file goes again; one renamed over a replaced file cannot.
  if (!s.replaces) unlinkat(s.folder, s.target_name.c_str(), 0);
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  UndoRename();
  staging_.reset();
}

OutputFile* OutputSet::Add(const char* option, const std::string& path) {
  if (path.empty()) return nullptr;
  auto file = std::make_unique<OutputFile>(option, path, stopping_);
  for (const auto& other : files_) {
    if (file->SameFileAs(*other)) {
      throw OutputError(other->option() + " and " + option + " name the same file " +
                        QuotedName(path));
    }
  }
  file->staging_->on_error = &on_write_error_;
  files_.push_back(std::move(file));
  return files_.back().get();
}

void OutputSet::Finish() {
  for (const auto& file : files_) file->Finish();
}

void OutputSet::Rename() {
  for (size_t i = 0; i < files_.size(); ++i) {
    try {
      files_[i]->Rename(never_replace_);
    } catch (const OutputError&) {
      for (size_t j = 0; j < i; ++j) files_[j]->Discard();
      throw;
    }
  }
  // The new names on the disk too, before the replaced files go for good.
  for (const auto& file : files_) file->SyncFolder();
  for (const auto& file : files_) file->KeepRenamed();
}

void OutputSet::Discard() { files_.clear(); }

void RemoveTemporaryFilesFromSignal() {
  for (int i = 0; i < kSlots; ++i) {
    const int folder = g_folders[i].load();
    if (folder >= 0) unlinkat(folder, g_names[i], 0);
  }
}
