// Outputs that cannot be written are reported before the show starts (exit
// 2) and leave no file behind, the others' temporary files included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
