#pragma once
// A host variable bound to a statement by position (:b0, :b1 … in text order,
// INTO targets included). The statement text decides whether a bind is read
// (input) or written (output); the bind only says where the value lives.

#include <cstdint>
#include <string>
#include <variant>

namespace respdb::db {

using Bind = std::variant<std::string*, std::int32_t*, float*, double*, char*>;

// Call sites bind their record fields directly: bind(field).
inline Bind bind(std::string& v) { return &v; }
inline Bind bind(std::int32_t& v) { return &v; }
inline Bind bind(float& v) { return &v; }
inline Bind bind(double& v) { return &v; }
inline Bind bind(char& v) { return &v; }

}  // namespace respdb::db

#include <optional>

namespace respdb::db {

// An input's value as text; nullopt is NULL (an empty text bind is NULL).
// Floats keep every digit of their 32-bit value.
std::optional<std::string> to_text(const Bind& bind);

// Stores a value that came back as text (nullopt for NULL: empty text, zero)
// into an output.
void assign(const Bind& bind, const std::optional<std::string>& text);

}  // namespace respdb::db
