// The Windows env's scratch files: files of their own in the system's
// folder for temporary files, removed when they are closed, for bytes kept a
// while outside memory, and their bytes appended to another file.
#include <windows.h>
// The cryptography API, declared on the types of <windows.h>.
#include <bcrypt.h>

#include <memory>

#include "platform/env/windows_env.h"

namespace tarnxml {
namespace windows_env {

Status WindowsEnv::NewScratchFile(const std::string& folder, std::unique_ptr<WritableFile>& file) {
  file.reset();
  return OnPath("cannot create a scratch file in", folder, [&](const PathCall& call) {
    // Windows has no file without a name: one of a name of its own in the
    // system's folder for temporary files (so that nothing shows in
    // `folder`; its bytes are read back, not moved, so the file system it
    // is on does not matter), which the system removes when it is closed or
    // the process ends.
    unsigned char random[8];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
      return Status::Error(E_FAIL, "cannot create a scratch file in \"" + folder + "\": no random name");
    const DWORD place = AttributesOf(call.wide());
    if (place == INVALID_FILE_ATTRIBUTES) return call.LastError();
    if (!(place & FILE_ATTRIBUTE_DIRECTORY)) return call.Failed(ERROR_DIRECTORY);
    wchar_t temporary[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, temporary);
    if (length == 0 || length > MAX_PATH + 1) return call.Failed(length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
    static const char kDigits[] = "0123456789abcdef";
    std::string name = Narrow(temporary, length) + ".tarnxml-scratch-";
    for (unsigned char b : random) {
      name += kDigits[b >> 4];
      name += kDigits[b & 0x0F];
    }
    std::wstring wide;
    DWORD error = ERROR_SUCCESS;
    if (!Widen(name, wide, error)) return call.Failed(error);
    Handle handle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!handle.ok()) return call.LastError();
    file.reset(new WindowsWritableFile(handle.get(), "a scratch file in " + folder));
    handle.Release();
    return Status::OK();
  });
}

Status WindowsEnv::AppendFile(WritableFile& from, WritableFile& to) {
  auto* in = dynamic_cast<WindowsWritableFile*>(&from);
  if (!in || in->handle() == INVALID_HANDLE_VALUE || in->handle() == nullptr)
    return Status::Error(E_INVALIDARG, "cannot append a file that is no open scratch file");
  // Read from its start at given offsets; the scratch file's own position
  // (where its writes go) is put back afterwards.
  LARGE_INTEGER zero = {}, position = {};
  if (!SetFilePointerEx(in->handle(), zero, &position, FILE_CURRENT))
    return OsError("cannot read", in->path(), GetLastError());
  std::unique_ptr<char[]> buffer;
  try {
    buffer.reset(new char[256 * 1024]);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  Status status;
  uint64_t offset = 0;
  for (;;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(in->handle(), buffer.get(), 256 * 1024, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      status = OsError("cannot read", in->path(), error);
      break;
    }
    if (got == 0) break;
    offset += got;
    status = to.Append(buffer.get(), got);
    if (!status.ok()) break;
  }
  SetFilePointerEx(in->handle(), position, nullptr, FILE_BEGIN);
  return status;
}

}  // namespace windows_env
}  // namespace tarnxml
