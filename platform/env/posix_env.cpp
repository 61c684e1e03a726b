// The real env: POSIX calls, libuuid, standard error. Every system error is
// translated here, once, into a result code and a message that names the
// operation, the path and the system's reason.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/diag/messages.h"
#include "platform/env/env.h"

namespace tarnxml {

namespace {

// strerror_r comes in two flavours (GNU returns a pointer, POSIX an int);
// these overloads accept either.
[[maybe_unused]] const char* ReasonFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* ReasonFrom(const char* result, const char*) { return result; }

std::string Reason(int error) {
  char buffer[256];
  buffer[0] = '\0';
  return ReasonFrom(strerror_r(error, buffer, sizeof buffer), buffer);
}

HRESULT CodeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return E_MOR_NOTFOUND;
    case EACCES:
    case EPERM:
      return E_MOR_ACCESSDENIED;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// "<operation> "<path>": <reason>"
Status OsError(const char* operation, const std::string& path, int error) {
  try {
    std::string message(operation);
    message += " \"";
    message += path;
    message += "\": ";
    message += Reason(error);
    return Status::Error(CodeOf(error), std::move(message));
  } catch (const std::bad_alloc&) {
    return Status{E_OUTOFMEMORY, std::string()};
  }
}

Status OutOfMemory() {
  // Building a message could fail as well; the code says it all.
  return Status{E_OUTOFMEMORY, std::string()};
}

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
  ~PosixWritableFile() override {
    if (_fd >= 0) ::close(_fd);
  }

  Status Append(const char* data, size_t length) override {
    if (_fd < 0) return OsError("cannot write to file", _path, EBADF);
    while (length > 0) {
      ssize_t written = ::write(_fd, data, length);
      if (written < 0) {
        if (errno == EINTR) continue;
        return OsError("cannot write to file", _path, errno);
      }
      data += written;
      length -= static_cast<size_t>(written);
    }
    return Status::OK();
  }

  Status Sync() override {
    if (_fd < 0) return OsError("cannot sync file", _path, EBADF);
    while (::fsync(_fd) != 0) {
      if (errno != EINTR) return OsError("cannot sync file", _path, errno);
    }
    return Status::OK();
  }

  Status Close() override {
    if (_fd < 0) return Status::OK();
    int fd = _fd;
    _fd = -1;
    // The descriptor is released even when close reports an error (EINTR
    // included on Linux), so it is never retried; the error still counts,
    // since written data may be lost.
    if (::close(fd) != 0) return OsError("cannot close file", _path, errno);
    return Status::OK();
  }

 private:
  int _fd;
  std::string _path;
};

class RealEnv : public Env {
 public:
  Status ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                            std::vector<EntryKind>& kinds) override;
};

std::atomic<Env*> g_currentEnv{nullptr};

}  // namespace

Env* Env::Default() {
  static RealEnv* env = new RealEnv();  // never destroyed: usable until exit
  return env;
}

Status Env::OnCall(Call) { return Status::OK(); }

namespace {

// The entries of a folder, with their kinds when `kinds` is given.
Status ReadFolder(const std::string& folder, std::vector<std::string>& names, std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return OsError("cannot open folder", folder, errno);
  Status status;
  try {
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) status = OsError("cannot read folder", folder, errno);
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names.emplace_back(name);
      if (!kinds) continue;
      switch (entry->d_type) {
        case DT_REG:
          kinds->push_back(EntryKind::kRegular);
          break;
        case DT_DIR:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
          kinds->push_back(EntryKind::kNotAFile);
          break;
        default:  // a link, or a file system that does not tell
          kinds->push_back(EntryKind::kUnknown);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  }
  ::closedir(dir);
  if (!status.ok()) {
    names.clear();
    if (kinds) kinds->clear();
  }
  return status;
}

}  // namespace

Status Env::ListDirectory(const std::string& folder, std::vector<std::string>& names) {
  return ReadFolder(folder, names, nullptr);
}

Status Env::ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                               std::vector<EntryKind>& kinds) {
  kinds.clear();
  Status status = ListDirectory(folder, names);
  try {
    kinds.assign(names.size(), EntryKind::kUnknown);
  } catch (const std::bad_alloc&) {
    names.clear();
    kinds.clear();
    return OutOfMemory();
  }
  return status;
}

Status RealEnv::ListDirectoryKinds(const std::string& folder, std::vector<std::string>& names,
                                   std::vector<EntryKind>& kinds) {
  return ReadFolder(folder, names, &kinds);
}

Status Env::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    // Absent, or a link that leads nowhere (dangling, or a loop of links):
    // nothing exists there to be read.
    if (error == ENOENT || error == ENOTDIR) return Status::OK();
    struct stat lst;
    if (error == ELOOP && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return Status::OK();
    return OsError("cannot get information on", path, error);
  }
  info.exists = true;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.modificationTime = static_cast<int64_t>(st.st_mtime);
  return Status::OK();
}

Status Env::FileAccess(const std::string& path) {
  if (::access(path.c_str(), R_OK) != 0) return OsError("cannot access", path, errno);
  return Status::OK();
}

Status Env::ReadFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OsError("cannot open file", path, errno);
  Status status;
  try {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      contents.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        status = OsError("cannot read file", path, errno);
        break;
      }
      if (got == 0) break;
      contents.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  } catch (const std::length_error&) {
    status = OutOfMemory();
  }
  ::close(fd);
  if (!status.ok()) {
    contents.clear();
    contents.shrink_to_fit();
  }
  return status;
}

