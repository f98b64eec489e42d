// Starting respbuild: the first argument reaches it as one argument, exactly
// as typed, and no shell reads it; a signal that ends epochrun ends respbuild
// first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "generator.h"

namespace {

namespace fs = std::filesystem;

TEST(Generator, ArgumentsReachRespbuildAsTyped) {
  const fs::path directory = fs::temp_directory_path() / ("respdb-generator-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  {
    std::ofstream stand_in(directory / "respbuild");
    stand_in << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RESPBUILD_RECORD\"\n";
  }
  fs::permissions(directory / "respbuild", fs::perms::owner_all);
  const std::string path = directory.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  setenv("RESPBUILD_RECORD", (directory / "arguments").c_str(), 1);
  const fs::path before = fs::current_path();
  fs::current_path(directory);

  const std::string argument = "abc.xx:b z;touch ran $(touch ran2) `touch ran3` 'q' \"d\" * |";
  const auto failure = epochrun::run_generator(argument, "1995/01/01 00:00:00", std::nullopt);

  fs::current_path(before);
  EXPECT_FALSE(failure) << *failure;
  std::ifstream record(directory / "arguments");
  std::vector<std::string> received;
  for (std::string line; std::getline(record, line);) received.push_back(line);
  EXPECT_EQ(received, (std::vector<std::string>{"--", argument, "1995/01/01", "00:00:00"}));
  for (const char* name : {"ran", "ran2", "ran3"}) EXPECT_FALSE(fs::exists(directory / name)) << name;
  fs::remove_all(directory);
}

// A process that starts a respbuild that runs until it is ended, and is sent
// each ending signal while it waits for it: it must end respbuild, wait for
// it, and then end by that signal itself.
TEST(Generator, EndingSignalEndsRespbuildFirst) {
  const fs::path directory = fs::temp_directory_path() / ("respdb-generator-signal-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  {
    std::ofstream stand_in(directory / "respbuild");
    stand_in << "#!/bin/sh\necho $$ >\"$RESPBUILD_PID\".new && mv \"$RESPBUILD_PID\".new \"$RESPBUILD_PID\"\n"
                "exec sleep 300\n";
  }
  fs::permissions(directory / "respbuild", fs::perms::owner_all);
  const std::string path = directory.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  const fs::path pid_file = directory / "respbuild.pid";
  setenv("RESPBUILD_PID", pid_file.c_str(), 1);

  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fs::remove(pid_file);
    std::fflush(stdout);
    const pid_t walker = ::fork();
    ASSERT_GE(walker, 0);
    if (walker == 0) {
      epochrun::run_generator("abc.xx", "1995/01/01 00:00:00", std::nullopt);
      ::_exit(0);
    }
    for (int tries = 0; tries < 6000 && !fs::exists(pid_file); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pid_file));
    pid_t respbuild = 0;
    std::ifstream(pid_file) >> respbuild;
    ASSERT_GT(respbuild, 0);

    ::kill(walker, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(walker, &status, 0), walker);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    // respbuild was waited for: it is gone, not left running under init.
    const bool respbuild_gone = ::kill(respbuild, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(respbuild_gone);
    if (!respbuild_gone) ::kill(respbuild, SIGKILL);
  }
  fs::remove_all(directory);
}

}  // namespace
