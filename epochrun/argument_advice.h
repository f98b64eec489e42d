#pragma once
// What an operator who typed the arguments wrong is told on standard error,
// beside the usage text and the database's own reports that the run gives:
// which argument is wrong and the form it takes.

#include <string>
#include <vector>

namespace epochrun {

// For arguments of the wrong number: what is wrong, in a line.
std::string advice_on_argument_count(const std::vector<std::string>& arguments);

// For the five arguments of a range: the first date or time not of its form
// (YYYY/MM/DD, HH:MM:SS), in a line; empty when each has its form. The
// database judges whether a date of that form is a real one.
std::string advice_on_range(const std::vector<std::string>& arguments);

}  // namespace epochrun
