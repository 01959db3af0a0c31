// The machine layer's file output: one file created and written through
// DOS (int 0x21 functions 0x3C create, 0x40 write, 0x3E close).
#include "machine/machine.h"

bool DosWriteFile(const char* name, const uint8_t* data, uint16_t count) {
  uint16_t handle;
  bool failed;
  asm volatile("movb $0x3C, %%ah\n\tint $0x21"
               : "=a"(handle), "=@ccc"(failed)
               : "c"(0), "d"(name)
               : "memory");
  if (failed) return false;
  uint16_t written;
  asm volatile("movb $0x40, %%ah\n\tint $0x21"
               : "=a"(written), "=@ccc"(failed)
               : "b"(handle), "c"(count), "d"(data)
               : "memory");
  const bool short_write = failed || written != count;
  asm volatile("movb $0x3E, %%ah\n\tint $0x21" : "=@ccc"(failed) : "b"(handle) : "eax", "memory");
  return !short_write && !failed;
}
