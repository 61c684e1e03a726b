// A file the program writes for the user (a workbook, a report page), put in
// place whole or not at all.
//
// What the target is decides how it is written:
// - a regular file, or a name where nothing stands yet: written under a
//   temporary name in the target's folder and renamed over the target only
//   once it is complete, so that a failure leaves any earlier file as it was
//   and no half-written one (a symbolic link to a file stays a link: the file
//   it leads to is the one replaced);
// - "-", or the file that standard output is: the bytes go to standard
//   output;
// - a character device (a terminal, /dev/null), a FIFO, or a link to one:
//   the bytes are written to it as a stream, never renamed over it;
// - a folder, or any other kind of file: refused.
// Whatever the target, the bytes are first made in the temporary file
// (TemporaryPath: beside the target, or in the system's temporary folder for
// a stream) and reach a stream only on Commit, once they are whole.
#ifndef TARNXML_CLI_OUTPUT_FILE_H
#define TARNXML_CLI_OUTPUT_FILE_H

#include <ostream>
#include <string>
#include <vector>

// False, with `error` set to one line naming both, when `output` names the
// same file as one of `inputs` (compared as files, by device and inode, so
// that a second path, a symbolic or a hard link counts). An input that is a
// folder stands for the document in it and every file directly in it that
// is not hidden (what a check of the folder reads). "-" is standard output. Nothing is read or
// created; names that do not exist are no input.
bool RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs, std::string& error);

class OutputFile {
 public:
  // `standardOutput` is where "-" and the file standard output is write to.
  explicit OutputFile(std::ostream& standardOutput) : _standardOutput(standardOutput) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~OutputFile();

  // Reserves the temporary file for `target` (and opens a device or FIFO,
  // which may wait for a FIFO's reader). False, with `error` set to one line
  // naming the target, when the target is a folder or no file, a device or a
  // FIFO, or when the temporary file cannot be made.
  bool Open(const std::string& target, std::string& error);
  // The temporary file, to be written by name (TemporaryPath) or through
  // Write; empty before Open and once it is gone.
  const std::string& TemporaryPath() const { return _temporary; }
  bool Write(const std::string& bytes, std::string& error);
  // Regular file: gives the file the mode a new file gets under the umask and
  // renames it over the target. Stream: copies the bytes to it and removes
  // the temporary file.
  bool Commit(std::string& error);
  // Whether the bytes go to standard output (the path is then not printed
  // there: it would mix with them).
  bool ToStandardOutput() const { return _kind == Kind::kStandardOutput; }

 private:
  enum class Kind { kFile, kStandardOutput, kStream };
  bool CopyToStream(std::string& error);

  std::ostream& _standardOutput;
  Kind _kind = Kind::kFile;
  std::string _target;
  // Where the rename goes: the target, or the file a link leads to.
  std::string _renameTo;
  std::string _temporary;
  int _descriptor = -1;
  int _stream = -1;
  bool _committed = false;
};

#endif
