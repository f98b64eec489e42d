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

bool write_all(int fd, std::string_view text) {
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

DocumentFile::DocumentFile(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string temporary = directory + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    failed();
    return;
  }
  temporary_ = name.data();
}

DocumentFile::~DocumentFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!finished_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void DocumentFile::failed() {
  if (!problem_) problem_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

void DocumentFile::write(std::string_view chunk) {
  if (problem_) return;
  if (!write_all(fd_, chunk)) failed();
}

std::optional<std::string> DocumentFile::finish() {
  if (problem_) return problem_;
  // mkstemp creates the file for its owner alone; the document is an ordinary
  // file, readable as the user's umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) failed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failed();
  if (!problem_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) failed();
  finished_ = !problem_;
  return problem_;
}

}  // namespace respbuild
