// Sample memory sizes the card can be fitted with.
#include "emulator/gf1/gf1_dram.h"

#include <stdexcept>
#include <string>

Gf1Dram::Gf1Dram(uint32_t memoryKb) {
  if (memoryKb != 256 && memoryKb != 512 && memoryKb != 768 && memoryKb != 1024) {
    throw std::invalid_argument("GF1 memory must be 256, 512, 768 or 1024 KiB, not " +
                                std::to_string(memoryKb));
  }
  // Fresh DRAM holds no pattern worth modelling; zero keeps runs repeatable.
  bytes_.assign(static_cast<size_t>(memoryKb) * 1024, 0);
}
