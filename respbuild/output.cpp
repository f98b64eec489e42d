#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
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

// The directory part of a name, with its final '/', or nothing.
std::string directory_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// The temporary file a signal handler removes: a name written before it is
// announced, so that the handler reads it whole.
char temporary_to_remove[PATH_MAX + 1];
volatile sig_atomic_t temporary_announced = 0;

void announce_temporary(const std::string& name) {
  temporary_announced = 0;
  if (name.size() >= sizeof temporary_to_remove) return;
  std::memcpy(temporary_to_remove, name.c_str(), name.size() + 1);
  temporary_announced = 1;
}

void withdraw_temporary() { temporary_announced = 0; }

// The signals that remove the temporary file wait while it is created and
// announced, or renamed and withdrawn, so that none finds it unannounced.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

extern "C" void remove_temporary_and_end(int signal_number) {
  if (temporary_announced) ::unlink(temporary_to_remove);
  // The handler was reset on entry: the signal, blocked until the handler
  // returns, then ends the run with its usual status.
  ::raise(signal_number);
}

// The file that `path` names: symbolic links followed, as open() would, to
// the last name, which need not exist yet. Empty, with errno set, for a loop.
std::string followed_links(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return name;
    const std::string target(link.data(), static_cast<std::size_t>(length));
    name = !target.empty() && target.front() == '/' ? target : directory_of(name) + target;
  }
  errno = ELOOP;
  return "";
}

}  // namespace

DocumentFile::DocumentFile(std::string path) : path_(std::move(path)) {
  target_ = followed_links(path_);
  if (target_.empty()) {
    failed();
    return;
  }
  struct stat info;
  if (::stat(target_.c_str(), &info) == 0) {
    in_place_ = !S_ISREG(info.st_mode);
    mode_ = info.st_mode & 07777;
  }
  if (!in_place_) create_temporary();
}

// The temporary name is short, so that it is a valid name whenever the
// document's name is.
void DocumentFile::create_temporary() {
  std::string temporary = directory_of(target_) + ".respbuild.XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const SignalsHeld held;
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    failed();
    return;
  }
  temporary_ = name.data();
  announce_temporary(temporary_);
}

DocumentFile::~DocumentFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!finished_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  if (!temporary_.empty()) withdraw_temporary();
}

void DocumentFile::failed() {
  if (!problem_) problem_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

void DocumentFile::write(std::string_view chunk) {
  if (problem_) return;
  if (in_place_) {
    held_ += chunk;
  } else if (!write_all(fd_, chunk)) {
    failed();
  }
}

void DocumentFile::write_in_place() {
  const int fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    failed();
    return;
  }
  if (!write_all(fd, held_)) failed();
  if (::close(fd) != 0) failed();
}

std::optional<std::string> DocumentFile::finish() {
  if (problem_) return problem_;
  if (in_place_) {
    write_in_place();
    finished_ = !problem_;
    return problem_;
  }
  // mkstemp creates the file for its owner alone; the document is an ordinary
  // file, with the mode of the file it replaces, or as the user's umask allows.
  if (!mode_) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  if (::fchmod(fd_, *mode_) != 0 || ::fsync(fd_) != 0) failed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failed();
  const SignalsHeld held;
  if (!problem_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) failed();
  finished_ = !problem_;
  if (finished_) withdraw_temporary();
  return problem_;
}

void remove_temporary_file_on_signals() {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction action {};
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (::sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action.sa_handler = remove_temporary_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace respbuild
