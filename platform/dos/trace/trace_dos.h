// What the trace build adds to the DOS machine layer besides the port
// accesses (include/machine_access.h): the show's switch to graphics.
#pragma once

#include <stdint.h>

void TraceVideoMode(uint8_t mode);
