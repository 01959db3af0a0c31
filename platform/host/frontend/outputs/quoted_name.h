// Names and other text given by the user, made safe to print in a one-line
// message: text without control characters is left as it is; text with any
// is quoted as ls and the coreutils quote it for a shell ('a'$'\n''b'), so
// it can neither break the line nor forge another message. Text is read as
// UTF-8: the C0 and C1 controls, DEL and any byte that is not part of a
// valid character count as control characters.
#pragma once

#include <string>
#include <string_view>

std::string QuotedName(std::string_view text);
