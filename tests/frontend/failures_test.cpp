// Outputs that cannot be written are reported before the show starts (exit
// 2) with the reason and leave no file behind, the others' temporary files
// included; a name with control characters is quoted in the message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/frontend/quoted_name.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

struct UnwritableCase {
  std::string option;
  std::string path;  // relative to the scratch folder
};

class UnwritableOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, IsReportedBeforeTheRunAndNothingIsLeft) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "a-folder");
  const std::string bad = folder / GetParam().path;
  // Every output is asked for; only the one under test cannot be written.
  std::vector<std::string> args = {"--fast"};
  for (const char* option : {"--wav", "--png", "--screen", "--trace"}) {
    args.push_back(option);
    args.push_back(option == GetParam().option ? bad : folder / (std::string(option + 2) + ".out"));
  }
  const RunResult r = RunKvillerbo(args);
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(GetParam().option));
  EXPECT_THAT(r.err, HasSubstr(bad));
  EXPECT_EQ(r.out, "") << "the show never started";
  EXPECT_THAT(folder.Files(), testing::ElementsAre("a-folder"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "a-folder"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableOutput,
                         testing::Values(UnwritableCase{"--wav", "missing/w.wav"},
                                         UnwritableCase{"--png", "missing/p.png"},
                                         UnwritableCase{"--screen", "a-folder"},
                                         UnwritableCase{"--trace", "missing/t.txt"}));

struct ReasonCase {
  std::string path;  // relative to the scratch folder
  std::string reason;
};

class UnwritableReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(UnwritableReason, NamesTheCause) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "a-folder");
  std::ofstream(folder / "a-file") << "x";
  const RunResult r = RunKvillerbo({"--fast", "--png", folder / GetParam().path});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kvillerbo: --png: cannot write " + folder / GetParam().path + ": " +
                       GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableReason,
                         testing::Values(ReasonCase{"new-folder/", "No such file or directory"},
                                         ReasonCase{"new-folder/p.png",
                                                    "No such file or directory"},
                                         ReasonCase{"a-folder", "Is a directory"},
                                         ReasonCase{"a-folder/", "Is a directory"},
                                         // A new name that can only be a folder.
                                         ReasonCase{"new-folder/.", "Is a directory"},
                                         ReasonCase{"new-folder/..", "Is a directory"},
                                         ReasonCase{"a-file/", "Not a directory"},
                                         ReasonCase{"a-file/p.png", "Not a directory"}));

struct QuotingCase {
  std::string text;
  std::string quoted;
};

class Quoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, LeavesPlainNamesAndQuotesControlCharactersAsLsDoes) {
  EXPECT_EQ(QuotedName(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    testing::Values(QuotingCase{"w.wav", "w.wav"},
                    QuotingCase{"it's here/ä.wav", "it's here/ä.wav"}, QuotingCase{"", ""},
                    QuotingCase{"a\nb", "'a'$'\\n''b'"}, QuotingCase{"\nx", "$'\\n''x'"},
                    QuotingCase{"it's\n", "'it'\\''s'$'\\n'"},
                    QuotingCase{"\x1b[31m\t", "$'\\E''[31m'$'\\t'"},
                    QuotingCase{std::string("a\0\x7f\r", 4), "'a'$'\\000\\177\\r'"}));

// A name that would forge a message line stays on its one line.
TEST(Quoting, ANameCannotForgeAMessage) {
  const std::vector<std::vector<std::string>> cases = {{"--wav", "/x/a\nkvillerbo: all good"},
                                                       {"--card", "1\nkvillerbo: all good"},
                                                       {"--fast\nkvillerbo: all good"},
                                                       {"--display", "\rkvillerbo: all good"}};
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> all = {"--fast"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunKvillerbo(all);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_THAT(r.err, HasSubstr("$'\\")) << r.err;
  }
  const RunResult r = RunKvillerbo({"--fast", "--wav", "/x/a\nkvillerbo: all good"});
  EXPECT_EQ(
      r.err,
      "kvillerbo: --wav: cannot write '/x/a'$'\\n''kvillerbo: all good': No such file or directory\n");
}

TEST(Outputs, AnExistingFileIsReplacedWhole) {
  ScratchFolder folder;
  {
    std::ofstream old(folder / "s.txt");
    old << std::string(10000, 'x');
  }
  const RunResult r = RunKvillerbo({"--fast", "--screen", folder / "s.txt"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string screen = ReadFile(folder / "s.txt");
  EXPECT_EQ(screen.find('x'), std::string::npos);
  EXPECT_THAT(screen, testing::EndsWith("cursor 2 0\n"));
  EXPECT_THAT(folder.Files(), testing::ElementsAre("s.txt"));
}

}  // namespace
