// The subject search pattern, shared by the headers screen and the group
// marking list: what one stores, the other repeats.
#pragma once

#include <string>
#include <string_view>

constexpr size_t searchPatternCapacity = 511;
extern std::string searchPattern;

// Reads a pattern after the prompt, cut at the capacity.
std::string readPattern(std::string_view prompt, size_t capacity);
// a-z to A-Z; other bytes (UTF-8 included) stay.
std::string upperCase(std::string_view text);
