// Starting a child program on Windows, for the tests that start one.
//
// Under Wine, now and then on a busy machine, the loader of a new process
// ends before the process has run any of its own code; CreateProcessW then
// fails with ERROR_INTERNAL_ERROR, which it never gives on Windows for a
// program that exists. None of the program under test ran, so that start is
// made again; any other failure, and a third such one, is the caller's.
#ifndef TARNXML_TESTS_SUPPORT_PROCESS_START_H
#define TARNXML_TESTS_SUPPORT_PROCESS_START_H

#if defined(_WIN32)
#include <windows.h>

#include <string>

// CreateProcessW(program, commandLine, nullptr, nullptr, inheritHandles,
// flags, environment, folder, &startup, &process), tried again when the
// child's loader ended before the child started. `commandLine` is given as
// it is for every try. False with the system error in GetLastError() when
// the program was not started.
bool StartProcess(const std::wstring& program, const std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  void* environment, const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process);
#endif

#endif
