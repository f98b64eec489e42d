#pragma once
// printf-style formatting into a string: echo lines and messages keep their
// formats exactly as the records give them.

#include <string>

namespace respdb {

std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace respdb
