// The environment lookup over any block and any name, checked against a
// second, plain statement of its rules: entries split at their NULs, the
// first entry that begins with the folded name and "=" gives its value.
// Input: the name up to the first NUL byte (a name is text and holds none),
// then the block, which may lack its final empty entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "env/env.h"
#include "platform/host/host_pc.h"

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
    const std::string entry = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (entry.empty()) break;  // the empty entry ends the block
    if (entry.size() >= key.size() && entry.compare(0, key.size(), key) == 0) {
      return entry.substr(key.size(), 255);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

[[noreturn]] void Fail(const std::string& name, const std::string& got, const std::string& expected) {
  std::fprintf(stderr, "lookup of a %zu-byte name: %zu bytes, expected %zu\n", name.size(), got.size(),
               expected.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string::npos) nul = input.size();
  if (nul > 255) return -1;  // a counted string holds at most 255 characters
  const std::string name = input.substr(0, nul);
  const std::string block = nul < input.size() ? input.substr(nul + 1) : std::string();
  if (block.size() > 0xFFFF) return -1;  // the largest block DOS can give

  SetHostEnvironment(std::vector<uint8_t>(block.begin(), block.end()));
  CountedString counted{};
  counted.length = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) counted.text[i] = static_cast<uint8_t>(name[i]);
  const CountedString value = GetEnvValue(counted);
  const std::string got(value.text, value.text + value.length);

  const std::string expected = Expected(block, name);
  if (got != expected) Fail(name, got, expected);
  return 0;
}
