#pragma once
// Where a document goes: its default name, and a file written whole or not at
// all.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace respbuild {

// A code that goes into a file name: letters, digits, '_' and '-' only, so
// that no stored or typed code can make the name a path.
bool fit_for_file_name(const std::string& code);

// NET.STA.YYYYMMDDTHHMMSS.xml, or NET.STA.LOC.CHA.YYYYMMDDTHHMMSS.xml for one
// channel code (the location may be empty), `ondate` being the database date.
std::string default_file_name(const std::string& net, const std::string& sta, const std::string* location,
                              const std::string* seedchan, const std::string& ondate);

// A document file written as the document is made: chunk by chunk into a
// temporary file beside the file that `path` names (a symbolic link is
// followed to the file it names), which becomes that file only once it is
// whole and on disk, with the mode an existing file had. Until then, and when
// it is dropped unfinished (a check failed, the database failed), any earlier
// file of that name stays as it was and the temporary file goes. A device or
// a FIFO is not replaced: the document is held and written into it whole at
// the end, as what reached it cannot be taken back.
class DocumentFile {
 public:
  explicit DocumentFile(std::string path);
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  // After a failure the chunks that follow are dropped: finish() reports it.
  void write(std::string_view chunk);

  // Renames the document over the file named, or writes it into the device or
  // FIFO. Returns the problem, if any.
  std::optional<std::string> finish();

 private:
  void failed();
  void create_temporary();
  void write_in_place();

  std::string path_;    // as named on the command line, for the messages
  std::string target_;  // the file it names, symbolic links followed
  std::string temporary_;
  bool in_place_ = false;  // a device or a FIFO
  std::string held_;       // the document for a device or FIFO
  std::optional<mode_t> mode_;  // an existing file's mode, kept
  int fd_ = -1;
  bool finished_ = false;
  std::optional<std::string> problem_;
};

// SIGTERM, SIGHUP and SIGINT (those not ignored when the run started) remove
// the temporary file of an unfinished document, then end the run as the
// signal would have.
void remove_temporary_file_on_signals();

}  // namespace respbuild
