// The emulated PC's events as a failed expectation prints them: as their
// lines in the trace ("wait 4000"), not as bytes.
#pragma once

#include <ostream>

#include "emulator/pc/pc_event.h"

namespace pc_event {

inline void PrintTo(const Clear& e, std::ostream* os) { *os << EventText(e); }
inline void PrintTo(const Line& e, std::ostream* os) { *os << EventText(e); }
inline void PrintTo(const Wait& e, std::ostream* os) { *os << EventText(e); }
inline void PrintTo(const TextMode& e, std::ostream* os) { *os << EventText(e); }
inline void PrintTo(const Exit& e, std::ostream* os) { *os << EventText(e); }
inline void PrintTo(const VideoMode& e, std::ostream* os) { *os << EventText(e); }

}  // namespace pc_event

inline void PrintTo(const Gf1UnknownAccess& e, std::ostream* os) { *os << EventText(e); }
