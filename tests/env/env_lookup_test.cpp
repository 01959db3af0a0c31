// The environment lookup over DOS-layout blocks: name folding, the "=" in
// the comparison, key and value limits, and never reading past the block.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "env/env.h"

namespace {

// Entries each ended by a NUL, then the empty entry that ends the block.
std::vector<uint8_t> Block(const std::vector<std::string>& entries) {
  std::vector<uint8_t> block;
  for (const std::string& e : entries) {
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(0);
  }
  // Even an empty list gets this byte, so a block made here is never without its end; the case
  // with no block at all passes {} instead.
  block.push_back(0);
  return block;
}

// Adds no NUL of its own, so a case can give a block that lacks its ending or begins with a NUL.
std::vector<uint8_t> Raw(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

// Looks in the block last given to SetProgramEnvironment, so a test must set that first. The name
// goes in and the value comes out as counted strings, which may be empty.
std::string Lookup(const std::string& name) {
  CountedString counted{};
  counted.length = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) counted.text[i] = static_cast<uint8_t>(name[i]);
  // The result is made in memory that held something else before, so a
  // length the lookup leaves unset shows.
  alignas(CountedString) unsigned char storage[sizeof(CountedString)];
  // With this fill an unset length would read as 0xEE, 238 characters, and not pass by luck as an
  // empty value.
  std::memset(storage, 0xEE, sizeof storage);
  const CountedString& value = *new (storage) CountedString(GetEnvValue(counted));
  return std::string(value.text, value.text + value.length);
}

struct LookupCase {
  // Also becomes the test's name, so two cases must still differ once their punctuation and blanks
  // are replaced.
  const char* what;
  std::vector<uint8_t> block;
  std::string name;
  std::string expected;
};

// 26 letters and 5 digits, the longest name looked up whole. With "XY" added it has 33 characters;
// the lookup must drop the last two and then want "=" where the first stored entry has "X", so it
// goes on to the second.
const std::string kName31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";

class EnvLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EnvLookup, FindsTheValue) {
  SetProgramEnvironment(GetParam().block);
  EXPECT_EQ(Lookup(GetParam().name), GetParam().expected);
}

// The long values tell a cut from a length that wraps in its byte: 256 would wrap to 0 and 300 to
// 44, while both must give 255. In the blocks without a final NUL only the vector's size says
// where to stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvLookup,
    ::testing::Values(
        LookupCase{"small letters in the name fold", Block({"PATH=C:\\", "ULTRASND=240,3,3,5,5"}),
                   "ultrasnd", "240,3,3,5,5"},
        LookupCase{"mixed case folds", Block({"ULTRASND=240"}), "UltraSnd", "240"},
        LookupCase{"a and z fold as well", Block({"ZA=x", "TZ=CET"}), "tz", "CET"},
        LookupCase{"stored names are not folded", Block({"ultrasnd=240"}), "ultrasnd", ""},
        LookupCase{"a shorter name does not match", Block({"ULTRASND=240"}), "ULTRA", ""},
        LookupCase{"longer and shorter stored names do not match",
                   Block({"ULTRA=1", "ULTRASND2=2"}), "ULTRASND", ""},
        LookupCase{"an entry without = is passed over", Block({"ULTRASND", "ULTRASND=250"}),
                   "ULTRASND", "250"},
        LookupCase{"the first of two wins", Block({"A=first", "A=second"}), "A", "first"},
        LookupCase{"an empty name finds an entry beginning with =", Block({"X=1", "=abc"}), "",
                   "abc"},
        LookupCase{"an empty name without such an entry", Block({"X=1"}), "", ""},
        LookupCase{"a long name is looked up by its first 31 characters",
                   Block({kName31 + "XY=long", kName31 + "=short"}), kName31 + "XY", "short"},
        LookupCase{"a value of 255 characters comes whole", Block({"V=" + std::string(255, 'v')}),
                   "V", std::string(255, 'v')},
        LookupCase{"a value of 256 characters is cut to 255", Block({"V=" + std::string(256, 'w')}),
                   "V", std::string(255, 'w')},
        LookupCase{"a value of 300 characters is cut to 255", Block({"V=" + std::string(300, 'x')}),
                   "V", std::string(255, 'x')},
        LookupCase{"an empty value", Block({"A=", "B=2"}), "A", ""},
        LookupCase{"the value keeps blanks and case", Block({"U=  2a0 x"}), "U", "  2a0 x"},
        LookupCase{"bytes above 0x7F are compared unchanged", Block({"\x8E=upper", "\x84=lower"}),
                   "\x84", "lower"},
        LookupCase{"a block that begins with NUL is empty", Raw(std::string(1, '\0') + "A=1"), "A",
                   ""},
        LookupCase{"a value running to the block's end stops there", Raw("A=xyz"), "A", "xyz"},
        LookupCase{"an entry cut off by the block's end does not match", Raw("ULTRA"), "ULTRASND",
                   ""},
        LookupCase{"no block at all", {}, "A", ""}),
    [](const ::testing::TestParamInfo<LookupCase>& param) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so "a and z fold as well"
      // becomes "a_and_z_fold_as_well".
      for (const char* p = param.param.what; *p != 0; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Only a to z fold: a name byte next to them, or one a wider fold would
// take for a small letter, is looked up as it is. Each block holds first the
// entry a wrong fold would find, then the name's own.
struct KeptByte {
  uint8_t name;
  // What the name would become if 0x20 were wrongly taken off or added: "{" is 0x7B and would turn
  // into 0x5B, "[". The pairs with "A" and "Z" catch a fold in the other direction.
  uint8_t foldedWrongly;
};

class EnvFoldsOnlyAToZ : public ::testing::TestWithParam<KeptByte> {};

TEST_P(EnvFoldsOnlyAToZ, LooksUpEveryOtherByteUnchanged) {
  const std::string name(1, static_cast<char>(GetParam().name));
  const std::string wrong(1, static_cast<char>(GetParam().foldedWrongly));
  // The first match wins, so the wrong entry has to stand first: a bad fold then finds "folded"
  // before it can reach "kept".
  SetProgramEnvironment(Block({wrong + "=folded", name + "=kept"}));
  EXPECT_EQ(Lookup(name), "kept") << "name byte 0x" << std::hex << int{GetParam().name};
}

// The backquote (0x60) and "{" (0x7B) lie just outside a to z, which catches a range check that is
// off by one. The bytes from 0xE0 up are small letters in Latin-1, which a locale's toupper could
// change.
INSTANTIATE_TEST_SUITE_P(Bytes, EnvFoldsOnlyAToZ,
                         ::testing::Values(KeptByte{'`', '@'}, KeptByte{'{', '['},
                                           KeptByte{'|', '\\'}, KeptByte{'}', ']'},
                                           KeptByte{'~', '^'}, KeptByte{0x7F, '_'},
                                           KeptByte{0xE0, 0xC0}, KeptByte{0xE4, 0xC4},
                                           KeptByte{0xFE, 0xDE}, KeptByte{'@', 0x60},
                                           KeptByte{'[', '{'}, KeptByte{'A', 'a'},
                                           KeptByte{'Z', 'z'}),
                         [](const ::testing::TestParamInfo<KeptByte>& param) {
                           // Most of these bytes are punctuation, which a test name cannot hold,
                           // so the name is the byte in hex: "{" gives "x7B", four bytes with the
                           // NUL.
                           char name[8];
                           std::snprintf(name, sizeof name, "x%02X", param.param.name);
                           return std::string(name);
                         });

}  // namespace
