// The machine layer's operations that DOS compiles in place: the port
// accesses (one in or out instruction each, no call) and the far byte read
// from a block's segment. The trace build also records every port access
// (trace/trace_dos.cpp).
#pragma once

#include <stdint.h>

#include "platform/dos/far_memory.h"

#if defined(KVILLERBO_TRACE)
enum class TracedAccess : uint8_t { Out8, Out16, In8, In16 };
void TracePort(TracedAccess access, uint16_t port, uint16_t value);
#define KV_TRACE_PORT(access, port, value) TracePort(TracedAccess::access, port, value)
#else
#define KV_TRACE_PORT(access, port, value) static_cast<void>(0)
#endif

// The asm is volatile, so the accesses stay in call order among themselves
// and with every other volatile asm (far memory, BIOS calls); they touch no
// memory, so the compiler may keep values such as GusBase in registers.
inline void OutByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
  KV_TRACE_PORT(Out8, port, value);
}

inline void OutWord(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
  KV_TRACE_PORT(Out16, port, value);
}

inline uint8_t InByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  KV_TRACE_PORT(In8, port, value);
  return value;
}

inline uint16_t InWord(uint16_t port) {
  uint16_t value;
  asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
  KV_TRACE_PORT(In16, port, value);
  return value;
}

#undef KV_TRACE_PORT

// A block starts at offset 0 of its segment.
struct FarBytes {
  uint16_t segment;
};

// The blocks are constants, so this read needs no ordering against memory
// writes (FarRead8's clobber would make the upload reload GusBase per byte).
inline uint8_t FarByte(FarBytes block, uint16_t offset) {
  uint8_t value;
  asm("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
      : "=q"(value)
      : "r"(block.segment), "r"(static_cast<uint32_t>(offset)));
  return value;
}
