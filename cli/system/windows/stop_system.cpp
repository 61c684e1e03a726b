// The Windows half of the program's stop: a console control handler. The
// system runs the handler on a thread of its own for each Ctrl-C, Ctrl-Break
// or closed console, so the handler hands the request to the stop and
// returns; nothing runs on an interrupted thread.
#include "cli/system/stop_system.h"

#include <windows.h>

namespace tarnxml {
namespace stop_system {

namespace {

void (*g_onStop)(int status) = nullptr;

// The statuses a shell gives the same stops on POSIX systems: Ctrl-C and
// Ctrl-Break as SIGINT, a closed console, a logoff or a shutdown as SIGHUP.
int StatusOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return 130;
    default:
      return 129;
  }
}

BOOL WINAPI OnControl(DWORD event) {
  if (!g_onStop) return FALSE;
  g_onStop(StatusOf(event));
  // Handled: the program ends once the stop has cleaned up, not here.
  return TRUE;
}

}  // namespace

void StartWatcher(void (*onStop)(int status)) {
  g_onStop = onStop;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void EndNow(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached: the process has ended
}

void WriteError(const std::string& text) {
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
  size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(text.size() - done > 65536 ? 65536 : text.size() - done);
    if (!::WriteFile(error, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace stop_system
}  // namespace tarnxml
