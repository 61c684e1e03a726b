#include "support/process_start.h"

#if defined(_WIN32)
#include <stdlib.h>

#include <cstdio>

namespace {

const int kStarts = 3;

// The test program's own start, told to the Wine runner (scripts/wine-run
// --marks-start): it makes the file TARNXML_STARTED_MARK names as soon as the
// program runs, so that a run that ended without it never started, and the
// runner may start it again. The variable is taken out of the environment
// at once, so the programs the tests start do not see it.
struct StartMark {
  StartMark() {
    const wchar_t* path = _wgetenv(L"TARNXML_STARTED_MARK");
    if (!path || !*path) return;
    const HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    _wputenv(L"TARNXML_STARTED_MARK=");
  }
} startMark;

}  // namespace

bool StartProcess(const std::wstring& program, const std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  void* environment, const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  for (int start = 1;; ++start) {
    std::wstring line = commandLine;  // CreateProcessW may write into it
    if (CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, inheritHandles, flags, environment, folder,
                       &startup, &process))
      return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || start == kStarts) {
      SetLastError(error);
      return false;
    }
    std::fwprintf(stderr, L"the loader of %ls ended before it started; starting it again\n", program.c_str());
    Sleep(50);
  }
}
#endif
