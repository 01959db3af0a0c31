// The environment block the host passes to the program, built as DOS keeps
// one: the entries in order, at most 32 KiB with the final empty entry, an
// entry that does not fit left out (and counted) while later ones that fit
// still go in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/machine_layer/pc_services.h"

namespace {

std::vector<uint8_t> Build(const std::vector<std::string>& entries, EnvironmentLeftOut* left_out) {
  std::vector<const char*> pointers;
  for (const std::string& e : entries) pointers.push_back(e.c_str());
  pointers.push_back(nullptr);
  return BuildEnvironmentBlock(pointers.data(), left_out);
}

// A NAME=xxx entry of the given length.
std::string Entry(const std::string& name, size_t length) {
  return name + "=" + std::string(length - name.size() - 1, 'x');
}

struct BlockCase {
  const char* name;
  std::vector<std::string> entries;
  std::vector<std::string> kept;  // the entries in the block, in order
  size_t left_out;
  std::string first_left_out;
};

class EnvironmentBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(EnvironmentBlock, HoldsWhatFitsInOrder) {
  const BlockCase& c = GetParam();
  EnvironmentLeftOut left_out;
  const std::vector<uint8_t> block = Build(c.entries, &left_out);
  std::vector<uint8_t> expected;
  for (const std::string& e : c.kept) {
    expected.insert(expected.end(), e.begin(), e.end());
    expected.push_back(0);
  }
  expected.push_back(0);
  EXPECT_EQ(block, expected);
  EXPECT_LE(block.size(), kDosEnvironmentBytes);
  EXPECT_EQ(left_out.count, c.left_out);
  EXPECT_EQ(left_out.first_name, c.first_left_out);
}

// A: 32 KiB less the block's final NUL, the entry's NUL and B=1's three
// bytes and NUL.
const std::string kFills = Entry("A", kDosEnvironmentBytes - 1 - 1 - 4);
const std::string kOneOver = Entry("A", kDosEnvironmentBytes - 1 - 1 - 4 + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentBlock,
    testing::Values(
        BlockCase{"small", {"PATH=C:\\", "B=1"}, {"PATH=C:\\", "B=1"}, 0, ""},
        BlockCase{"exactly_full", {kFills, "B=1"}, {kFills, "B=1"}, 0, ""},
        BlockCase{"one_byte_over", {kOneOver, "B=1"}, {kOneOver}, 1, "B"},
        BlockCase{"full_then_more", {kFills, "B=1", "C=2", "D=3"}, {kFills, "B=1"}, 2, "C"},
        BlockCase{"too_big_then_small", {Entry("BIG", 40000), "B=1"}, {"B=1"}, 1, "BIG"},
        BlockCase{"empty_entries_skipped", {"", "B=1", ""}, {"B=1"}, 0, ""}),
    [](const testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

}  // namespace
