// Environment lookup: one variable's value from the DOS environment block.
#pragma once

#include <stdint.h>

#include "env/counted_string.h"

// The value of the named variable, or the empty string when it is absent.
// The name is folded to capitals (a to z only) and cut to 31 characters;
// stored names are compared exactly; the first match wins; the value is cut
// to 255 characters.
CountedString GetEnvValue(const CountedString& name);

// The block searched is the machine layer's ProcessEnvironment(): entries
// NAME=VALUE, each ended by a NUL, the block ended by an empty entry. Bytes
// at and past the block's size read as NUL, so no lookup reads outside it.
