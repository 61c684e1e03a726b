#include "cli/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/stop_signals.h"
#include "cli/system/system.h"
#include "tarnxml/Names.h"

namespace {

using cli_system::FileFacts;
using cli_system::SameFile;

std::string Reason(int error) { return std::strerror(error); }

// What `name` is, "-" being standard output; false when it names nothing
// that can be looked at.
bool Identify(const std::string& name, FileFacts& info) { return cli_system::LookAt(name, info); }

// The file of `folder` that is `output`, or empty: the document in it and
// every entry directly in it that a build lists (hidden names are not).
std::string SameFileInFolder(const std::string& folder, const FileFacts& output) {
  const std::string document = tarnxml::DocumentPathOf(folder);
  FileFacts info;
  if (cli_system::LookAt(document, info) && SameFile(info, output)) return document;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    const std::string entry = tarnxml::PathInFolder(folder, name);
    if (cli_system::LookAt(entry, info) && SameFile(info, output)) return entry;
  }
  return std::string();
}

using cli_system::TemporaryFolder;

// Makes a new empty file named by `pattern` (ending in XXXXXX); -1 with errno
// set when it cannot.
int MakeTemporary(const std::string& pattern, std::string& made) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = -1;
  int reason = 0;
  // Registered as it is made, so that a stop removes it.
  made = tarnxml::CreateTemporaryFile([&]() -> std::string {
    descriptor = cli_system::CreateTemporaryFile(name);
    reason = errno;
    return descriptor >= 0 ? std::string(name.data()) : std::string();
  });
  errno = reason;
  return descriptor;
}

bool WriteAll(int descriptor, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(descriptor, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs, std::string& error) {
  FileFacts target;
  if (!Identify(output, target)) return true;
  const std::string shown = output == "-" ? std::string("standard output") : output;
  for (const std::string& input : inputs) {
    FileFacts info;
    if (!Identify(input, info)) continue;
    std::string same;
    if (info.folder) {
      same = SameFileInFolder(input, target);
    } else if (SameFile(info, target)) {
      same = input;
    }
    if (same.empty()) continue;
    error = "cannot write " + shown + ": it is the same file as " + same + ", which this command reads";
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (_descriptor >= 0) ::close(_descriptor);
  if (_stream >= 0) ::close(_stream);
  if (!_temporary.empty() && !_committed) tarnxml::RemoveTemporaryFile(_temporary);
}

bool OutputFile::Open(const std::string& target, std::string& error) {
  _target = target;
  _renameTo = target;
  FileFacts info;
  FileFacts standardOutput;
  const bool exists = Identify(target, info);
  if (target == "-" || (exists && cli_system::LookAtStandardOutput(standardOutput) && SameFile(info, standardOutput))) {
    _kind = Kind::kStandardOutput;
  } else if (exists && info.folder) {
    error = "cannot write " + target + ": it is a folder";
    return false;
  } else if (exists && info.stream) {
    _kind = Kind::kStream;
  } else if (exists && !info.regular) {
    error = "cannot write " + target + ": it is neither a regular file nor a character device or FIFO";
    return false;
  }

  std::string pattern;
  if (_kind == Kind::kFile) {
    // A link to a file stays a link: the file it leads to is replaced.
    if (exists) {
      const std::string resolved = cli_system::LinkTarget(target);
      if (!resolved.empty()) _renameTo = resolved;
    }
    size_t slash = std::string::npos;
    for (size_t i = 0; i < _renameTo.size(); ++i)
      if (cli_system::IsPathSeparator(_renameTo[i])) slash = i;
    const std::string folder = slash == std::string::npos ? std::string() : _renameTo.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? _renameTo : _renameTo.substr(slash + 1);
    pattern = folder + "." + base + ".XXXXXX";
  } else {
    pattern = tarnxml::PathInFolder(TemporaryFolder(), "tarnxml-output.XXXXXX");
  }
  _descriptor = MakeTemporary(pattern, _temporary);
  if (_descriptor < 0) {
    const int made = errno;
    error = "cannot write " + target + ": " + Reason(made) +
            (_kind == Kind::kFile ? std::string() : " (a temporary file in " + TemporaryFolder() + ")");
    return false;
  }
  if (_kind == Kind::kStream) {
    // Opened now, before the bytes are made, so that a FIFO's reader is
    // waited for first and sees the end of the stream whatever comes of it.
    _stream = cli_system::OpenStreamToWrite(target);
    if (_stream < 0) {
      error = "cannot write " + target + ": " + Reason(errno);
      return false;
    }
  }
  return true;
}

bool OutputFile::Write(const std::string& bytes, std::string& error) {
  if (!WriteAll(_descriptor, bytes.data(), bytes.size())) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  return true;
}

bool OutputFile::CopyToStream(std::string& error) {
  // The file may have been written by name (a workbook): it is read from
  // its start, under the name, whatever the descriptor's offset.
  const int source = cli_system::OpenToRead(_temporary);
  if (source < 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot write " + _target + ": " + Reason(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (_kind == Kind::kStandardOutput) {
      if (!_standardOutput.write(buffer, got)) {
        error = "cannot write " + std::string(_target == "-" ? "standard output" : _target);
        ok = false;
        break;
      }
    } else if (!WriteAll(_stream, buffer, static_cast<size_t>(got))) {
      error = "cannot write " + _target + ": " + Reason(errno);
      ok = false;
      break;
    }
  }
  ::close(source);
  if (ok && _kind == Kind::kStandardOutput && !_standardOutput.flush()) {
    error = "cannot write " + std::string(_target == "-" ? "standard output" : _target);
    ok = false;
  }
  if (ok && _kind == Kind::kStream) {
    const int closed = ::close(_stream);
    _stream = -1;
    if (closed != 0) {
      error = "cannot write " + _target + ": " + Reason(errno);
      ok = false;
    }
  }
  return ok;
}

bool OutputFile::Commit(std::string& error) {
  if (_kind != Kind::kFile) {
    const int closed = ::close(_descriptor);
    _descriptor = -1;
    if (closed != 0) {
      error = "cannot write " + _target + ": " + Reason(errno);
      return false;
    }
    if (!CopyToStream(error)) return false;
    tarnxml::RemoveTemporaryFile(_temporary);
    _temporary.clear();
    _committed = true;
    return true;
  }
  if (!cli_system::FinishWrittenFile(_descriptor)) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  const int closed = ::close(_descriptor);
  _descriptor = -1;
  if (closed != 0) {
    error = "cannot write " + _target + ": " + Reason(errno);
    return false;
  }
  int renamed = 0;
  if (!tarnxml::PutTemporaryFileInPlace(_temporary, _renameTo, _target, renamed)) {
    error = "cannot write " + _target + ": " + Reason(renamed);
    return false;
  }
  _committed = true;
  return true;
}
