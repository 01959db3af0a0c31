// An output file written under a temporary name in the same folder and
// renamed into place at the end, so the target only ever holds a complete
// file. The temporary file is removed unless the file is committed.
#pragma once

#include <cstdio>
#include <string>

// Async-signal-safe: removes every temporary file still open (and the
// ".part" file a writer given the temporary path may have made beside it).
void RemoveTemporaryFilesFromSignal();

class OutputFile {
 public:
  // Creates the temporary file; throws std::runtime_error with the reason
  // if the folder cannot take it or the path is a folder.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_path_; }
  // The open temporary file (nullptr after CloseStream).
  std::FILE* stream() { return stream_; }
  // For writers that open the temporary path themselves.
  void CloseStream();

  // Closes the stream and renames the temporary file to the path; throws
  // std::runtime_error if a write, the close or the rename failed.
  void Commit();
  // Removes the temporary file.
  void Discard();

 private:
  std::string path_;
  std::string temporary_path_;
  std::FILE* stream_ = nullptr;
  int write_error_ = 0;
  bool done_ = false;
  int slot_ = -1;  // in the table a signal handler cleans up
};
