// Setting and unsetting this process's environment variables in tests, on
// either system: the change is seen by the C library's getenv (the program's
// code, the time zone) and by the system's own look-up (the Windows env asks
// GetEnvironmentVariableW), an empty value included.
#ifndef TARNXML_TESTS_SUPPORT_ENVIRONMENT_H
#define TARNXML_TESTS_SUPPORT_ENVIRONMENT_H

#include <cstdlib>
#include <string>

#include "support/wide_text.h"

// Sets `name` to `value`; a null `value` unsets it.
inline void SetEnvVar(const char* name, const char* value) {
#if defined(_WIN32)
  // The C library's copy cannot hold an empty value (it removes the name);
  // the system's can, and the library reads that one.
  ::_putenv_s(name, value ? value : "");
  ::SetEnvironmentVariableW(WideText(name).c_str(), value ? WideText(value).c_str() : nullptr);
#else
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
#endif
}

inline void UnsetEnvVar(const char* name) { SetEnvVar(name, nullptr); }

// Sets (or unsets) one environment variable for the life of the guard and
// restores what was there before.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, const char* value) : _name(name) {
    const char* old = std::getenv(name);
    _had = old != nullptr;
    if (_had) _old = old;
    SetEnvVar(name, value);
  }
  ~ScopedEnvVar() { SetEnvVar(_name.c_str(), _had ? _old.c_str() : nullptr); }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  std::string _name;
  std::string _old;
  bool _had = false;
};

#endif
