// respserve: the network's inventory for every client, over the FDSN station
// web service (fdsnws-station 1), or one query's answer on the command line.
// It only reads the database, each answer from one snapshot of it.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "http.h"
#include "output.h"
#include "program.h"
#include "request.h"
#include "service.h"
#include "settings.h"
#include "view.h"

namespace {

using namespace respserve;

const char* const usage_text =
    "usage: respserve --query 'net=XN&sta=VLT1&level=response' [--output FILE]\n"
    "       respserve --export DIR\n"
    "       respserve [--listen ADDR:PORT] [--access-log FILE] [--threads N] [--connections N]\n"
    "                 [--client-timeout SECONDS] [--time-limit SECONDS]\n";

// The three %s take the version, the usage text and the help on settings, in that order.
void print_help() {
  std::printf(
      "respserve %s — the FDSN station web service over the respdb database\n\n%s\n"
      "  --query QUERY          answer one query (the parameters of /fdsnws/station/1/query)\n"
      "                         on standard output, or into FILE with --output\n"
      "  --output FILE, -o FILE the answer into FILE, written whole or not at all\n"
      "  --export DIR           write the web view (/respdb/) into DIR as files that open\n"
      "                         from the file system or from any web server\n"
      "  --listen ADDR:PORT     serve HTTP there (default 127.0.0.1:8080; port 0: any free port)\n"
      "  --access-log FILE      one line per request into FILE (default: standard error)\n"
      "  --threads N            threads answering connections (default 4)\n"
      "  --connections N        connections served at once (default 64)\n"
      "  --client-timeout S     seconds a client may stay idle, sending or reading (default 30)\n"
      "  --time-limit S         seconds an answer may take; later its request gets 503 (default 300)\n"
      "  --help                 print this text\n"
      "  --version              print the version\n\n"
      "%s\n"
      "Exit status: 0 answered (or served until SIGTERM/SIGINT); 1 failed; 2 wrong\n"
      "arguments or a bad query; 3 nothing matches the query.\n",
      RESPDB_VERSION, usage_text, respdb::settings_help);
}

// With help, version, query and export_dir all unset, main starts the server.
struct Arguments {
  bool help = false, version = false;
  std::optional<std::string> query, output, export_dir;
  ServerOptions server;
};

// Accepts numbers above 0 and up to 1000000, which also keeps the casts to unsigned in range. The
// whole text must be a number: for "12x" strtod stops at the x and the value is refused. Writing
// the test as !(value > 0) turns away NaN too.
std::optional<double> positive(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value > 0) || value > 1e6) return std::nullopt;
  return value;
}

// Returns what is wrong with the words, or nothing when they are good. Apart from help and
// version, an option takes the word after it as its value.
std::optional<std::string> parse_arguments(const std::vector<std::string>& words, Arguments& a) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const respdb::CommonOption common = respdb::common_option(word);
    if (common == respdb::CommonOption::help) {
      a.help = true;
      continue;
    }
    if (common == respdb::CommonOption::version) {
      a.version = true;
      continue;
    }
    // The name has not been looked at yet, so this one message serves both an unknown last word
    // and a known option lacking its value.
    if (i + 1 >= words.size()) return "unknown or incomplete option \"" + word + "\"";
    // Moving i here consumes the value, so a value that begins with a dash is not read as an
    // option.
    const std::string& value = words[++i];
    if (word == "--query") {
      a.query = value;
    } else if (word == "--output" || word == "-o") {
      a.output = value;
    } else if (word == "--export") {
      a.export_dir = value;
    } else if (word == "--listen") {
      if (!parse_listen_address(value, a.server)) return "--listen takes ADDR:PORT, found \"" + value + "\"";
    } else if (word == "--access-log") {
      a.server.access_log = value;
    } else if (word == "--threads" || word == "--connections" || word == "--client-timeout" ||
               word == "--time-limit") {
      const auto n = positive(value);
      if (!n) return word + " takes a number above 0, found \"" + value + "\"";
      if (word == "--threads") a.server.threads = static_cast<unsigned>(*n);
      if (word == "--connections") a.server.connections = static_cast<unsigned>(*n);
      if (word == "--client-timeout") a.server.client_timeout = static_cast<unsigned>(*n);
      if (word == "--time-limit") a.server.time_limit_seconds = *n;
    } else {
      return "unknown option \"" + word + "\"";
    }
  }
  // Combinations are checked after the loop so that the options may come in any order.
  if (a.output && !a.query) return std::string("--output goes with --query");
  if (a.export_dir && a.query) return std::string("--export and --query do not go together");
  return std::nullopt;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "respserve: %s\n", message.c_str());
  return respdb::exit_nothing_committed;
}

