// A test fixture for the driver: fresh driver state, a recording bus on the
// machine layer, and helpers that spell out register accesses.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "gus/gus.h"
#include "support/program_state.h"
#include "support/recording_bus.h"

class DriverTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kBase = 0x220;

  void SetUp() override {
    ResetProgramState();
    InstallPortBus(&bus_);
    GusBase = kBase;
  }
  void TearDown() override { InstallPortBus(nullptr); }

  static uint16_t Port(uint16_t offset) { return static_cast<uint16_t>(kBase + offset); }
  // Register Select, then 8-bit data at Data High.
  static std::vector<PortAccess> Write8(uint8_t reg, uint8_t value) {
    return {Out8(Port(0x103), reg), Out8(Port(0x105), value)};
  }
  static std::vector<PortAccess> Read8(uint8_t reg, uint8_t value) {
    return {Out8(Port(0x103), reg), In8(Port(0x105), value)};
  }
  // Register Select, then one 16-bit write at Data Low.
  static std::vector<PortAccess> Write16(uint8_t reg, uint16_t value) {
    return {Out8(Port(0x103), reg), Out16(Port(0x104), value)};
  }
  static std::vector<PortAccess> Concat(std::initializer_list<std::vector<PortAccess>> parts) {
    std::vector<PortAccess> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  // The log with the Voice Select writes taken out, and how many there were.
  std::vector<PortAccess> WithoutVoiceSelect(int* selects = nullptr) const {
    std::vector<PortAccess> rest;
    int count = 0;
    for (const PortAccess& a : bus_.log()) {
      if (a.op == PortAccess::Op::Out8 && a.port == Port(0x102)) {
        ++count;
      } else {
        rest.push_back(a);
      }
    }
    if (selects != nullptr) *selects = count;
    return rest;
  }
  int VoiceSelectWrites() const {
    int count = 0;
    WithoutVoiceSelect(&count);
    return count;
  }

  RecordingBus bus_;
};
