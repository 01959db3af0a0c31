// The machine layer's keyboard and Ctrl-Break: the BIOS keyboard buffer
// (interrupt 0x16) and the break flag kept by the handler in vectors.S.
#include "machine/machine.h"
#include "platform/dos/dos_process.h"

void BiosFlushKeyboard() {
  for (;;) {
    bool empty;
    asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=@ccz"(empty) : : "eax", "memory");
    if (empty) return;
    asm volatile("movb $0x00, %%ah\n\tint $0x16" : : : "eax", "memory", "cc");
  }
}

void HookCtrlBreak() { kv_hook_vectors(); }

bool CtrlBreakPending() { return kv_break_pending != 0; }

void ClearCtrlBreak() { kv_break_pending = 0; }

void RestoreVectors() { kv_restore_vectors(); }
