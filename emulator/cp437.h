// Code page 437 to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 form of one code page 437 byte as the screen shows it.
std::string_view Cp437Glyph(uint8_t byte);
std::string Cp437ToUtf8(const uint8_t* text, size_t length);
