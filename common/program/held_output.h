#pragma once
// The ordered output of a run: console and log text in the order the run
// produced it. A statement still in flight holds a place; what follows it is
// held until the statement completes and its report, if any, fills the place,
// so the output reads as if every statement had finished at once.

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace respdb {

class HeldOutput {
 public:
  // Where text goes once nothing ahead of it is in flight. An empty sink
  // drops its text (a run whose log is closed, a program without one).
  using Sink = std::function<void(std::string_view)>;

  HeldOutput(Sink console, Sink log) : console_(std::move(console)), log_(std::move(log)) {}

  void console(std::string_view text) { add(Kind::console, text); }
  void log(std::string_view text) { add(Kind::log, text); }

  // The place of a statement in flight.
  void hold_place() { held_.push_back({Kind::pending, {}}); }
  // The oldest statement in flight completed without a report.
  void release_place();
  // The oldest statement in flight failed: `report` goes to the log and the
  // console at its place. When `last`, the run ends there, and what was held
  // behind it is dropped: it belongs to statements that never ran.
  void fill_place(const std::string& report, bool last);
  // Statements that will never complete have no report to wait for.
  void drop_places();

  // Later log text is dropped.
  void close_log() { log_ = nullptr; }

 private:
  enum class Kind { console, log, pending };
  struct Entry {
    Kind kind;
    std::string text;
  };

  // With nothing in flight ahead of it (always so on a backend that completes
  // each statement as it is sent), text goes straight to its sink, uncopied.
  void add(Kind kind, std::string_view text) {
    if (held_.empty()) return write(kind, text);
    held_.push_back({kind, std::string(text)});
    write_out();
  }
  void write(Kind kind, std::string_view text) const {
    const Sink& sink = kind == Kind::console ? console_ : log_;
    if (sink) sink(text);
  }
  std::deque<Entry>::iterator oldest_place();
  void write_out();

  Sink console_;
  Sink log_;
  std::deque<Entry> held_;
};

}  // namespace respdb
