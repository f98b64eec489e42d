#pragma once
// Text as the programs make it: printf-style formatting into a string (echo
// lines and messages keep their formats exactly as the records give them),
// and codes in upper case.

#include <string>
#include <string_view>

namespace respdb {

std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with its ASCII letters in upper case, as codes are stored and
// compared; other bytes as they are.
std::string upper_case(std::string_view text);

}  // namespace respdb
