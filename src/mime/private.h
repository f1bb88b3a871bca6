// What the mime files share.
#pragma once

#include <string>
#include <string_view>

std::string decodeBase64(std::string_view text);
// In headers an underscore stands for a blank.
std::string decodeQuotedPrintable(std::string_view text, bool inHeader);
// The same, appended to `out`.
void appendBase64(std::string_view text, std::string& out);
void appendQuotedPrintable(std::string_view text, bool inHeader, std::string& out);
