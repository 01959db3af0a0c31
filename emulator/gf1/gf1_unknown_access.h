// An access the card model has nothing behind, as the card reports it to
// its listener (Gf1Card::SetUnknownListener): which kind, the register or
// port, and whether it was a write or a read.
#pragma once

#include <cstdint>

struct Gf1UnknownAccess {
  enum class Kind : uint8_t {
    kUnknownRegister,     // a number that is no register of the card for this access
    kUnmodelledRegister,  // a register the card has and the model drops
    kUndecodedPort,       // a port of the card's ranges it does not decode
  };
  Kind kind;
  uint16_t number;  // the register (0x00..0xFF), or the port
  bool written;     // a write; else a read
  bool operator==(const Gf1UnknownAccess&) const = default;
};
