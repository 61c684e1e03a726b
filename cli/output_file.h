// A file the program writes for the user (a workbook, a report page), put in
// place whole or not at all: it is written under a temporary name in the
// target's folder and renamed over the target only once it is complete, so
// that a failure leaves any earlier file as it was and no half-written one.
#ifndef TARNXML_CLI_OUTPUT_FILE_H
#define TARNXML_CLI_OUTPUT_FILE_H

#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~OutputFile();

  // Reserves a temporary file beside `target`. False, with `error` set to one
  // line naming the target, when the target is a folder or its folder cannot
  // be written.
  bool Open(const std::string& target, std::string& error);
  // The temporary file, to be written by name (TemporaryPath) or through
  // Write.
  const std::string& TemporaryPath() const { return _temporary; }
  bool Write(const std::string& bytes, std::string& error);
  // Gives the file the mode a new file gets under the umask and renames it
  // over the target.
  bool Commit(std::string& error);

 private:
  std::string _target;
  std::string _temporary;
  int _descriptor = -1;
  bool _committed = false;
};

#endif
