// The show's four lines, in code page 437 (0x84 ä, 0x94 ö, 0x86 å). A hex
// escape is closed by the end of its literal so that no letter after it is
// read as a digit.
#pragma once

#include "env/counted_string.h"

inline constexpr CountedString NoCardMessage = MakeCounted(
    " Du l\x84"
    "r ju ska ha ett GUS om du ska k\x94"
    "ra de h\x84"
    "ra.. ");
inline constexpr CountedString WelcomeMessage = MakeCounted(
    " V\x84"
    "lkomna ska ni vara till Kvillerbo nummer 1! ");
inline constexpr CountedString IntroMessage = MakeCounted(
    " Idag ska vi tr\x84"
    "ffa en som \x84"
    "r ny i klassen. ");
inline constexpr CountedString GoodbyeMessage = MakeCounted(
    " Det var allt f\x94"
    "r idag. Vi ses snart igen kanske. Hejr\x86"
    "! ");
inline constexpr CountedString EmptyLine = MakeCounted("");
