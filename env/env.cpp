// Environment lookup over the DOS environment block.
#include "env/env.h"

#include "machine/machine.h"

namespace {

const uint8_t MaxKeyName = 31;  // the key with its "=" fills 32 bytes
const uint8_t MaxValue = 255;   // the longest counted string

// A block byte; at and past the block's end every byte reads as NUL.
uint8_t BlockByte(const EnvironmentView& block, uint32_t offset) {
  return offset < block.size ? FarByte(block.bytes, static_cast<uint16_t>(offset)) : 0;
}

}  // namespace

CountedString GetEnvValue(const CountedString& name) {
  uint8_t searchKey[MaxKeyName + 1];
  const uint8_t n = name.length > MaxKeyName ? MaxKeyName : name.length;
  for (uint8_t i = 0; i < n; ++i) {
    uint8_t c = name.text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
    searchKey[i] = c;
  }
  searchKey[n] = '=';
  const uint8_t keyLength = static_cast<uint8_t>(n + 1);

  CountedString result;
  result.length = 0;
  const EnvironmentView block = ProcessEnvironment();
  uint32_t entry = 0;
  while (BlockByte(block, entry) != 0) {
    uint8_t matched = 0;
    while (matched < keyLength && BlockByte(block, entry + matched) == searchKey[matched])
      ++matched;
    if (matched == keyLength) {
      // The value up to its NUL (or the block's end), cut to 255 bytes.
      const uint32_t value = entry + keyLength;
      while (result.length < MaxValue) {
        const uint8_t c = BlockByte(block, value + result.length);
        if (c == 0) break;
        result.text[result.length++] = c;
      }
      return result;
    }
    // On to the next entry: its start is past this entry's NUL, looked for
    // from the first byte that differed (which may be that NUL).
    uint32_t end = entry + matched;
    while (BlockByte(block, end) != 0) ++end;
    entry = end + 1;
  }
  return result;
}