Status Env::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  file.reset();
  int fd;
  do {
    fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OsError("cannot create file", path, errno);
  try {
    file.reset(new PosixWritableFile(fd, path));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    ::unlink(path.c_str());
    return OutOfMemory();
  }
  return Status::OK();
}

Status Env::RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    Status status = OsError("cannot rename", from, error);
    try {
      status.message = "cannot rename \"" + from + "\" to \"" + to + "\": " + Reason(error);
    } catch (const std::bad_alloc&) {
    }
    return status;
  }
  return Status::OK();
}

Status Env::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return OsError("cannot remove file", path, errno);
  return Status::OK();
}

Status Env::SyncDirectory(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OsError("cannot open folder", folder, errno);
  Status status;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot sync a folder at all; there is nothing more
    // that could be done for the entry then.
    if (errno != EINVAL && errno != ENOTSUP) status = OsError("cannot sync folder", folder, errno);
    break;
  }
  ::close(fd);
  return status;
}

bool Env::GetEnv(const std::string& name, std::string& value) {
  const char* found = std::getenv(name.c_str());
  if (!found) {
    value.clear();
    return false;
  }
  try {
    value.assign(found);
  } catch (const std::bad_alloc&) {
    value.clear();
    return false;
  }
  return true;
}

Status Env::NewUuid(unsigned char bytes[16]) {
  uuid_t id;
  uuid_generate_random(id);
  std::memcpy(bytes, id, 16);
  return Status::OK();
}

Status Env::CreateComponent(const std::string& typeName, MORIUnknown_var& component) {
  component = nullptr;
  HRESULT hr = CreateDefaultComponent(typeName, component);
  if (FAILED(hr)) {
    component = nullptr;
    if (hr == E_NOINTERFACE) return Status{hr, std::string()};
    try {
      return Status::Error(hr, "cannot create component \"" + typeName + "\"");
    } catch (const std::bad_alloc&) {
      return Status{hr, std::string()};
    }
  }
  return Status::OK();
}

void Env::WriteTrace(const std::string& line) {
  // One write per line keeps lines whole when several threads trace.
  std::string text;
  try {
    text.reserve(line.size() + 1);
    text = line;
    text += '\n';
  } catch (const std::bad_alloc&) {
    return;
  }
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

Env* CurrentEnv() {
  Env* env = g_currentEnv.load(std::memory_order_acquire);
  return env ? env : Env::Default();
}

ScopedEnv::ScopedEnv(Env* env)
    : _previous(g_currentEnv.exchange(env ? env : Env::Default(), std::memory_order_acq_rel)) {}

ScopedEnv::~ScopedEnv() { g_currentEnv.store(_previous, std::memory_order_release); }

HRESULT PlatformCall(Call call) {
  // The real env refuses no call: with no other env installed, the call
  // costs one load instead of a virtual call and a status (it is made for
  // every DOM operation).
  Env* env = g_currentEnv.load(std::memory_order_acquire);
  if (!env) return S_OK;
  Status status = env->OnCall(call);
  if (status.ok()) return S_OK;
  if (!status.message.empty()) ReportError(status.message);
  return status.code;
}

const char* CallName(Call call) {
  switch (call) {
    case Call::kListDirectory:
      return "ListDirectory";
    case Call::kFileAccess:
      return "FileAccess";
    case Call::kStat:
      return "Stat";
    case Call::kReadFile:
      return "ReadFile";
    case Call::kNewUuid:
      return "NewUuid";
    case Call::kCreateComponent:
      return "CreateComponent";
    case Call::kQueryInterface:
      return "QueryInterface";
    case Call::kFinderAddDocument:
      return "FinderAddDocument";
    case Call::kFinderCollect:
      return "FinderCollect";
    case Call::kRefDocumentPath:
      return "RefDocumentPath";
    case Call::kRefUuid:
      return "RefUuid";
    case Call::kRefInstances:
      return "RefInstances";
    case Call::kRefIsRoot:
      return "RefIsRoot";
    case Call::kRefName:
      return "RefName";
    case Call::kRefDescription:
      return "RefDescription";
    case Call::kInstUuid:
      return "InstUuid";
    case Call::kInstName:
      return "InstName";
    case Call::kInstDescription:
      return "InstDescription";
    case Call::kInstReference:
      return "InstReference";
    case Call::kCreateDescriptor:
      return "CreateDescriptor";
    case Call::kDescriptorModTime:
      return "DescriptorModTime";
    case Call::kDescriptorPointed:
      return "DescriptorPointed";
    case Call::kDigest:
      return "Digest";
    case Call::kXmlCreateBuilder:
      return "XmlCreateBuilder";
    case Call::kXmlCreateDocument:
      return "XmlCreateDocument";
    case Call::kXmlCreateElement:
      return "XmlCreateElement";
    case Call::kXmlCreateTextNode:
      return "XmlCreateTextNode";
    case Call::kXmlSetNodeValue:
      return "XmlSetNodeValue";
    case Call::kXmlSetAttribute:
      return "XmlSetAttribute";
    case Call::kXmlAppendChild:
      return "XmlAppendChild";
    case Call::kXmlWrite:
      return "XmlWrite";
    case Call::kFileCreate:
      return "FileCreate";
    case Call::kFileWrite:
      return "FileWrite";
    case Call::kFileSync:
      return "FileSync";
    case Call::kFileClose:
      return "FileClose";
    case Call::kFileRename:
      return "FileRename";
    case Call::kFileRemove:
      return "FileRemove";
    case Call::kDirSync:
      return "DirSync";
    case Call::kCount:
      break;
  }
  return "Unknown";
}

}  // namespace tarnxml
