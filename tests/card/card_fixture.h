// A card on an ISA bus under a virtual clock, and the few register helpers
// a driver would have, written here from the port map so the tests do not
// lean on the program's own driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/host/clock.h"
#include "platform/host/gf1/gf1_card.h"
#include "platform/host/gf1/gf1_registers.h"
#include "platform/host/isa_bus.h"

class CardTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kBase = 0x240;

  void InsertCard(uint32_t memoryKb = 1024, uint16_t base = kBase) {
    if (card_) card_->DetachFrom(bus_);
    card_ = std::make_unique<Gf1Card>(clock_, base, memoryKb);
    card_->AttachTo(bus_);
    base_ = base;
  }
  void SetUp() override { InsertCard(); }

  uint16_t Port(uint16_t offset) const { return static_cast<uint16_t>(base_ + offset); }

  void Select(uint8_t reg) { bus_.Out8(Port(0x103), reg); }
  void Voice(uint8_t voice) { bus_.Out8(Port(0x102), voice); }
  void WriteByte(uint8_t reg, uint8_t value) {
    Select(reg);
    bus_.Out8(Port(0x105), value);
  }
  void WriteWord(uint8_t reg, uint16_t value) {
    Select(reg);
    bus_.Out16(Port(0x104), value);
  }
  uint8_t ReadByte(uint8_t reg) {
    Select(reg);
    return bus_.In8(Port(0x105));
  }
  uint16_t ReadWord(uint8_t reg) {
    Select(reg);
    return bus_.In16(Port(0x104));
  }
  void SetDramAddress(uint32_t address) {
    WriteWord(gf1::kDramAddressLow, static_cast<uint16_t>(address & 0xFFFF));
    WriteByte(gf1::kDramAddressHigh, static_cast<uint8_t>(address >> 16));
  }
  void Poke(uint32_t address, uint8_t value) {
    SetDramAddress(address);
    bus_.Out8(Port(0x107), value);
  }
  uint8_t Peek(uint32_t address) {
    SetDramAddress(address);
    return bus_.In8(Port(0x107));
  }
  // A voice address in the Start/End/Current layout.
  void WriteAddress(uint8_t highReg, uint32_t address, uint16_t fraction = 0) {
    WriteWord(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    WriteWord(static_cast<uint8_t>(highReg + 1),
              static_cast<uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
  }
  uint32_t ReadPosition() {
    const uint32_t high = ReadWord(gf1::kCurrentHigh | gf1::kReadOffset);
    const uint32_t low = ReadWord(gf1::kCurrentLow | gf1::kReadOffset);
    return ((high & 0x1FFF) << 7) | (low >> 9);
  }

  VirtualClock clock_;
  IsaBus bus_;
  std::unique_ptr<Gf1Card> card_;
  uint16_t base_ = kBase;
};
