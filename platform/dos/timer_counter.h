// The PC timer's counter 0, read for the wait's time-out: it counts down
// whether or not its interrupt (the BIOS tick) is serviced.
#pragma once

#include <stdint.h>

// The counter latched and read (port 0x43, then 0x40 twice). The BIOS runs
// it in mode 3: it falls by 2 every period of the 1,193,182 Hz clock, from
// 65,536 (read as 0) to 0, twice a tick.
uint16_t TimerCounter();
