// The port accesses and far reads of the machine layer on the emulated PC:
// calls into the installed port bus (machine_layer/emulated_machine.cpp), and a
// block is a plain pointer into the host's memory.
#pragma once

#include <stdint.h>

void OutByte(uint16_t port, uint8_t value);
void OutWord(uint16_t port, uint16_t value);
uint8_t InByte(uint16_t port);
uint16_t InWord(uint16_t port);

struct FarBytes {
  const uint8_t* data;
};
uint8_t FarByte(FarBytes block, uint16_t offset);
