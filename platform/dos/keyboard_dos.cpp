// The machine layer's keyboard and Ctrl-Break: the BIOS keyboard buffer
// (interrupt 0x16) and the break flag kept by the handler in vectors.S.
// The console writes through the BIOS, so DOS never looks for a Ctrl-C:
// one typed during the show reaches the program as a keystroke, and is
// taken as a Ctrl-Break here.
#include "machine/machine.h"
#include "platform/dos/dos_process.h"

namespace {

const uint8_t CtrlCCharacter = 0x03;

// Takes every keystroke waiting in the BIOS keyboard buffer out of it;
// true if a Ctrl-C was among them.
bool TakeWaitingKeys() {
  bool ctrl_c = false;
  for (;;) {
    bool empty;
    asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=@ccz"(empty) : : "eax", "memory");
    if (empty) return ctrl_c;
    uint16_t key;
    asm volatile("movb $0x00, %%ah\n\tint $0x16" : "=a"(key) : : "memory", "cc");
    if ((key & 0xFF) == CtrlCCharacter) ctrl_c = true;
  }
}

}  // namespace

void BiosFlushKeyboard() { TakeWaitingKeys(); }

void HookCtrlBreak() { kv_hook_vectors(); }

// Keys typed during the show are thrown away as it looks for a break, so
// none is left for the program that runs after it.
bool CtrlBreakPending() {
  if (TakeWaitingKeys()) kv_break_pending = 1;
  return kv_break_pending != 0;
}

void ClearCtrlBreak() { kv_break_pending = 0; }

// At exit, the keys typed since the last look go too.
void RestoreVectors() {
  TakeWaitingKeys();
  kv_restore_vectors();
}
