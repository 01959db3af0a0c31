// The four memory functions gcc calls on its own (struct copies, clears
// and compares), over the program's one segment (ES == DS).
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb %%ds:(%%esi), %%es:(%%edi)"
               : "+D"(d), "+S"(source), "+c"(count)
               :
               : "memory");
  return destination;
}

// Copies backwards when the destination overlaps the source's end.
void* memmove(void* destination, const void* source, size_t count) {
  if (destination <= source || count == 0) return memcpy(destination, source, count);
  uint8_t* d = static_cast<uint8_t*>(destination) + count - 1;
  const uint8_t* s = static_cast<const uint8_t*>(source) + count - 1;
  asm volatile("std\n\trep movsb %%ds:(%%esi), %%es:(%%edi)\n\tcld"
               : "+D"(d), "+S"(s), "+c"(count)
               :
               : "memory");
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const uint8_t* a = static_cast<const uint8_t*>(left);
  const uint8_t* b = static_cast<const uint8_t*>(right);
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
