// What the start-up code and the vector routines share with C++.
#pragma once

#include <stdint.h>

extern "C" {
// The PSP segment, recorded by the start-up code.
extern uint16_t kv_psp_segment;
// Set by the Ctrl-Break handler, cleared by the program.
extern volatile uint8_t kv_break_pending;
// Take over / put back vectors 0x1B and 0x23 (vectors.S).
void kv_hook_vectors();
void kv_restore_vectors();
}
