// The command line: help and version, every kind of bad option (exit 2 with
// one line naming it, the show not run), the port's spellings and no card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/frontend/run/options.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

TEST(Options, HelpListsTheOptionsAndVersionIsTheProjects) {
  const RunResult help = RunKvillerbo({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--card", "--port", "--fast", "--audio", "--line-out", "--wav",
                             "--png", "--screen", "--trace"}) {
    EXPECT_THAT(help.out, HasSubstr(option));
  }
  const RunResult version = RunKvillerbo({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  ASSERT_GE(version.OutLines().size(), 3u) << version.out;
  EXPECT_EQ(version.OutLines()[0], "kvillerbo 1.0.0");
  EXPECT_EQ(version.OutLines()[1], "Copyright (c) 2026 The Kvillerbo nummer 1 authors");
  EXPECT_THAT(version.out, HasSubstr("MIT"));
  EXPECT_THAT(version.out, HasSubstr("SIL Open Font License 1.1"));
}

// Every line of both, for an 80-column terminal: none wider, none ending in
// a blank.
TEST(Options, HelpAndVersionFitEightyColumnsWithNoTrailingBlanks) {
  for (const char* option : {"--help", "--version"}) {
    const RunResult r = RunKvillerbo({option});
    ASSERT_EQ(r.exit_code, 0) << option;
    ASSERT_FALSE(r.OutLines().empty()) << option;
    for (const std::string& line : r.OutLines()) {
      EXPECT_LE(line.size(), 80u) << option << ": " << line;
      EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t'))
          << option << ": [" << line << "]";
    }
  }
}

struct BadCase {
  std::vector<std::string> args;
  std::string named;  // what the error line must mention
};

class BadOption : public testing::TestWithParam<BadCase> {};

TEST_P(BadOption, ExitsWithTwoAndOneLineNamingIt) {
  std::vector<std::string> args = {"--fast"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult r = RunKvillerbo(args);
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(GetParam().named));
  EXPECT_EQ(r.out, "") << "the show did not run";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOption,
    testing::Values(
        BadCase{{"--card", "2048"}, "--card 2048"}, BadCase{{"--card", "None"}, "--card None"},
        BadCase{{"--port", "0x200"}, "--port 0x200"}, BadCase{{"--port", "0x270"}, "--port 0x270"},
        BadCase{{"--port", "0x225"}, "--port 0x225"}, BadCase{{"--port", "22O"}, "--port 22O"},
        BadCase{{"--port", "0x"}, "--port 0x"}, BadCase{{"--audio", "loud"}, "--audio loud"},
        BadCase{{"--line-out", "on"}, "--line-out on"}, BadCase{{"--colour"}, "colour"},
        BadCase{{"--wav"}, "wav"}, BadCase{{"--png", ""}, "--png"},
        BadCase{{"show.exe"}, "show.exe"}, BadCase{{"--png", "same", "--screen", "same"}, "same"},
        BadCase{{"--fast=false"}, "--fast"}, BadCase{{"--help=no"}, "--help"},
        BadCase{{"--version=2"}, "--version"}, BadCase{{"--smooth=false"}, "--smooth"},
        BadCase{{"--fullscreen=false"}, "--fullscreen"}, BadCase{{"--fullscreen="}, "--fullscreen"},
        BadCase{{"--wav", "--png", "p.png"}, "--wav --png"},
        BadCase{{"--screen", "-"}, "--screen -"}, BadCase{{"--trace=-t"}, "./-t"},
        BadCase{{"--card", "none", "--png", "p.png"}, "--card none"},
        BadCase{{"--card", "none", "--png-4x3", "p.png"}, "--png-4x3"},
        BadCase{{"--display", "x11"}, "--display x11"}, BadCase{{"--scale", "0"}, "--scale 0"},
        BadCase{{"--scale", "two"}, "--scale two"}, BadCase{{"--scale", "10"}, "--scale 10"},
        BadCase{{"--png-4x3", "a.png", "--png", "a.png"}, "--png and --png-4x3"},
        BadCase{{"--scale", "\x1b]0;x\a"}, "--scale $'\\E'']0;x'$'\\a': not"},
        // An option given twice, whatever its values.
        BadCase{{"--wav", "/dev/null", "--wav", "/dev/zero"}, "--wav is given more than once"},
        BadCase{{"--display", "lines", "--display", "none"}, "--display is given more than once"},
        BadCase{{"--card", "512", "--card=256"}, "--card is given more than once"},
        BadCase{{"--scale", "2", "--smooth", "--scale", "2"}, "--scale is given more than once"},
        BadCase{{"--fast"}, "--fast is given more than once"},
        BadCase{{"--help", "-h"}, "--help is given more than once"},
        BadCase{{"--dosbox"}, "--dosbox takes no other option"},
        BadCase{{"--dosbox=yes"}, "--dosbox"}));

// Every flag --help lists (an option without a value) refuses one alike.
TEST(Options, EveryFlagRefusesAValue) {
  const std::vector<std::string> lines = RunResult::Split(HelpText());
  std::vector<std::string> flags;
  for (const std::string& line : lines) {
    const size_t at = line.find("--");
    if (at == std::string::npos ||
        line.substr(0, at).find_first_not_of(" -h,") != std::string::npos)
      continue;
    const size_t end = line.find(' ', at);
    const std::string option = line.substr(at, end - at);
    // A flag's description follows after two blanks; a value's name after one.
    if (end != std::string::npos && line.compare(end, 2, "  ") == 0) flags.push_back(option);
  }
  EXPECT_THAT(flags,
              testing::IsSupersetOf({"--fast", "--fullscreen", "--smooth", "--help", "--version"}));
  for (const std::string& flag : flags) {
    for (const char* value : {"=false", "=true", "=0", "="}) {
      const RunResult r = RunKvillerbo({flag + value, "--fast"});
      EXPECT_EQ(r.exit_code, 2) << flag << value;
      EXPECT_THAT(r.err, HasSubstr(flag + " takes no value")) << flag << value;
      EXPECT_EQ(r.out, "") << flag << value;
    }
  }
}

TEST(Options, LineOutIsOnTheLiveSoundUnlessAskedOtherwise) {
  const auto parsed = [](std::vector<const char*> args) {
    args.insert(args.begin(), "kvillerbo");
    return ParseOptions(static_cast<int>(args.size()), args.data()).line_out;
  };
  EXPECT_EQ(parsed({}), LineOut::kLive);
  EXPECT_EQ(parsed({"--line-out", "live"}), LineOut::kLive);
  EXPECT_EQ(parsed({"--line-out", "all"}), LineOut::kAll);
  EXPECT_EQ(parsed({"--line-out=none"}), LineOut::kNone);
}

// A file whose name starts with a dash is given with its folder.
TEST(Options, AFileNamedLikeAnOptionIsWrittenWithItsFolder) {
  ScratchFolder folder;
  const RunResult r =
      RunKvillerboAfter("cd " + folder.path().string(), {"--fast", "--wav", "./--png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(folder.Files(), testing::ElementsAre("--png"));
}

TEST(Options, CardPortsAreReadAsHexWithOrWithout0x) {
  struct Case {
    const char* text;
    std::optional<uint16_t> port;
  };
  // 25f and 0x25F: a letter digit worth 15, one short of 0x260; read one
  // too high, it would give that port. 26G, 24g and 24G: letters past f,
  // which read as digits (-16, 16 and 16) would give 0x250.
  const Case cases[] = {{"0x210", 0x210},       {"210", 0x210},           {"0X260", 0x260},
                        {"26A", std::nullopt},  {"0x0220", std::nullopt}, {"", std::nullopt},
                        {"-220", std::nullopt}, {"25f", std::nullopt},    {"0x25F", std::nullopt},
                        {"26G", std::nullopt},  {"24g", std::nullopt},    {"24G", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseCardPort(c.text), c.port) << c.text;
}

TEST(Options, TheCardAnswersAtTheChosenPort) {
  ScratchFolder folder;
  // ULTRASND points elsewhere: the show falls back to scanning the ports.
  const RunResult r =
      RunKvillerbo({"--fast", "--port", "250", "--card", "256", "--trace", folder / "t.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.OutLines().size(), 5u);
  const std::string trace = ReadFile(folder / "t.txt");
  // The probe's test byte reads back from card memory at 0x250 alone.
  EXPECT_THAT(trace, HasSubstr("in8 0x0357 0xaa"));
  EXPECT_THAT(trace, testing::Not(HasSubstr("in8 0x0327 0xaa")));
}

TEST(Options, EveryMemorySizeTheCardComesInIsAccepted) {
  for (const char* kb : {"256", "512", "768", "1024"}) {
    const RunResult r = RunKvillerbo({"--fast", "--card", kb});
    EXPECT_EQ(r.exit_code, 0) << "--card " << kb << ": " << r.err;
    EXPECT_EQ(r.OutLines().size(), 5u) << "--card " << kb;
  }
}

TEST(Options, WithoutACardOneLineAndExitZero) {
  ScratchFolder folder;
  const RunResult r = RunKvillerbo({"--fast", "--card", "none", "--wav", folder / "w.wav"});
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.OutLines().size(), 1u);
  EXPECT_EQ(r.OutLines()[0], " Du lär ju ska ha ett GUS om du ska köra de hära.. ");
  EXPECT_EQ(r.err, "");
  // The card's output, which is silence: a WAV of no frames.
  EXPECT_EQ(ReadFile(folder / "w.wav").size(), 44u);
}

// Without a card there is no picture: a picture output is refused before
// the run, and an older set of outputs stays whole.
TEST(Options, WithoutACardAPictureIsRefusedAndOlderOutputsStay) {
  ScratchFolder folder;
  const std::vector<std::string> outputs = {"--wav", folder / "w.wav", "--png", folder / "p.png"};
  std::vector<std::string> args = {"--fast"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  ASSERT_EQ(RunKvillerbo(args).exit_code, 0);
  const std::string wav = ReadFile(folder / "w.wav");
  const std::string png = ReadFile(folder / "p.png");
  args.insert(args.end(), {"--card", "none"});
  const RunResult r = RunKvillerbo(args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "") << "the show did not run";
  EXPECT_THAT(r.err, HasSubstr("--png: with --card none"));
  EXPECT_EQ(ReadFile(folder / "w.wav"), wav);
  EXPECT_EQ(ReadFile(folder / "p.png"), png);
}

}  // namespace

namespace {

// The first port the show touches: ULTRASND's if it reached the program,
// else the scan's first.
std::string FirstPortAccess(const std::string& trace) {
  for (const std::string& line : RunResult::Split(trace)) {
    if (!line.empty() && line[0] != '#') return line.substr(0, 11);
  }
  return "";
}

struct EnvironmentCase {
  const char* name;
  std::vector<std::string> before;  // the entries before ULTRASND
  bool found;                       // ULTRASND fits in the DOS environment
  bool left_out;                    // something does not
};

class DosEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(DosEnvironment, HoldsAtMost32KiBAndSaysOnceWhatWasLeftOut) {
  ScratchFolder folder;
  std::vector<std::string> env = GetParam().before;
  env.push_back("ULTRASND=240,3,3,5,5");
  const RunResult r = RunKvillerbo({"--fast", "--port", "0x240", "--trace", folder / "t.txt"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(FirstPortAccess(ReadFile(folder / "t.txt")),
            GetParam().found ? "out8 0x0343" : "out8 0x0323");
  if (!GetParam().left_out) {
    EXPECT_EQ(r.err, "");
  } else {
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the DOS environment holds 32768 bytes"));
  }
}

// ULTRASND is 21 bytes with its NUL; the block ends with one more NUL.
std::vector<std::string> Variables(size_t count) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < count; ++i)
    entries.push_back("V" + std::to_string(100000 + i).substr(1) + "=abcd");
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DosEnvironment,
    testing::Values(
        EnvironmentCase{
            "just_fits", {"F=" + std::string(32768 - 1 - 21 - 1 - 2, 'x')}, true, false},
        EnvironmentCase{
            "one_byte_over", {"F=" + std::string(32768 - 1 - 21 - 1 - 2 + 1, 'x')}, false, true},
        EnvironmentCase{"many_small_ones", Variables(6550), false, true},
        EnvironmentCase{"a_big_one_left_out", {"F=" + std::string(40000, 'x'), "G=1"}, true, true}),
    [](const testing::TestParamInfo<EnvironmentCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
