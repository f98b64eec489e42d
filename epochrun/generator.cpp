#include "generator.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "text.h"

extern char** environ;

namespace epochrun {
namespace {

using Clock = std::chrono::steady_clock;

// The signals that end epochrun; while respbuild runs they are passed on to it.
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP};

// For the time of one respbuild run, the ending signals (those not ignored)
// and SIGCHLD are blocked and taken one by one with sigtimedwait, so that
// none is missed between starting respbuild and waiting for it. respbuild
// starts with the mask this process had before.
class SignalsTaken {
 public:
  SignalsTaken() {
    // Ignored, SIGCHLD would leave no exit status to wait for.
    ::signal(SIGCHLD, SIG_DFL);
    sigemptyset(&taken_);
    sigaddset(&taken_, SIGCHLD);
    for (int signal_number : ending_signals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        sigaddset(&taken_, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &taken_, &before_);
  }
  ~SignalsTaken() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsTaken(const SignalsTaken&) = delete;
  SignalsTaken& operator=(const SignalsTaken&) = delete;

  const sigset_t& before() const { return before_; }

  // The next signal taken, or 0 when `deadline` came first.
  int next(std::optional<Clock::time_point> deadline) const {
    siginfo_t info;
    if (!deadline) return ::sigwaitinfo(&taken_, &info) < 0 ? SIGCHLD : info.si_signo;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
    if (left.count() <= 0) return 0;
    const timespec wait{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
    const int taken = ::sigtimedwait(&taken_, &info, &wait);
    if (taken < 0) return errno == EAGAIN ? 0 : SIGCHLD;
    return taken;
  }

 private:
  sigset_t taken_, before_;
};

// Ends this process by `signal_number`, as the signal would have, once what
// it printed is out.
[[noreturn]] void end_by(int signal_number) {
  std::fflush(stdout);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal_number);
}

}  // namespace

std::optional<std::string> run_generator(const std::string& station_argument, const std::string& ondate,
                                         std::optional<long> longest_seconds) {
  const auto blank = ondate.find(' ');
  std::string date = ondate.substr(0, blank);
  std::string time = blank == std::string::npos ? "" : ondate.substr(blank + 1);
  std::string program = "respbuild";
  // "--" ends respbuild's options, so that a station code that starts with
  // '-' is not taken for one.
  std::string options_end = "--";
  std::string argument = station_argument;
  char* const argv[] = {program.data(), options_end.data(), argument.data(), date.data(), time.data(), nullptr};
  // The report repeats the arguments, so that the operator can run it again by hand.
  auto failure = [&](const std::string& what) {
    return respdb::text_of("\n Error: respbuild -- %s %s %s %s.\n", argument.c_str(), date.c_str(), time.c_str(),
                           what.c_str());
  };

  // respbuild writes to the same console: what came before must be out first.
  std::fflush(stdout);
  const SignalsTaken signals;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &signals.before());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  // Started directly, never through a shell, so the argument reaches it as
  // typed whatever characters it holds.
  pid_t child = 0;
  const int started = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return failure(std::string("could not be started: ") + std::strerror(started));

  std::optional<Clock::time_point> deadline;
  if (longest_seconds) deadline = Clock::now() + std::chrono::seconds(*longest_seconds);
  int ended_by = 0;
  bool too_long = false;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return failure(std::string("could not be waited for: ") + std::strerror(errno));
    // Once respbuild has been told to end, only its end is waited for.
    const int taken = signals.next(ended_by || too_long ? std::nullopt : deadline);
    if (taken == 0) {
      too_long = true;
      ::kill(child, SIGTERM);
    } else if (taken != SIGCHLD && !ended_by) {
      ended_by = taken;
      ::kill(child, taken);
    }
  }
  if (ended_by) end_by(ended_by);
  if (too_long) return failure(respdb::text_of("ran longer than %ld s and was ended", *longest_seconds));
  if (WIFSIGNALED(status)) return failure(respdb::text_of("was ended by signal %d", WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return failure(respdb::text_of("ended with exit status %d", WEXITSTATUS(status)));
  return std::nullopt;
}

}  // namespace epochrun
