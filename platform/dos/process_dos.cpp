// The machine layer's process services: exit, the environment block found
// through the PSP and its memory control block, and the trace events
// (nothing here; the trace build has its own, trace/trace_dos.cpp).
#include "machine/machine.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/far_memory.h"

namespace {

const uint16_t PspEnvironmentOffset = 0x002C;
const uint16_t MaxBlockSize = 0xFFFF;

}  // namespace

void DosExit(uint8_t code) {
  asm volatile("movb $0x4C, %%ah\n\tint $0x21" : : "a"(code) : "memory");
  __builtin_unreachable();
}

// The block's size comes from the memory control block just below it; a
// missing block or an MCB that does not look like one gives size 0.
EnvironmentView ProcessEnvironment() {
  const uint16_t segment = FarRead16(kv_psp_segment, PspEnvironmentOffset);
  if (segment == 0) return EnvironmentView{FarBytes{0}, 0};
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  const uint8_t kind = FarRead8(mcb, 0);
  if (kind != 'M' && kind != 'Z') return EnvironmentView{FarBytes{segment}, 0};
  const uint32_t bytes = static_cast<uint32_t>(FarRead16(mcb, 3)) * 16;
  const uint16_t size = bytes > MaxBlockSize ? MaxBlockSize : static_cast<uint16_t>(bytes);
  return EnvironmentView{FarBytes{segment}, size};
}

#if !defined(KVILLERBO_TRACE)
void MachineTrace(MachineEvent, uint16_t, const uint8_t*, uint8_t) {}
#endif
