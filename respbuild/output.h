#pragma once
// Where a document goes: its default name, and a file written whole or not at
// all.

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
// temporary file beside `path`, which becomes `path` only once it is whole and
// on disk. Until then, and when it is dropped unfinished (a check failed, the
// database failed), any earlier file of that name stays as it was and the
// temporary file goes.
class DocumentFile {
 public:
  explicit DocumentFile(std::string path);
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  // After a failure the chunks that follow are dropped: finish() reports it.
  void write(std::string_view chunk);

  // Renames the document over `path`. Returns the problem, if any.
  std::optional<std::string> finish();

 private:
  void failed();

  std::string path_, temporary_;
  int fd_ = -1;
  bool finished_ = false;
  std::optional<std::string> problem_;
};

}  // namespace respbuild
