#include "generator.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text.h"

extern char** environ;

namespace epochrun {

std::optional<std::string> run_generator(const std::string& station_argument, const std::string& ondate) {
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
  // Started directly, never through a shell, so the argument reaches it as
  // typed whatever characters it holds.
  pid_t child = 0;
  const int started = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (started != 0) return failure(std::string("could not be started: ") + std::strerror(started));
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return failure(std::string("could not be waited for: ") + std::strerror(errno));
  }
  if (WIFSIGNALED(status)) return failure(respdb::text_of("was ended by signal %d", WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return failure(respdb::text_of("ended with exit status %d", WEXITSTATUS(status)));
  return std::nullopt;
}

}  // namespace epochrun
