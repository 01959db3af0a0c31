// The environment lookup over any block and any name, checked against a
// second, plain statement of its rules: entries split at their NULs, the
// first entry that begins with the folded name and "=" gives its value.
// Names come as given or from the block's own entries (see the input below).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "env/env.h"

namespace {

std::string Expected(const std::string& block, const std::string& name) {
  std::string key = name.substr(0, 31);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  key += '=';
  size_t start = 0;
  while (start < block.size()) {
    const size_t end = block.find('\0', start);
    const std::string entry =
        block.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (entry.empty()) break;  // the empty entry ends the block
    if (entry.size() >= key.size() && entry.compare(0, key.size(), key) == 0) {
      return entry.substr(key.size(), 255);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

[[noreturn]] void Fail(const std::string& name, const std::string& got,
                       const std::string& expected) {
  std::fprintf(stderr, "lookup of a %zu-byte name: %zu bytes, expected %zu\n", name.size(),
               got.size(), expected.size());
  std::abort();
}

// The name taken from one of the block's entries, the part before its "=",
// with the case of its letters flipped where the mask says: most such names
// are found, so the comparison and the folding are worked hard.
std::string NameFromEntry(const std::string& block, uint8_t pick, uint32_t mask, bool shorten) {
  std::vector<std::string> names;
  for (size_t start = 0; start < block.size();) {
    size_t end = block.find('\0', start);
    if (end == std::string::npos) end = block.size();
    if (end == start) break;
    const std::string entry = block.substr(start, end - start);
    names.push_back(entry.substr(0, entry.find('=')));
    start = end + 1;
  }
  if (names.empty()) return "";
  std::string name = names[pick % names.size()];
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && (mask >> (i % 32) & 1) != 0) name[i] = static_cast<char>(c ^ 0x20);
  }
  if (shorten && !name.empty()) name.pop_back();
  return name.substr(0, 255);
}

}  // namespace

// Input: a mode byte. Mode bit 0 clear: the name up to the first NUL byte
// (a name is text and holds none), then the block. Set: a byte picking an
// entry and four bytes of case mask (bit 1 of the mode drops the name's last
// character), then the block. The block may lack its final empty entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string name;
  std::string block;
  if ((mode & 1) == 0) {
    size_t nul = input.find('\0');
    if (nul == std::string::npos) nul = input.size();
    if (nul > 255) return -1;  // a counted string holds at most 255 characters
    name = input.substr(0, nul);
    block = nul < input.size() ? input.substr(nul + 1) : std::string();
  } else {
    if (input.size() < 5) return -1;
    const auto byte = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<uint8_t>(input[i]));
    };
    block = input.substr(5);
    name = NameFromEntry(block, static_cast<uint8_t>(byte(0)),
                         byte(1) | byte(2) << 8 | byte(3) << 16 | byte(4) << 24, (mode & 2) != 0);
    if (name.find('\0') != std::string::npos) return -1;
  }
  if (block.size() > 0xFFFF) return -1;  // the largest block DOS can give

  SetProgramEnvironment(std::vector<uint8_t>(block.begin(), block.end()));
  CountedString counted{};
  counted.length = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) counted.text[i] = static_cast<uint8_t>(name[i]);
  const CountedString value = GetEnvValue(counted);
  const std::string got(value.text, value.text + value.length);

  const std::string expected = Expected(block, name);
  if (got != expected) Fail(name, got, expected);
  return 0;
}
