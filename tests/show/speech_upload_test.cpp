// The speech upload against the recording bus: every sample poked once, in
// ascending card addresses, sign-flipped, then voice 0 set up and started.
#include <fstream>
#include <iterator>

#include "machine/media.h"
#include "show/show.h"
#include "support/driver_fixture.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SpeechUpload : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // As GusDetect leaves it: 16 voices, nothing selected. The Voice
    // Control reads answer "stopped".
    bus_.Script(Port(0x105), {0x03, 0x03});
    PlaySpeech();
  }

  // The card address and byte of the poke that starts at log entry i, or
  // a failure if the five accesses there are not a poke.
  ::testing::AssertionResult PokeAt(size_t i, CardAddress* address, uint8_t* value) const {
    const auto& log = bus_.log();
    if (i + 5 > log.size()) return ::testing::AssertionFailure() << "log ends at " << i;
    const PortAccess& low = log[i + 1];
    const PortAccess& high = log[i + 3];
    const PortAccess& data = log[i + 4];
    if (log[i] != Out8(Port(0x103), 0x43) || low.op != PortAccess::Op::Out16 ||
        low.port != Port(0x104) || log[i + 2] != Out8(Port(0x103), 0x44) ||
        high.op != PortAccess::Op::Out8 || high.port != Port(0x105) ||
        data.op != PortAccess::Op::Out8 || data.port != Port(0x107)) {
      return ::testing::AssertionFailure() << "no poke at log entry " << i << ": " << log[i];
    }
    *address = static_cast<CardAddress>(high.value) << 16 | low.value;
    *value = static_cast<uint8_t>(data.value);
    return ::testing::AssertionSuccess();
  }
};

TEST_F(SpeechUpload, PokesEveryRecordingByteSignFlippedInAscendingAddresses) {
  const std::vector<uint8_t> recording = ReadFile(KV_ASSETS_DIR "/speech.u8");
  ASSERT_EQ(recording.size(), SpeechSize);
  ASSERT_GE(bus_.log().size(), 5 * recording.size());
  for (size_t k = 0; k < recording.size(); ++k) {
    CardAddress address;
    uint8_t value;
    ASSERT_TRUE(PokeAt(5 * k, &address, &value));
    ASSERT_EQ(address, k) << "poke " << k;
    ASSERT_EQ(value, recording[k] ^ 0x80) << "card address " << k;
  }
}

TEST_F(SpeechUpload, BlocksJoinWithoutGapOrOverlap) {
  const CardAddress joins[] = {64000, 128000, 192000};
  const FarBytes blocks[] = {SpeechChunk2(), SpeechChunk3(), SpeechChunk4()};
  for (int j = 0; j < 3; ++j) {
    CardAddress before, first;
    uint8_t ignored, value;
    ASSERT_TRUE(PokeAt(5 * (joins[j] - 1), &before, &ignored));
    ASSERT_TRUE(PokeAt(5 * joins[j], &first, &value));
    EXPECT_EQ(before + 1, first);
    EXPECT_EQ(first, joins[j]);
    EXPECT_EQ(value, FarByte(blocks[j], 0) ^ 0x80);
  }
}

TEST_F(SpeechUpload, ThenSetsUpVoiceZeroAndStartsItWithNothingPokedPastTheEnd) {
  const auto& log = bus_.log();
  const std::vector<PortAccess> setup(log.begin() + 5 * SpeechSize, log.end());
  EXPECT_EQ(setup, Concat({{Out8(Port(0x102), 0)},
                           Write16(0x0A, 0x0000),
                           Write16(0x0B, 0x0000),
                           Write16(0x02, 0x0000),
                           Write16(0x03, 0x0000),
                           Write16(0x04, 0x0716),
                           Write16(0x05, 0x3000),
                           Write16(0x09, 0xFFF0),
                           Read8(0x80, 0x03),
                           Write8(0x00, 0x03),     // mode 0: stop bits kept
                           Write16(0x01, 0x0252),  // 22,000 Hz / 37
                           Read8(0x80, 0x03),
                           Write8(0x00, 0x00)}));  // started
}

}  // namespace