// One query's answer on the command line: standard output as it is made, or
// a file that appears only once the answer is whole.
int answer_query(const respdb::Settings& settings, const std::string& query, const std::optional<std::string>& output) {
  Parameters parameters;
  Request request;
  // The request is read only from a string that decoded well; the first problem found is the one
  // reported, in the same error body that carries status 400, but on standard error.
  std::optional<std::string> wrong = decode_query_string(query, parameters);
  if (!wrong) wrong = read_parameters(parameters, request);
  if (wrong) {
    std::fputs(error_body(400, *wrong, "query?" + query, now_utc_fine()).c_str(), stderr);
    return respdb::exit_usage;
  }
  std::optional<respbuild::DocumentFile> file;
  // Without --output, or with "-" as its name, no file is made and the chunks go to standard
  // output.
  if (output && *output != "-") file.emplace(*output);
  // answer() hands the status to the first callback and the content to the second; what it returns
  // is a problem that cut the answer short. The checks below need all of that, so they come after
  // the call.
  Head head;
  const auto ended = answer(
      settings, request, [&](const Head& h) { head = h; },
      [&](std::string_view chunk) {
        if (file) file->write(chunk);
        else std::fwrite(chunk.data(), 1, chunk.size(), stdout);
      });
  // The nodata parameter chooses between 204 and 404, and both end here with the same exit status.
  if (head.status == 204 || head.status == 404) {
    std::fprintf(stderr, "respserve: no data matches the query\n");
    return respdb::exit_no_data;
  }
  if (head.status != 200) return fail(head.detail);
  // Returning before finish() keeps a partial answer from appearing under the file's name.
  if (ended) return fail(*ended + "; the answer is not whole");
  if (file) {
    // Standard output is buffered, so a failure to write the last part may show only at the flush.
    if (auto problem = file->finish()) return fail(*problem);
  } else if (std::fflush(stdout) != 0) {
    return fail("cannot write the answer to standard output");
  }
  return respdb::exit_clean;
}

}  // namespace

int main(int argc, char** argv) {
  respdb::fail_writes_past_size_limit();
  Arguments arguments;
  // argv + 1 leaves out the program's name.
  if (auto wrong = parse_arguments(std::vector<std::string>(argv + 1, argv + argc), arguments)) {
    std::fprintf(stderr, "respserve: %s\n%s", wrong->c_str(), usage_text);
    return respdb::exit_usage;
  }
  // Help and version are answered before the settings are loaded, so they work without any
  // connection being set up.
  if (arguments.help) {
    print_help();
    return respdb::exit_clean;
  }
  if (arguments.version) {
    respdb::print_version("respserve");
    return respdb::exit_clean;
  }
  respdb::Settings settings;
  if (auto problem = respdb::load_connect_settings(settings)) return fail(*problem);
  // parse_arguments has already refused --export together with --query, so the order of these two
  // tests decides nothing.
  if (arguments.export_dir) {
    if (auto problem = export_view(settings, *arguments.export_dir)) return fail(*problem);
    return respdb::exit_clean;
  }
  if (arguments.query) return answer_query(settings, *arguments.query, arguments.output);
  // Does not return until the server has stopped or failed to start.
  return serve(settings, arguments.server) ? respdb::exit_clean : respdb::exit_nothing_committed;
}
