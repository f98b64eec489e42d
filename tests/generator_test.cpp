// Starting respbuild: the first argument reaches it as one argument, exactly
// as typed, and no shell reads it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
  const auto failure = epochrun::run_generator(argument, "1995/01/01 00:00:00");

  fs::current_path(before);
  EXPECT_FALSE(failure) << *failure;
  std::ifstream record(directory / "arguments");
  std::vector<std::string> received;
  for (std::string line; std::getline(record, line);) received.push_back(line);
  EXPECT_EQ(received, (std::vector<std::string>{"--", argument, "1995/01/01", "00:00:00"}));
  for (const char* name : {"ran", "ran2", "ran3"}) EXPECT_FALSE(fs::exists(directory / name)) << name;
  fs::remove_all(directory);
}

}  // namespace
