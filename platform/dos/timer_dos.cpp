// The machine layer's time sources on DOS: the BIOS tick count and the
// timer's counter 0. The wait that uses them is busy_wait.cpp.
#include "machine/machine.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/timer_counter.h"

namespace {

const uint16_t BiosDataSegment = 0x0040;
const uint16_t TickCountOffset = 0x006C;

}  // namespace

uint32_t BiosTickCount() { return FarRead32(BiosDataSegment, TickCountOffset); }

// With interrupts held off, so nothing comes between the latch and the two
// reads of its bytes; the flags (IF among them) are put back as they were.
uint16_t TimerCounter() {
  uint8_t low;
  uint8_t high;
  asm volatile(
      "pushfl\n\t"
      "cli\n\t"
      "movb $0, %%al\n\t"
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %0\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %1\n\t"
      "popfl"
      : "=&q"(low), "=&q"(high)
      :
      : "eax", "cc");
  return static_cast<uint16_t>(high << 8 | low);
}
