// The picture on the 320x200 screen: drawn while the colour table is black,
// made visible at once by loading its own table last.
#include "machine/machine.h"
#include "machine/media.h"
#include "show/show.h"

namespace {

const uint16_t DacIndexPort = 0x3C8;
const uint16_t DacDataPort = 0x3C9;
const uint16_t DacBytes = 768;  // 256 entries of red, green, blue

const uint16_t PictureTableOffset = 10;
const uint16_t PicturePixelOffset = 778;
const uint16_t PictureWidth = 142;
const uint16_t PictureRowsWalked = 193;
const uint16_t ScreenWidth = 320;
const uint16_t LastScreenLine = 199;
const uint16_t PictureColumn = 76;
const uint16_t PictureLine = 24;
const uint8_t GroundColour = 255;

}  // namespace

void ShowPicture() {
  OutByte(DacIndexPort, 0);
  for (uint16_t i = 0; i < DacBytes; ++i) OutByte(DacDataPort, 0);

  VgaFrameBufferFill(GroundColour);
  OutByte(DacIndexPort, 0);

  const FarBytes picture = PictureData();
  uint16_t source = PicturePixelOffset;
  for (uint16_t y = 0; y < PictureRowsWalked && PictureLine + y <= LastScreenLine; ++y) {
    const uint16_t line = static_cast<uint16_t>(ScreenWidth * (PictureLine + y) + PictureColumn);
    for (uint16_t x = 0; x < PictureWidth; ++x) {
      VgaFrameBufferWrite(static_cast<uint16_t>(line + x), FarByte(picture, source++));
    }
  }

  for (uint16_t i = 0; i < DacBytes; ++i) {
    OutByte(DacDataPort, FarByte(picture, static_cast<uint16_t>(PictureTableOffset + i)));
  }
}
