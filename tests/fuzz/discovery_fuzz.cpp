// Card discovery and reset against a bus whose every read returns bytes the
// fuzzer chose: discovery ends, touches only the candidates' card ports and
// the delay port, probes the candidates in their order and no more, stops
// at the first that answers, and leaves the driver's state consistent.
// Input: whether ULTRASND is set and its value, then the bytes reads return.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "gus/gus.h"
#include "support/program_state.h"

namespace {

// Far more than the eight probes, the memory test and the reset make.
constexpr size_t kMaxAccesses = 20000;
constexpr uint16_t kDelayPort = 0x300;
constexpr uint16_t kCardOffsets[] = {0x006, 0x102, 0x103, 0x104, 0x105, 0x107};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "discovery: %s\n", what);
  std::abort();
}

struct Access {
  bool write;
  uint16_t port;
  uint16_t value;
};

class FuzzedBus : public PortBus {
 public:
  explicit FuzzedBus(std::vector<uint8_t> reads) : reads_(std::move(reads)) {}
  std::vector<Access> log;

  void Out8(uint16_t port, uint8_t value) override { Note({true, port, value}); }
  void Out16(uint16_t port, uint16_t value) override { Note({true, port, value}); }
  uint8_t In8(uint16_t port) override {
    const uint8_t value = Next();
    Note({false, port, value});
    return value;
  }
  uint16_t In16(uint16_t port) override {
    const uint8_t low = Next();
    const uint16_t value = static_cast<uint16_t>(Next() << 8 | low);
    Note({false, port, value});
    return value;
  }

 private:
  // Once the fuzzer's bytes run out the bus reads all ones, as with nothing on it.
  uint8_t Next() { return next_ < reads_.size() ? reads_[next_++] : 0xFF; }
  void Note(const Access& a) {
    log.push_back(a);
    if (log.size() > kMaxAccesses) Fail("does not end");
  }
  std::vector<uint8_t> reads_;
  size_t next_ = 0;
};

bool IsCandidate(uint16_t base) { return base >= 0x210 && base <= 0x260 && base % 0x10 == 0; }

bool IsCardPortOf(uint16_t port, uint16_t base) {
  for (uint16_t offset : kCardOffsets) {
    if (port == base + offset) return true;
  }
  return false;
}

// The port ULTRASND names, by the rules restated: its first 20 characters,
// leading blanks dropped, the first three read as hexadecimal digits.
std::optional<uint16_t> NamedPort(const std::string& value) {
  std::string text = value.substr(0, 20);
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                 : text.find_first_not_of(' '));
  text = text.substr(0, 3);
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
  const auto port = static_cast<uint16_t>(std::stoul(text, nullptr, 16));
  return IsCandidate(port) ? std::optional<uint16_t>(port) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool has_ultrasnd = input.ConsumeBool();
  std::string ultrasnd = input.ConsumeRandomLengthString(32);
  ultrasnd = ultrasnd.substr(0, ultrasnd.find('\0'));  // the entry ends at a NUL
  FuzzedBus bus(input.ConsumeRemainingBytes<uint8_t>());

  std::vector<uint8_t> block;
  for (const std::string& entry :
       {std::string("COMSPEC=C:\\COMMAND.COM"),
        has_ultrasnd ? "ULTRASND=" + ultrasnd : std::string("PATH=C:\\")}) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  SetProgramEnvironment(block);
  ResetProgramState();
  InstallPortBus(&bus);
  GusDetect();
  InstallPortBus(nullptr);

  // Every probe and reset opens with the Reset register written 0.
  struct Probe {
    uint16_t base;
    size_t start;
  };
  std::vector<Probe> opened;
  const std::vector<Access>& log = bus.log;
  for (size_t i = 0; i < log.size(); ++i) {
    const Access& a = log[i];
    if (a.port == kDelayPort) {
      if (a.write) Fail("writes the delay port");
      continue;
    }
    bool known = false;
    for (uint16_t base = 0x210; base <= 0x260 && !known;
         base = static_cast<uint16_t>(base + 0x10)) {
      known = IsCardPortOf(a.port, base);
    }
    if (!known) Fail("touches a port that is no candidate's");
    if (a.write && a.value == 0x4C && i + 1 < log.size() && log[i + 1].write &&
        log[i + 1].port == a.port + 2 && log[i + 1].value == 0x00) {
      opened.push_back({static_cast<uint16_t>(a.port - 0x103), i});
    }
  }

  const bool found = GusPresent;
  if (found != (GusBase != 0)) Fail("GusPresent and GusBase disagree");
  std::vector<Probe> probes = opened;
  if (found) {
    if (probes.size() < 2 || probes.back().base != GusBase) Fail("no reset at the found card");
    probes.pop_back();  // GusReset(16)
  }

  std::vector<uint16_t> order;
  const std::optional<uint16_t> named = has_ultrasnd ? NamedPort(ultrasnd) : std::nullopt;
  if (named) order.push_back(*named);
  order.push_back(0x220);
  for (uint16_t base = 0x210; base <= 0x260; base = static_cast<uint16_t>(base + 0x10))
    order.push_back(base);
  if (probes.size() > order.size()) Fail("more probes than candidates");

  for (size_t p = 0; p < probes.size(); ++p) {
    if (probes[p].base != order[p]) Fail("a candidate probed out of turn");
    // The probe's answer: its read of card memory at address 0.
    const size_t end = p + 1 < opened.size() ? opened[p + 1].start : log.size();
    std::optional<uint16_t> answer;
    for (size_t i = probes[p].start; i < end && !answer; ++i) {
      if (log[i].port != kDelayPort && !IsCardPortOf(log[i].port, probes[p].base)) {
        Fail("a probe touches another candidate's ports");
      }
      if (!log[i].write && log[i].port == probes[p].base + 0x107) answer = log[i].value;
    }
    const bool last = p + 1 == probes.size();
    if (answer == 0xAA && !last) Fail("the scan went on past a card that answered");
    if (last && found && answer != 0xAA) Fail("a card found where none answered");
    if (last && !found && answer == 0xAA) Fail("a card that answered was not taken");
  }
  if (!found && probes.size() != order.size())
    Fail("without a card, not every candidate was probed");

  if (found) {
    for (size_t i = probes.back().start; i < log.size(); ++i) {
      if (log[i].port != kDelayPort && !IsCardPortOf(log[i].port, GusBase))
        Fail("touches another card after the find");
    }
    if (GusMemoryKb != 256 && GusMemoryKb != 512 && GusMemoryKb != 768 && GusMemoryKb != 1024) {
      Fail("a memory size the card cannot have");
    }
    if (GusActiveVoices != 16 || GusRateDivisor != 37) Fail("not reset with 16 voices");
    if (GusSelectedVoice != 255) Fail("the voice cache is not empty after the reset");
  } else {
    if (GusMemoryKb != 0 || GusActiveVoices != 0 || GusRateDivisor != 37 ||
        GusSelectedVoice != 255) {
      Fail("state changed without a card");
    }
  }
  return 0;
}
