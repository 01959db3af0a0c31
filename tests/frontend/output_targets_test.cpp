// What an output path may name, and what the run leaves there: special files
// written in place, symlinks followed, permissions kept, read-only files and
// two names for one file refused, long names accepted, write failures
// reported with the user's path and the reason, and nothing of the set left.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "run_kvillerbo.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using testing::UnorderedElementsAre;

constexpr char kScreenEnd[] = "cursor 2 0\n";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode;
}

TEST(OutputTargets, AFifoIsWrittenInPlaceForItsReader) {
  ScratchFolder folder;
  const std::string fifo = folder / "f";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  const RunResult r = RunKvillerbo({"--fast", "--screen", fifo});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the reader waits forever";
  EXPECT_THAT(reader.get(), EndsWith(kScreenEnd));
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  EXPECT_THAT(folder.Files(), ElementsAre("f"));
}

TEST(OutputTargets, ADeviceNodeStaysADevice) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ScratchFolder folder;
  // The null device, under a name of the test's own.
  const std::string device = folder / "null";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const RunResult r = RunKvillerbo({"--fast", "--screen", device, "--wav", folder / "w.wav"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  EXPECT_THAT(folder.Files(), UnorderedElementsAre("null", "w.wav"));
}

TEST(OutputTargets, StandardOutputByItsProcName) {
  ScratchFolder folder;
  // As --screen /dev/stdout, but a link of the test's own: stdout is a pipe.
  const std::string out = folder / "out";
  ASSERT_EQ(symlink("/proc/self/fd/1", out.c_str()), 0);
  const RunResult r = RunKvillerbo({"--fast", "--display", "none", "--screen", out});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith(" Det var allt"));
  EXPECT_THAT(r.out, EndsWith(kScreenEnd)) << "the screen alone";
  EXPECT_TRUE(S_ISLNK(ModeOf(out)));
}

TEST(OutputTargets, SymlinksAreFollowedNotReplaced) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "real");
  WriteText(folder / "real/old.txt", "old");
  ASSERT_EQ(symlink("real/old.txt", (folder / "to-old").c_str()), 0);
  ASSERT_EQ(symlink("real/new.txt", (folder / "to-new").c_str()), 0);  // names no file yet
  const RunResult r =
      RunKvillerbo({"--fast", "--screen", folder / "to-old", "--trace", folder / "to-new"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(ModeOf(folder / "to-old")));
  EXPECT_TRUE(S_ISLNK(ModeOf(folder / "to-new")));
  EXPECT_THAT(ReadFile(folder / "real/old.txt"), EndsWith(kScreenEnd));
  EXPECT_THAT(ReadFile(folder / "real/new.txt"), HasSubstr("# exit 0"));
  EXPECT_THAT(folder.Files(), UnorderedElementsAre("real", "to-old", "to-new"));
}

TEST(OutputTargets, AReplacedFileKeepsItsPermissions) {
  ScratchFolder folder;
  const std::string screen = folder / "s.txt";
  WriteText(screen, "old");
  ASSERT_EQ(chmod(screen.c_str(), 0604), 0);
  const RunResult r = RunKvillerbo({"--fast", "--screen", screen});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(ReadFile(screen), EndsWith(kScreenEnd));
  EXPECT_EQ(ModeOf(screen) & 07777, 0604u);
}

TEST(OutputTargets, AFileItsOwnerMayNotWriteIsRefused) {
  ScratchFolder folder;
  const std::string screen = folder / "s.txt";
  WriteText(screen, "keep me");
  ASSERT_EQ(chmod(screen.c_str(), 0444), 0);
  // Refused also for root, who could write it.
  const RunResult r = RunKvillerbo({"--fast", "--screen", screen, "--trace", folder / "t.txt"});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--screen"));
  EXPECT_THAT(r.err, HasSubstr(screen));
  EXPECT_THAT(r.err, HasSubstr("read-only"));
  EXPECT_EQ(r.out, "") << "the show never started";
  EXPECT_EQ(ReadFile(screen), "keep me");
  EXPECT_THAT(folder.Files(), ElementsAre("s.txt"));
}

