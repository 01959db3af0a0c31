// What each display mode writes on stdout, an output that is stdout itself
// (refused beside a display that writes there), and stdout failing: a full
// device, a closed descriptor or a reader that went away ends the run with
// exit 2, a line on stderr and no output file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

const std::vector<std::string> kShowLines = {
    "", " Välkomna ska ni vara till Kvillerbo nummer 1! ",
    " Idag ska vi träffa en som är ny i klassen. ",
    " Det var allt för idag. Vi ses snart igen kanske. Hejrå! ", ""};

struct ModeCase {
  std::vector<std::string> display;  // the options choosing it
  bool writes_lines;                 // the show's lines on stdout, else nothing
};

class DisplayModeStdout : public testing::TestWithParam<ModeCase> {};

TEST_P(DisplayModeStdout, WritesTheLinesOrNothingAndRefusesAnOutputThere) {
  const ModeCase c = GetParam();
  std::vector<std::string> args = {"--fast"};
  args.insert(args.end(), c.display.begin(), c.display.end());
  const RunResult plain = RunKvillerbo(args);
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.OutLines(), c.writes_lines ? kShowLines : std::vector<std::string>{});

  // The WAV on stdout: alone there, or refused before the run.
  args.insert(args.end(), {"--wav", "/dev/stdout"});
  const RunResult wav = RunKvillerbo(args);
  if (c.writes_lines) {
    EXPECT_EQ(wav.exit_code, 2);
    EXPECT_THAT(wav.err, HasSubstr("--wav: cannot write /dev/stdout: it is stdout"));
    EXPECT_EQ(wav.out, "");
  } else {
    EXPECT_EQ(wav.exit_code, 0) << wav.err;
    EXPECT_THAT(wav.out, StartsWith("RIFF"));
    EXPECT_GT(wav.out.size(), 44u * 1000);
  }
}

// Without a terminal on stdout (a pipe here) terminal mode writes lines.
INSTANTIATE_TEST_SUITE_P(Modes, DisplayModeStdout,
                         testing::Values(ModeCase{{}, true}, ModeCase{{"--display", "auto"}, true},
                                         ModeCase{{"--display", "lines"}, true},
                                         ModeCase{{"--display", "terminal"}, true},
                                         ModeCase{{"--display", "none"}, false}));

TEST(StdoutAndOutputs, TheNullDeviceMayBeBoth) {
  const RunResult r = RunKvillerboAfter("exec >/dev/null", {"--fast", "--wav", "/dev/null"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(StdoutAndOutputs, TheFileStdoutGoesToIsStdout) {
  ScratchFolder folder;
  const std::string out = folder / "out.txt";
  const RunResult r = RunKvillerboAfter("exec >" + out, {"--fast", "--trace", out});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("it is stdout"));
}

struct FailingCase {
  const char* name;
  std::string redirect;  // the shell's, before kvillerbo runs
  std::vector<std::string> args;
  std::string reason;
};

class FailingStdout : public testing::TestWithParam<FailingCase> {};

TEST_P(FailingStdout, EndsWithTwoAndALineAndNoFile) {
  const FailingCase c = GetParam();
  ScratchFolder folder;
  std::vector<std::string> args = c.args;
  const bool runs = args.front() == "--fast";
  if (runs) args.insert(args.end(), {"--wav", folder / "w.wav"});
  const RunResult r = RunKvillerboAfter("exec " + c.redirect, args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"kvillerbo: cannot write stdout: " + c.reason});
  EXPECT_TRUE(folder.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FailingStdout,
    testing::Values(FailingCase{"full_run", ">/dev/full", {"--fast"}, "No space left on device"},
                    FailingCase{"closed_run", ">&-", {"--fast"}, "Bad file descriptor"},
                    FailingCase{"full_help", ">/dev/full", {"--help"}, "No space left on device"},
                    FailingCase{"closed_version", ">&-", {"--version"}, "Bad file descriptor"},
                    FailingCase{"full_lines",
                                ">/dev/full",
                                {"--fast", "--display", "lines"},
                                "No space left on device"}),
    [](const testing::TestParamInfo<FailingCase>& param) { return std::string(param.param.name); });

// At real speed, as `kvillerbo | head -c 10`: the reader goes during the
// greeting's 4 s pause, and the run ends then, not at the next line.
TEST(FailingStdout, AReaderThatWentAwayEndsTheRunAtOnce) {
  ScratchFolder folder;
  Child child({"--audio", "none", "--wav", folder / "w.wav"}, ShowEnvironment());
  child.ReadLines(3);
  const auto closed = std::chrono::steady_clock::now();
  child.CloseOutput();
  const RunResult r = child.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(2))
      << "the pause is 4 s";
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("cannot write stdout: Broken pipe"));
  EXPECT_TRUE(folder.Files().empty());
}

}  // namespace
