// What the trace build adds to the DOS machine layer besides the port
// accesses (machine_inline.h): the show's switch to graphics.
#pragma once

#include <stdint.h>

void TraceVideoMode(uint8_t mode);
