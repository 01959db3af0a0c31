// Card-memory byte write, defined in the header so that the speech upload,
// which makes one per byte, runs it in place: the full address into
// registers 0x43 and 0x44, then the byte to DRAM Data (base+0x107).
#pragma once

#include "gus/gus.h"
#include "machine/machine.h"

// Puts the whole card address into registers 0x43 (bits 0-15) and 0x44
// (bits 16-23).
inline void GusSetDramAddress(CardAddress address) {
  OutByte(GusPort(GusPortRegisterSelect), GusRegDramAddressLow);
  OutWord(GusPort(GusPortDataLow), static_cast<uint16_t>(address & 0xFFFF));
  OutByte(GusPort(GusPortRegisterSelect), GusRegDramAddressHigh);
  OutByte(GusPort(GusPortDataHigh), static_cast<uint8_t>((address >> 16) & 0xFF));
}

inline void GusPoke(CardAddress address, uint8_t value) {
  GusSetDramAddress(address);
  OutByte(GusPort(GusPortDramData), value);
}
