/*
 * Starts a program in a directory and environment of its own, waits for it and measures wall time,
 * CPU time and peak memory. Once start_launcher has run, run_program sends each request as a
 * length and NUL-separated words down one pipe, and the forked launcher decodes it, spawns the
 * program and sends the ChildRun back down another. Before that, run_program forks straight from
 * the harness. The two descriptors to_launcher and from_launcher are the state shared between
 * these calls. run_checked turns any status but 0 into an exception, and the remaining functions
 * read command lines and build environments for the programs.
 */
#include "child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

struct Request {
  std::string program, directory;
  std::vector<std::string> arguments;
  Environment environment;
};

ChildRun spawn(const Request& r) {
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // A run that could not be forked or waited for comes back with its defaults, so its status is
  // -1.
  if (pid < 0) return run;
  if (pid == 0) {
    // Set after the fork, so the caller's own environment stays as it was; the 1 lets these values
    // replace inherited ones.
    for (const auto& [name, value] : r.environment) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    // Status 126 means the set-up failed and 127 below that execv did. _exit leaves out the exit
    // handlers and stdio buffers copied from the parent.
    if (chdir(r.directory.c_str()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
    // The pointers refer to strings in r, which outlives them here. One argument x gives program,
    // x and the null pointer execv needs at the end.
    std::vector<char*> argv{const_cast<char*>(r.program.c_str())};
    for (const std::string& a : r.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(r.program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 also hands over the resource usage of the child it reaps, which waitpid would not.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A program killed by a signal has no exit status and reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak_rss_kib = usage.ru_maxrss;
  return run;
}

// ---- the launcher: requests in, results out, over two pipes ----------------

bool write_all(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  // A pipe may take less than was asked: if 4 of 10 bytes go out, the pointer moves on by 4 and
  // the loop sends the other 6.
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    // Zero means the other end is closed; that counts as failure even when part of the data has
    // arrived.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Words separated by NUL: program, directory, the number of arguments and
// the arguments, then name and value in turn.
std::string encode(const Request& r) {
  // The NULs are added as characters, since a literal "\0" would append nothing. Program /p in /d
  // with argument x gives the words /p, /d, 1, x.
  std::string text = r.program + '\0' + r.directory + '\0' + std::to_string(r.arguments.size()) + '\0';
  for (const std::string& a : r.arguments) text += a + '\0';
  for (const auto& [name, value] : r.environment) text += name + '\0' + value + '\0';
  return text;
}

Request decode(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    // Relies on encode ending every word with a NUL. Two NULs in a row yield an empty word, so
    // empty arguments and values survive.
    const std::size_t end = text.find('\0', at);
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  Request r{words.at(0), words.at(1), {}, {}};
  const std::size_t arguments = std::stoul(words.at(2));
  for (std::size_t i = 0; i < arguments; ++i) r.arguments.push_back(words.at(3 + i));
  // With 2 arguments the name and value pairs begin at word 5.
  for (std::size_t i = 3 + arguments; i + 1 < words.size(); i += 2) r.environment.emplace_back(words[i], words[i + 1]);
  return r;
}

[[noreturn]] void serve(int requests, int results) {
  for (;;) {
    std::uint32_t size = 0;
    // When the harness ends, its end of the pipe closes and this read fails, which is how the
    // launcher stops.
    if (!read_all(requests, &size, sizeof size)) _exit(0);
    std::string text(size, '\0');
    if (!read_all(requests, text.data(), size)) _exit(1);
    const ChildRun run = spawn(decode(text));
    // The struct crosses as raw bytes, so ChildRun must stay trivially copyable, without strings
    // or pointers.
    if (!write_all(results, &run, sizeof run)) _exit(1);
  }
}

int to_launcher = -1, from_launcher = -1;

}  // namespace

void start_launcher() {
  int requests[2], results[2];
  if (pipe(requests) != 0 || pipe(results) != 0) throw std::runtime_error("cannot make the launcher's pipes");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start the launcher");
  if (pid == 0) {
    // If the launcher kept this write end, it would hold its own request pipe open and never see
    // the end of it.
    close(requests[1]);
    close(results[0]);
    serve(requests[0], results[1]);
  }
  close(requests[0]);
  close(results[1]);
  to_launcher = requests[1];
  from_launcher = results[0];
}

ChildRun run_program(const std::filesystem::path& program, const std::filesystem::path& directory,
                     const Environment& environment, const std::vector<std::string>& arguments) {
  const Request request{program.string(), directory.string(), arguments, environment};
  if (to_launcher < 0) return spawn(request);
  const std::string text = encode(request);
  const auto size = static_cast<std::uint32_t>(text.size());
  // Answers are matched to requests by order alone, so two calls must not overlap.
  ChildRun run;
  if (!write_all(to_launcher, &size, sizeof size) || !write_all(to_launcher, text.data(), text.size()) ||
      !read_all(from_launcher, &run, sizeof run))
    throw std::runtime_error("the launcher is gone");
  return run;
}

namespace {

// The first report in Error.log: its heading line and the message after it.
std::string first_logged_error(const std::filesystem::path& dir) {
  std::ifstream log(dir / "Error.log");
  std::string line, report;
  for (int lines = 0; lines < 2 && std::getline(log, line);) {
    // Blank lines do not count towards the two; a log that is absent or blank gives the fallback
    // text.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    report += (report.empty() ? "" : " ") + line;
    ++lines;
  }
  return report.empty() ? "no message in Error.log" : report.substr(0, 200);
}

}  // namespace

ChildRun run_checked(const std::filesystem::path& program, const std::filesystem::path& directory,
                     const Environment& environment, const std::vector<std::string>& arguments) {
  const ChildRun run = run_program(program, directory, environment, arguments);
  if (run.status == 0) return run;
  std::string command = program.filename().string();
  for (const std::string& word : arguments) command += " " + word;
  throw std::runtime_error(command + " exited with status " + std::to_string(run.status) + " in " +
                           directory.string() + ": " + first_logged_error(directory));
}

void read_options(int argc, char** argv, const OptionsWithValue& options, const Flags& flags, void (*usage)()) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (const auto flag = flags.find(word); flag != flags.end()) {
      flag->second();
    } else if (const auto option = options.find(word); option != options.end() && i + 1 < argc) {
      // The next word is taken as it stands, even if it looks like an option: --work --keep sets
      // the value --keep.
      option->second(argv[++i]);
    } else {
      usage();
      std::abort();  // usage() exits; this keeps a careless one from reading past argv
    }
  }
}

// atoi gives 0 for a word that is no number, so abc, 0 and -3 all become 1.
int rounds(const std::string& word) { return std::max(1, std::atoi(word.c_str())); }

// A loader's coefficient files, if it reads any, lie in its scratch directory.
Environment sqlite_environment(const std::filesystem::path& database) {
  // Made absolute because spawn changes directory before the program opens the database.
  return {{"RESPDB_CONNECT", "sqlite:" + std::filesystem::absolute(database).string()},
          {"RESPDB_CONFIG", "/dev/null"},
          {"RESPDB_COEFF_DIR", "coeff"}};
}

std::optional<PostgresTarget> postgres_target() {
  const char* alias = std::getenv("RESPDB_BENCH_PG_CONNECT");
  if (!alias || !*alias) return std::nullopt;
  const char* user = std::getenv("RESPDB_USER");
  const char* password = std::getenv("RESPDB_BENCH_PG_PASSWORD");
  return PostgresTarget{alias, user && *user ? user : "vadrodba", password ? password : ""};
}

Environment postgres_environment(const PostgresTarget& target) {
  return postgres_environment(target.alias, target.user, target.password);
}

Environment postgres_environment(const std::string& alias, const std::string& user, const std::string& password) {
  return {{"RESPDB_CONNECT", alias},
          {"RESPDB_USER", user},
          {"RESPDB_PASSWORD", password},
          {"RESPDB_CONFIG", "/dev/null"},
          {"RESPDB_COEFF_DIR", "coeff"}};
}

}  // namespace bench
