// The command line: help and version, every kind of bad option (exit 2 with
// one line naming it, the show not run), the port's spellings and no card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/frontend/options.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

TEST(Options, HelpListsTheOptionsAndVersionIsTheProjects) {
  const RunResult help = RunKvillerbo({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--card", "--port", "--fast", "--audio", "--wav", "--png", "--screen", "--trace"}) {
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
      EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << option << ": [" << line << "]";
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
    testing::Values(BadCase{{"--card", "2048"}, "--card 2048"}, BadCase{{"--card", "None"}, "--card None"},
                    BadCase{{"--port", "0x200"}, "--port 0x200"}, BadCase{{"--port", "0x270"}, "--port 0x270"},
                    BadCase{{"--port", "0x225"}, "--port 0x225"}, BadCase{{"--port", "22O"}, "--port 22O"},
                    BadCase{{"--port", "0x"}, "--port 0x"}, BadCase{{"--audio", "loud"}, "--audio loud"},
                    BadCase{{"--colour"}, "colour"}, BadCase{{"--wav"}, "wav"},
                    BadCase{{"--png", ""}, "--png"}, BadCase{{"show.exe"}, "show.exe"},
                    BadCase{{"--png", "same", "--screen", "same"}, "same"},
                    BadCase{{"--fast=false"}, "--fast"}, BadCase{{"--help=no"}, "--help"},
                    BadCase{{"--version=2"}, "--version"}));

TEST(Options, CardPortsAreReadAsHexWithOrWithout0x) {
  struct Case {
    const char* text;
    std::optional<uint16_t> port;
  };
  const Case cases[] = {{"0x210", 0x210}, {"210", 0x210}, {"0X260", 0x260}, {"26A", std::nullopt},
                        {"0x0220", std::nullopt}, {"", std::nullopt}, {"-220", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseCardPort(c.text), c.port) << c.text;
}

TEST(Options, TheCardAnswersAtTheChosenPort) {
  ScratchFolder folder;
  // ULTRASND points elsewhere: the show falls back to scanning the ports.
  const RunResult r = RunKvillerbo({"--fast", "--port", "250", "--card", "256", "--trace", folder / "t.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.OutLines().size(), 5u);
  const std::string trace = ReadFile(folder / "t.txt");
  // The probe's test byte reads back from card memory at 0x250 alone.
  EXPECT_THAT(trace, HasSubstr("in8 0x0357 0xaa"));
  EXPECT_THAT(trace, testing::Not(HasSubstr("in8 0x0327 0xaa")));
}

TEST(Options, WithoutACardOneLineAndExitZero) {
  ScratchFolder folder;
  const RunResult r = RunKvillerbo({"--fast", "--card", "none", "--png", folder / "p.png"});
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.OutLines().size(), 1u);
  EXPECT_EQ(r.OutLines()[0], " Du lär ju ska ha ett GUS om du ska köra de hära.. ");
  // No picture was shown: no PNG, and a word on stderr about it.
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_THAT(r.err, HasSubstr("--png"));
}

}  // namespace
