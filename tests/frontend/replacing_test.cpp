// Existing files as outputs: every one is replaced or none is. A file that
// cannot be replaced (append-only, immutable, another user's in a sticky
// folder) is refused before the show; one that becomes so during the show
// leaves the whole set as it was. Hard links are replaced, not written
// through, and each output is on the disk before its name.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;
using testing::UnorderedElementsAre;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Sets an inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL) on a file and clears it
// again when it goes, so the folder can be removed.
class InodeFlag {
 public:
  InodeFlag(std::string path, int flag) : path_(std::move(path)), flag_(flag) {}
  ~InodeFlag() {
    if (set_) Change(false);
  }
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;

  // False where the file system or the user cannot set it.
  bool Set() { return set_ = Change(true); }

 private:
  bool Change(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag_ : flags & ~flag_;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }

  std::string path_;
  int flag_;
  bool set_ = false;
};

// The old files the run is asked to replace, in the folder given.
const std::map<std::string, std::string> kOldFiles = {
    {"t.txt", "old trace"}, {"w.wav", "old recording"}, {"s.txt", "old screen"}};

void WriteOldFiles(const std::string& folder) {
  for (const auto& [name, text] : kOldFiles) WriteText(folder + "/" + name, text);
}

void ExpectOldFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, UnorderedElementsAre("t.txt", "w.wav", "s.txt")) << "no hidden file left";
  for (const auto& [name, text] : kOldFiles) EXPECT_EQ(ReadFile(folder + "/" + name), text) << name;
}

std::vector<std::string> ReplacingArgs(const std::string& folder, std::vector<std::string> args) {
  // The trace is put in place first, the screen last.
  for (const char* option : {"--trace", "--wav", "--screen"}) {
    args.push_back(option);
    args.push_back(folder + "/" +
                   (option[2] == 't'   ? "t.txt"
                    : option[2] == 'w' ? "w.wav"
                                       : "s.txt"));
  }
  return args;
}

struct UnreplaceableCase {
  const char* name;
  std::string reason;
};

class Unreplaceable : public testing::TestWithParam<UnreplaceableCase> {};

