#include "bind.h"

#include <cstdio>
#include <cstdlib>

namespace respdb::db {

std::optional<std::string> to_text(const Bind& bind) {
  struct Visitor {
    std::optional<std::string> operator()(std::string* v) const {
      if (v->empty()) return std::nullopt;
      return *v;
    }
    std::optional<std::string> operator()(std::int32_t* v) const { return std::to_string(*v); }
    std::optional<std::string> operator()(float* v) const {
      char text[32];
      // Nine significant digits bring any finite float back exactly, as 17 do for a double: 0.1f
      // becomes 0.100000001.
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(*v));
      return text;
    }
    std::optional<std::string> operator()(double* v) const {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", *v);
      return text;
    }
    std::optional<std::string> operator()(char* v) const {
      if (*v == '\0') return std::nullopt;
      return std::string(1, *v);
    }
  };
  return std::visit(Visitor{}, bind);
}

void assign(const Bind& bind, const std::optional<std::string>& text) {
  const char* s = text ? text->c_str() : "";
  struct Visitor {
    const char* s;
    void operator()(std::string* v) const { *v = s; }
    void operator()(std::int32_t* v) const { *v = static_cast<std::int32_t>(std::strtol(s, nullptr, 10)); }
    void operator()(float* v) const { *v = std::strtof(s, nullptr); }
    void operator()(double* v) const { *v = std::strtod(s, nullptr); }
    // Keeps just the first character; for NULL that is the terminator, so the char becomes '\0'.
    void operator()(char* v) const { *v = *s; }
  };
  std::visit(Visitor{s}, bind);
}

}  // namespace respdb::db
