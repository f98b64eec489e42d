#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace respbuild {

bool fit_for_file_name(const std::string& code) {
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

std::string default_file_name(const std::string& net, const std::string& sta, const std::string* location,
                              const std::string* seedchan, const std::string& ondate) {
  std::string stamp;
  for (char c : ondate.substr(0, 10))
    if (c != '/') stamp += c;
  stamp += 'T';
  for (char c : ondate.substr(11, 8))
    if (c != ':') stamp += c;
  std::string name = net + "." + sta + ".";
  if (seedchan) name += *location + "." + *seedchan + ".";
  return name + stamp + ".xml";
}

namespace {

std::string system_reason() { return std::strerror(errno); }

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> write_whole(const std::string& path, const std::string& text) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = directory + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "cannot write " + path + ": " + system_reason();
  temporary = name.data();
  // mkstemp creates the file for its owner alone; the document is an ordinary
  // file, readable as the user's umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::optional<std::string> problem;
  if (!write_all(fd, text) || ::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
    problem = "cannot write " + path + ": " + system_reason();
  if (::close(fd) != 0 && !problem) problem = "cannot write " + path + ": " + system_reason();
  if (!problem && ::rename(temporary.c_str(), path.c_str()) != 0)
    problem = "cannot write " + path + ": " + system_reason();
  if (problem) ::unlink(temporary.c_str());
  return problem;
}

}  // namespace respbuild
