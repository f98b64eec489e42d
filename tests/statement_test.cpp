#include "db/statement.h"

#include <gtest/gtest.h>

namespace {
TEST(Statement, placeholder) { SUCCEED(); }
}