TEST_P(Unreplaceable, IsRefusedBeforeTheShowAndNothingChanges) {
  const UnreplaceableCase c = GetParam();
  ScratchFolder scratch;
  const std::string folder = scratch / "outputs";
  std::filesystem::create_directory(folder);
  WriteOldFiles(folder);
  const std::string wav = folder + "/w.wav";
  std::vector<std::string> wrapper;
  InodeFlag flag(wav, c.name == std::string("append-only") ? FS_APPEND_FL : FS_IMMUTABLE_FL);
  if (c.name == std::string("sticky")) {
    // Run by one user, in a sticky folder of root's, where the recording is
    // a third user's, writable by all: the user could write it in place but
    // may not rename over it.
    wrapper = AsUser(kOtherUser);
    if (wrapper.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    for (const auto& [name, text] : kOldFiles) {
      const std::string path = folder + "/" + name;
      ASSERT_EQ(chown(path.c_str(), name == "w.wav" ? kThirdUser : kOtherUser, kOtherUser), 0);
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
  } else if (!flag.Set()) {
    GTEST_SKIP() << c.name << " files need root and a file system that has them";
  }
  Child child(ReplacingArgs(folder, {"--fast"}), ShowEnvironment(), wrapper);
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--wav: cannot write " + wav + ": " + c.reason));
  EXPECT_EQ(r.out, "") << "the show never started";
  ExpectOldFiles(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Unreplaceable,
    testing::Values(
        UnreplaceableCase{"append-only", "the file is append-only, so it cannot be replaced"},
        UnreplaceableCase{"immutable", "the file is immutable"},
        UnreplaceableCase{"sticky", "another user's file in a sticky folder cannot be replaced"}),
    [](const testing::TestParamInfo<UnreplaceableCase>& param) {
      std::string name = param.param.name;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name;
    });

// The recording made append-only while the show runs: its rename fails
// after the trace's, and the trace comes back; the screen is never touched.
TEST(Replacing, ATargetThatCannotBeReplacedAtTheEndLeavesEveryOutputAsItWas) {
  ScratchFolder scratch;
  const std::string folder = scratch / "outputs";
  std::filesystem::create_directory(folder);
  WriteOldFiles(folder);
  InodeFlag flag(folder + "/w.wav", FS_APPEND_FL);
  Child child(ReplacingArgs(folder, {"--audio", "none"}), ShowEnvironment());
  child.ReadLines(3);
  if (!flag.Set()) GTEST_SKIP() << "append-only files need root and a file system that has them";
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err,
              HasSubstr("--wav: cannot write " + folder + "/w.wav: Operation not permitted"));
  ExpectOldFiles(folder);
}

// Two names for one file: the output given by one of them is a new file
// there, and the other keeps the old bytes.
TEST(Replacing, AHardLinkIsReplacedNotWrittenThrough) {
  ScratchFolder folder;
  WriteText(folder / "hard1", "old");
  ASSERT_EQ(link((folder / "hard1").c_str(), (folder / "hard2").c_str()), 0);
  const RunResult r = RunKvillerbo({"--fast", "--screen", folder / "hard1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(ReadFile(folder / "hard1"), testing::EndsWith("cursor 2 0\n"));
  EXPECT_EQ(ReadFile(folder / "hard2"), "old");
}

// Under strace: each staging file is flushed to the disk (fsync) before it is
// renamed into place, and its folder after.
TEST(Replacing, EachOutputIsOnTheDiskBeforeItsName) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  ScratchFolder folder;
  WriteText(folder / "w.wav", "old");
  const std::string log =
      folder.path().parent_path() / (folder.path().filename().string() + ".strace");
  // LeakSanitizer cannot run under ptrace (the sanitizer build).
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  Child child(
      {"--fast", "--wav", folder / "w.wav", "--trace", folder / "t.txt"}, env,
      {"/usr/bin/strace", "-f", "-qq", "-o", log, "-e", "trace=openat,fsync,renameat,renameat2"});
  const RunResult r = child.Wait();
  const std::string calls = ReadFile(log);
  std::filesystem::remove(log);
  if (r.exit_code != 0 && calls.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // openat(4, ".kvillerbo-x", O_RDWR|O_CREAT|...) = 5; fsync(5) = 0;
  // renameat(4, ".kvillerbo-x", 4, "w.wav") = 0 (or renameat2).
  const std::regex staged(R"re(openat\((\d+), "(\.kvillerbo-\w+)", O_RDWR\|O_CREAT.* = (\d+))re");
  const std::regex synced(R"re(fsync\((\d+)\) += 0)re");
  const std::regex renamed(R"re(renameat2?\((\d+), "(\.kvillerbo-\w+)", \d+, "([^"]+)".* = 0)re");
  const std::regex folder_opened(R"re(openat\((\d+), "\.", O_RDONLY[^)]*O_DIRECTORY.* = (\d+))re");
  std::map<std::string, std::string> fd_of_staging;  // staging name: descriptor
  std::map<std::string, std::string> folder_of_staging;
  std::vector<std::string> synced_fds;
  std::vector<std::string> renamed_targets;
  bool folder_synced_after = false;
  std::string folder_fd;
  std::istringstream in(calls);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, staged)) {
      fd_of_staging[m[2]] = m[3];
      folder_of_staging[m[2]] = m[1];
    } else if (std::regex_search(line, m, synced)) {
      synced_fds.push_back(m[1]);
      if (!renamed_targets.empty() && m[1] == folder_fd) folder_synced_after = true;
    } else if (std::regex_search(line, m, renamed)) {
      ASSERT_EQ(fd_of_staging.count(m[2]), 1u) << line;
      EXPECT_THAT(synced_fds, testing::Contains(fd_of_staging[m[2]]))
          << m[3] << " renamed before fsync";
      renamed_targets.push_back(m[3]);
    } else if (std::regex_search(line, m, folder_opened)) {
      folder_fd = m[2];
    }
  }
  EXPECT_THAT(renamed_targets, UnorderedElementsAre("t.txt", "w.wav")) << calls;
  EXPECT_TRUE(folder_synced_after) << "the folder is not flushed after the renames:\n" << calls;
}

}  // namespace
