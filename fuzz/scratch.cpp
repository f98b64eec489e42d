#include "scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "session.h"
#include "schema.h"
#include "table_file.h"

namespace fuzz {

namespace db = respdb::db;

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

namespace {

// Creates the database with the schema, as respdb-init does.
void create_database(const std::string& connect) {
  db::Outcome failure;
  auto session = db::connect({connect, "", "", false, true}, failure);
  if (!session) fail("cannot create the scratch database: " + failure.message);
  for (std::string_view script : {respdb::schema::sqlite, respdb::schema::formats}) {
    db::Outcome outcome = session->run_script(script);
    if (outcome.failed()) fail("cannot create the schema: " + outcome.message);
  }
  db::Outcome committed = session->execute("COMMIT WORK RELEASE", {});
  if (committed.failed()) fail("cannot create the schema: " + committed.message);
}

// Shared memory where the system has it: the database and the table files
// are then never written to a disk.
std::filesystem::path scratch_parent() {
  const std::filesystem::path memory = "/dev/shm";
  if (access(memory.c_str(), W_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

struct Scratch {
  std::string dir;

  Scratch() {
    std::string pattern = scratch_parent() / "respdb-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory");
    dir = pattern;
    const std::string connect = "sqlite:" + dir + "/respdb.db";
    create_database(connect);
    // The programs' settings come from here only: never from a configuration
    // file of the user who runs the fuzzer.
    setenv("RESPDB_CONNECT", connect.c_str(), 1);
    setenv("RESPDB_CONFIG", "/dev/null", 1);
    unsetenv("RESPDB_USER");
    unsetenv("RESPDB_PASSWORD");
    unsetenv("RESPDB_COEFF_DIR");
    // Echo lines at a few thousand runs a second would drown the fuzzer's own
    // report; RESPDB_FUZZ_ECHO=1 keeps them when reproducing an input.
    const char* echo = std::getenv("RESPDB_FUZZ_ECHO");
    if (!echo || std::string(echo) != "1") {
      std::fflush(stdout);
      const int null = open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, STDOUT_FILENO) < 0) fail("cannot discard the console output");
      close(null);
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// The current directory of the process, given back however the program ends
// (a crash leaves it in the scratch directory, where nothing looks for it).
class InScratch {
 public:
  InScratch() : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (previous_ < 0 || chdir(scratch_dir().c_str()) != 0) fail("cannot enter the scratch directory");
  }
  ~InScratch() {
    if (fchdir(previous_) != 0) fail("cannot leave the scratch directory");
    close(previous_);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int previous_;
};

}  // namespace

const std::string& scratch_dir() { return scratch().dir; }

void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fail("cannot write " + path);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("cannot write " + path);
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

void check_printable(const std::string& text, const std::string& what) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\n\t", start), text.size());
    const std::string_view piece(text.data() + start, end - start);
    if (respdb::quoted(piece) != "\"" + std::string(piece) + "\"")
      fail(what + " holds bytes that are not printable UTF-8: " + respdb::quoted(piece));
    start = end + 1;
  }
}

void copy_file(const std::string& path, const std::string& name) {
  std::error_code error;
  std::filesystem::copy_file(path, scratch_dir() + "/" + name, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) fail("cannot copy " + path + ": " + error.message());
}

int run_program(Main main, const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  InScratch in_scratch;
  const int status = main(static_cast<int>(words.size()), argv.data());
  std::fflush(stdout);
  return status;
}

void run_loader(Main main, const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"--dry-run"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const int status = run_program(main, name, words);
  if (status != 0 && status != 1 && status != 3) fail(name + " ended with status " + std::to_string(status));
}

}  // namespace fuzz
