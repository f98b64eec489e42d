/*
 * Settles the places of statements in flight, oldest first, and lets out the text that waited
 * behind them. Each settling ends in write_out, so between calls the queue is empty or starts with
 * a pending entry.
 */
#include "held_output.h"

#include <algorithm>

namespace respdb {

std::deque<HeldOutput::Entry>::iterator HeldOutput::oldest_place() {
  return std::find_if(held_.begin(), held_.end(), [](const Entry& entry) { return entry.kind == Kind::pending; });
}

void HeldOutput::release_place() {
  if (auto place = oldest_place(); place == held_.begin())
    held_.pop_front();
  else if (place != held_.end())
    *place = {Kind::console, {}};
  write_out();
}

void HeldOutput::fill_place(const std::string& report, bool last) {
  if (auto place = oldest_place(); place != held_.end()) {
    *place = {Kind::log, report};
    // insert invalidates place, so the position behind the report comes from its return value.
    // From pending, "a", pending, a report that is not last writes the report, then "a", and stops
    // at the second place.
    auto behind = held_.insert(place + 1, {Kind::console, report}) + 1;
    if (last) held_.erase(behind, held_.end());
  }
  write_out();
}

void HeldOutput::drop_places() {
  std::erase_if(held_, [](const Entry& entry) { return entry.kind == Kind::pending; });
  write_out();
}

void HeldOutput::write_out() {
  while (!held_.empty() && held_.front().kind != Kind::pending) {
    write(held_.front().kind, held_.front().text);
    held_.pop_front();
  }
}

}  // namespace respdb
