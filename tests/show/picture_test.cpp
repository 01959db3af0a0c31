// The picture on the mode 0x13 screen: the white ground, the placement and
// clipping of the rows, and a colour table that stays black until the
// drawing is complete.
#include <gmock/gmock.h>

#include "machine/media.h"
#include "show/show.h"
#include "show_fixture.h"
#include "support/forwarding_bus.h"

namespace {

// Counts the DAC writes as they pass to the PC's bus.
class DacWatch : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  int index_writes = 0;
  int data_writes = 0;

  void Out8(uint16_t port, uint8_t value) override {
    // A colour entry takes one index write to 0x3C8 and then three data writes to 0x3C9, so a full
    // table adds 768 to data_writes.
    if (port == 0x3C8) ++index_writes;
    if (port == 0x3C9) ++data_writes;
    ForwardingBus::Out8(port, value);
  }
};

// Notes, for each frame-buffer store, how far the DAC had been written.
class WatchedPc : public EmulatedPc {
 public:
  using EmulatedPc::EmulatedPc;
  // Must be set before the first store or fill, because both overrides read the counters through
  // it unchecked.
  DacWatch* dac = nullptr;
  struct Store {
    uint16_t offset;
    int dac_index_writes;
    int dac_data_writes;
  };
  std::vector<Store> pixel_stores;
  std::vector<Store> fills;
  bool table_black_at_fill = false;

  void FrameBufferWrite(uint16_t offset, uint8_t colour) override {
    pixel_stores.push_back({offset, dac->index_writes, dac->data_writes});
    EmulatedPc::FrameBufferWrite(offset, colour);
  }
  void FrameBufferFill(uint8_t colour) override {
    fills.push_back({0, dac->index_writes, dac->data_writes});
    // Sampled at the moment of the fill, since by the time a test body runs the picture's own
    // colours have replaced the black table.
    table_black_at_fill = TableBlack();
    EmulatedPc::FrameBufferFill(colour);
  }
  bool TableBlack() const {
    for (int i = 0; i < 256; ++i) {
      const auto& entry = vga().dac().entry(static_cast<uint8_t>(i));
      if (entry.red != 0 || entry.green != 0 || entry.blue != 0) return false;
    }
    return true;
  }
};

class Picture : public ::testing::Test {
 protected:
  // The watch is installed as the port bus in place of the PC's own, so DAC writes are counted on
  // their way through. ShowPicture runs here, and each test only examines what it left behind.
  void SetUp() override {
    watch_ = std::make_unique<DacWatch>(pc_.bus());
    pc_.dac = watch_.get();
    InstallPcServices(&pc_);
    InstallPortBus(watch_.get());
    BiosSetVideoMode(0x13);
    ShowPicture();
  }
  void TearDown() override {
    InstallPcServices(nullptr);
    InstallPortBus(nullptr);
  }
  uint8_t Screen(int offset) const { return pc_.vga().frame_buffer()[static_cast<size_t>(offset)]; }
  static uint8_t Source(int offset) {
    return FarByte(PictureData(), static_cast<uint16_t>(offset));
  }

  WatchedPc pc_;
  // Declared after pc_ so that it is destroyed first, as it forwards to that PC's bus.
  std::unique_ptr<DacWatch> watch_;
};

TEST_F(Picture, LiesAtColumn76Line24OnAWhiteGround) {
  struct Probe {
    int screen;
    int source;
  };
  // Screen offsets are line * 320 + column: 24 * 320 + 76 = 7756 and 199 * 320 + 217 = 63897.
  // Source pixels start at 778 in rows of 142, so the last one shown is 778 + 175 * 142 + 141 =
  // 25769. The probes are both ends of the first row, the start of the second and the end of the
  // last.
  for (const Probe p :
       {Probe{7756, 778}, Probe{7897, 919}, Probe{8076, 920}, Probe{63897, 25769}}) {
    EXPECT_EQ(Screen(p.screen), Source(p.source)) << "screen byte " << p.screen;
  }
  for (int offset = 0; offset < 320 * 24; ++offset)
    ASSERT_EQ(Screen(offset), 255) << "byte " << offset;
  for (int line = 24; line < 200; ++line) {
    for (int x = 0; x < 320; ++x) {
      if (x >= 76 && x <= 217) continue;
      ASSERT_EQ(Screen(line * 320 + x), 255) << "line " << line << " column " << x;
    }
  }
}

TEST_F(Picture, DrawsRows0To175OnlyAndNothingAboveLine24OrPastTheBuffer) {
  ASSERT_EQ(pc_.pixel_stores.size(), 176u * 142u);
  for (const auto& store : pc_.pixel_stores) {
    ASSERT_GE(store.offset, 7756);
    ASSERT_LT(store.offset, 64000);
  }
  EXPECT_EQ(pc_.pixel_stores.back().offset, 63897);
}

TEST_F(Picture, StaysBlackUntilTheDrawingIsCompleteThenGetsItsOwnTable) {
  ASSERT_EQ(pc_.fills.size(), 1u);
  EXPECT_EQ(pc_.fills[0].dac_data_writes, 768);
  EXPECT_TRUE(pc_.table_black_at_fill);
  for (const auto& store : pc_.pixel_stores) {
    ASSERT_EQ(store.dac_index_writes, 2) << "the index is set back to entry 0 before drawing";
    ASSERT_EQ(store.dac_data_writes, 768) << "no colour loaded while drawing";
  }
  // Two full tables of 768 writes: the black one before the fill and the picture's own after the
  // last pixel.
  EXPECT_EQ(watch_->data_writes, 1536);
  for (int i = 0; i < 256; ++i) {
    const auto& entry = pc_.vga().dac().entry(static_cast<uint8_t>(i));
    // The table starts at source byte 10 and entry 255 ends at 12 + 765 = 777, just before the
    // first pixel.
    EXPECT_EQ(entry.red, Source(10 + 3 * i));
    EXPECT_EQ(entry.green, Source(11 + 3 * i));
    EXPECT_EQ(entry.blue, Source(12 + 3 * i));
  }
}

}  // namespace
