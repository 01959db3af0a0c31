// The card's sample memory: 256 to 1024 KiB behind a 20-bit address.
// Nothing answers above the fitted memory: writes there are lost and reads
// return 0xFF, which is how a driver measures the memory.
#pragma once

#include <cstdint>
#include <vector>

class Gf1Dram {
 public:
  static constexpr uint32_t kAddressMask = 0xFFFFF;

  // memoryKb is 256, 512, 768 or 1024; anything else throws std::invalid_argument.
  explicit Gf1Dram(uint32_t memoryKb);

  uint32_t size_bytes() const { return static_cast<uint32_t>(bytes_.size()); }
  // The fitted memory, size_bytes() long, for the voices' inner loops.
  const uint8_t* data() const { return bytes_.data(); }

  // The host's view through the DRAM data port.
  uint8_t Read(uint32_t address) const {
    address &= kAddressMask;
    return address < bytes_.size() ? bytes_[address] : 0xFF;
  }
  void Write(uint32_t address, uint8_t value) {
    address &= kAddressMask;
    if (address < bytes_.size()) bytes_[address] = value;
  }

  // The voices' view: a missing chip gives silence, never 0xFF noise.
  int8_t Sample8(uint32_t address) const {
    address &= kAddressMask;
    return address < bytes_.size() ? static_cast<int8_t>(bytes_[address]) : int8_t{0};
  }
  int16_t Sample16(uint32_t byteAddress) const {
    byteAddress &= kAddressMask;
    if (byteAddress + 1 >= bytes_.size()) return 0;
    return static_cast<int16_t>(bytes_[byteAddress] | (bytes_[byteAddress + 1] << 8));
  }

 private:
  std::vector<uint8_t> bytes_;
};
