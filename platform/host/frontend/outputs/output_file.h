// The run's output files, written so that a run cut short or failing leaves
// none of them behind. Each output is first written to a staging file; at
// the end the whole set is finished and checked, and only then put in place:
//   a new path or an existing regular file: the staging file is a hidden
//     temporary file in the same folder, flushed to the disk and renamed
//     into place (a replaced file keeps its permissions and, where allowed,
//     its owner; its other hard links keep the old bytes);
//   a device, FIFO or other special file: opened at once, and the bytes,
//     staged in the temporary folder ($TMPDIR, else /tmp), are written into
//     it in place (as cp would);
//   a symlink is followed to what it names.
// An existing file whose owner may not write it is refused, as is one the
// user may not write, one that cannot be replaced (append-only, immutable,
// or another user's in a sticky folder), a folder, and two outputs naming
// the same file (the null device excepted).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An output that cannot be written: "--wav: cannot write w.wav: <reason>".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening or writing gave up because the run is being stopped.
struct OutputInterrupted {};

// Async-signal-safe: removes every staging file still in a folder.
void RemoveTemporaryFilesFromSignal();

class OutputFile {
 public:
  // Looks at the path and makes the staging file; throws OutputError.
  // stopping() is asked while waiting for a FIFO's reader or writing in
  // place; when it says yes the work ends with OutputInterrupted.
  OutputFile(std::string option, std::string path, std::function<bool()> stopping);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& option() const { return option_; }
  const std::string& path() const { return path_; }
  // The staging file: buffered, seekable.
  std::FILE* stream() { return stream_; }
  // The same file: the same existing file (device and inode, so hard links
  // too), or the same new path once folders and symlinks are resolved. The
  // null device takes anything, so it is never the same as another output.
  bool SameFileAs(const OutputFile& other) const;
  // Whether the output is this existing file (by device and inode).
  bool Is(const struct stat& info) const {
    return exists_ && device_ == info.st_dev && inode_ == info.st_ino;
  }

  // Flushes the staged bytes and checks every write so far; a device or
  // FIFO then gets them written into it. Throws OutputError (or
  // OutputInterrupted).
  void Finish();
  // Puts a finished staging file in place; throws OutputError. A file it
  // replaces is kept aside (where the file system can exchange two names)
  // until KeepRenamed or Discard.
  void Rename(bool never_replace = false);
  // Flushes the folder of a renamed file to the disk.
  void SyncFolder() const;
  // The rename is final: the replaced file kept aside is removed.
  void KeepRenamed();
  // Removes the staging file; a file already renamed into place is undone:
  // a new one removed, a replaced one back (unless the file system could
  // not keep it aside). Nothing else may be called afterwards.
  void Discard();

  struct Staging;

 private:
  friend class OutputSet;

  // Throws OutputError for the path: where (if given) says what of it failed.
  [[noreturn]] void Fail(int error, const std::string& where = {}) const;
  void UndoRename();
  void OpenSpecial(const std::string& target);
  void OpenStaging(const std::string& target, bool exists, const struct stat* existing);

  std::string option_;
  std::string path_;
  std::function<bool()> stopping_;
  std::unique_ptr<Staging> staging_;
  std::FILE* stream_ = nullptr;
  // What the output is, for SameFileAs.
  bool exists_ = false;
  bool null_device_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string resolved_;
};

// The outputs of one run, finished and put in place together.
class OutputSet {
 public:
  explicit OutputSet(std::function<bool()> stopping) : stopping_(std::move(stopping)) {}

  // Files are put in place only where no file is yet (a rename that would
  // replace one fails with EEXIST instead).
  void NeverReplace() { never_replace_ = true; }
  // Called at the first failed write to any of the files (the run need not
  // go on: the set cannot be put in place).
  void OnWriteError(std::function<void()> handler) { on_write_error_ = std::move(handler); }

  // Opens an output (nullptr when path is empty). Throws OutputError, also
  // when it names the same file as an output already opened.
  OutputFile* Add(const char* option, const std::string& path);
  // Finishes every file (see OutputFile::Finish).
  void Finish();
  // Renames every finished file into place, then flushes their folders; if
  // one fails, those already renamed are undone (the new files removed,
  // the replaced ones back) before OutputError is thrown.
  void Rename();
  void Discard();

 private:
  std::function<bool()> stopping_;
  std::function<void()> on_write_error_;
  bool never_replace_ = false;
  std::vector<std::unique_ptr<OutputFile>> files_;
};