TEST(OutputTargets, TheLongestValidNamesWork) {
  ScratchFolder folder;
  for (size_t length : {240u, 245u, 255u}) {
    const std::string name(length, 'n');
    const RunResult r = RunKvillerbo({"--fast", "--screen", folder / name});
    EXPECT_EQ(r.exit_code, 0) << length << ": " << r.err;
    EXPECT_THAT(ReadFile(folder / name), EndsWith(kScreenEnd)) << length;
  }
}

// Two outputs naming one file, however spelled: refused before the run.
struct SameFileCase {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the scratch folder
};

class SameFile : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsABadOptionAndNothingIsWritten) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  WriteText(folder / "old.txt", "old");
  ASSERT_EQ(link((folder / "old.txt").c_str(), (folder / "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("old.txt", (folder / "soft.txt").c_str()), 0);
  std::vector<std::string> args = {"--fast"};
  for (const std::string& arg : GetParam().args) {
    args.push_back(arg[0] == '@' ? folder.path().string() + arg.substr(1) : arg);
  }
  const RunResult r = RunKvillerbo(args);
  EXPECT_EQ(r.exit_code, 2) << GetParam().what;
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("name the same file"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(folder / "old.txt"), "old");
  EXPECT_THAT(folder.Files(), UnorderedElementsAre("sub", "old.txt", "hard.txt", "soft.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFile,
    testing::Values(SameFileCase{"dot", {"--wav", "@/x.wav", "--screen", "@/./x.wav"}},
                    SameFileCase{"dot-dot", {"--trace", "@/sub/../x.txt", "--png", "@/x.txt"}},
                    SameFileCase{"double slash", {"--screen", "@//x.txt", "--trace", "@/x.txt"}},
                    SameFileCase{"hard link", {"--screen", "@/old.txt", "--trace", "@/hard.txt"}},
                    SameFileCase{"symlink", {"--screen", "@/soft.txt", "--wav", "@/old.txt"}}));

// A write that fails during the run: exit 2, the user's path and the reason,
// and no file of the set left, the ones that could be written included.
TEST(WriteFailure, AFileGrowingPastItsLimitLeavesNothing) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "other");
  // A 1 MiB file size limit: the trace (some 20 MB) fails with EFBIG; the
  // screen file alone would fit.
  const RunResult r = RunKvillerboAfter("ulimit -f 2048; trap '' XFSZ",
                                        {"--fast", "--trace", folder / "t.txt", "--screen",
                                         folder / "other/s.txt", "--png", folder / "p.png"});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--trace: cannot write " + folder / "t.txt" + ": File too large"));
  EXPECT_THAT(folder.Files(), ElementsAre("other"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "other"));
}

// The recording goes out through libsndfile, in blocks of its own.
TEST(WriteFailure, TheRecordingGrowingPastItsLimitLeavesNothing) {
  ScratchFolder folder;
  // A 2 MiB limit; the recording is some 2.6 MB.
  const RunResult r =
      RunKvillerboAfter("ulimit -f 2048; trap '' XFSZ",
                        {"--fast", "--wav", folder / "w.wav", "--screen", folder / "s.txt"});
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--wav: cannot write " + folder / "w.wav" + ": File too large"));
  EXPECT_TRUE(folder.Files().empty());
}

TEST(WriteFailure, EndsARealSpeedRunAtOnce) {
  ScratchFolder folder;
  // The trace outgrows the limit during the upload: the show goes no further.
  const RunResult r = RunKvillerboAfter("ulimit -f 2048; trap '' XFSZ",
                                        {"--audio", "none", "--trace", folder / "t.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("File too large"));
  EXPECT_THAT(r.out, testing::Not(HasSubstr("Hejr"))) << "the show ran to its end";
  EXPECT_TRUE(folder.Files().empty());
}

TEST(WriteFailure, AFullDeviceIsReportedAsFull) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ScratchFolder folder;
  // The "full" device: every write fails with ENOSPC.
  const std::string full = folder / "full";
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  for (const char* option : {"--trace", "--wav", "--screen"}) {
    const RunResult r = RunKvillerbo({"--fast", option, full, "--png", folder / "p.png"});
    EXPECT_EQ(r.exit_code, 2) << option;
    EXPECT_THAT(r.err, HasSubstr(std::string(option) + ": cannot write " + full +
                                 ": No space left on device"));
    EXPECT_THAT(folder.Files(), ElementsAre("full")) << option;
  }
}

}  // namespace
