// System services: environment, folder listing, file access, paths, file
// extensions, time formatting. Every call to the system goes through the
// current tarnxml::Env.
#include "platform/system/MORSystem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/diag/guard.h"
#include "platform/diag/messages.h"
#include "platform/diag/platform_call.h"
#include "platform/env/env.h"
#include "platform/system/file_names.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace {

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name made fit for a message, its backslashes doubled: a path's own
// backslash is told from the start of an escape.
std::string Printable(const std::string& name) { return tarnxml::PrintableAscii(name, tarnxml::Backslash::kDoubled); }

// Why `name` cannot be carried into a document, or empty when it can. Where
// the file system names files as Windows does, a name Windows gives no file
// (a device's, one with a character it refuses) is not carried either: it
// would name a device, or no file at all.
std::string UnsafeNameReason(const std::string& name, tarnxml::FileNaming naming) {
  if (name.find('\\') != std::string::npos) return "the name holds a backslash";
  if (!tarnxml::IsValidUtf8(name)) return "the name is not valid UTF-8";
  if (!tarnxml::IsXmlText(name)) return "the name holds a character that XML cannot hold";
  if (naming == tarnxml::FileNaming::kWindows)
    if (const char* refusal = tarnxml::WindowsNameRefusal(name))
      return std::string("the name ") + refusal + ", and Windows gives no file such a name";
  return std::string();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

HRESULT ListDirectory(const MORUnicodeString& folder, MORListValMORUnicodeString& names) {
  if (folder.IsEmpty()) {
    tarnxml::ReportError("cannot list folder \"\": the folder path is empty");
    return E_INVALIDARG;
  }
  tarnxml::Env* env = tarnxml::CurrentEnv();
  const std::string system = tarnxml::ToSystemPath(folder);

  tarnxml::FileInfo info;
  tarnxml::Status status = env->Stat(system, info);
  if (status.ok() && info.exists && !info.directory) {
    tarnxml::ReportError("\"" + Printable(system) + "\" is a file; builds take folders");
    return E_FAIL;
  }

  std::vector<std::string> entries;
  std::vector<tarnxml::EntryKind> kinds;
  status = env->ListDirectoryKinds(system, entries, kinds);
  if (!status.ok()) {
    tarnxml::ReportError(status.message.empty() ? "cannot list folder \"" + Printable(system) + "\"" : status.message);
    return status.code;
  }

  const tarnxml::FileNaming naming = env->Naming();
  std::vector<std::string> kept;
  kept.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string& name = entries[i];
    if (name.empty() || name[0] == '.') continue;  // hidden
    // What the listing tells of an entry needs no look-up; a link, or an
    // entry the listing says nothing of, is looked up (a folder of a
    // hundred thousand documents is listed without a hundred thousand
    // look-ups).
    const tarnxml::EntryKind kind = i < kinds.size() ? kinds[i] : tarnxml::EntryKind::kUnknown;
    if (kind == tarnxml::EntryKind::kNotAFile) continue;
    if (kind != tarnxml::EntryKind::kRegular) {
      status = env->Stat(JoinPath(system, name), info);
      // An entry that is gone by now (removed since the folder was read) is
      // simply not there.
      if (status.code == E_MOR_NOTFOUND) continue;
      if (!status.ok()) {
        tarnxml::ReportError(status.message.empty() ? "cannot read folder \"" + Printable(system) + "\""
                                                    : status.message);
        return status.code;
      }
      // Folders, special files and links that lead nowhere are not files.
      if (!info.exists || !info.regular) continue;
    }
    const std::string reason = UnsafeNameReason(name, naming);
    if (!reason.empty()) {
      tarnxml::ReportWarning(
          tarnxml::MessageKind::SkippedFile,
          "skipped file \"" + Printable(name) + "\" in folder \"" + Printable(system) + "\": " + reason);
      continue;
    }
    kept.push_back(std::move(name));
  }
  // Byte order. A name's first eight bytes, as one big-endian number (a
  // shorter name padded with zeros, which no name holds), decide most
  // comparisons of a large folder without comparing the texts.
  struct Keyed {
    uint64_t prefix;
    std::string* name;
  };
  std::vector<Keyed> order;
  order.reserve(kept.size());
  for (std::string& name : kept) {
    uint64_t prefix = 0;
    for (size_t b = 0; b < 8; ++b)
      prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    order.push_back(Keyed{prefix, &name});
  }
  std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return *a.name < *b.name;  // std::string compares bytes as unsigned: byte order
  });

  MORListValMORUnicodeString result;
  result.Reserve(static_cast<int>(order.size()));
  for (const Keyed& keyed : order) result.Append(MORUnicodeString(std::move(*keyed.name)));
  names = std::move(result);
  return S_OK;
}

}  // namespace

namespace {

thread_local tarnxml::ScopedVariableSnapshot* t_snapshot = nullptr;
thread_local tarnxml::FileAccessAnswers* t_accessAnswers = nullptr;

}  // namespace

tarnxml::ScopedVariableSnapshot::ScopedVariableSnapshot(const std::vector<std::string>& names) : _previous(t_snapshot) {
  _variables.reserve(names.size());
  for (const std::string& name : names) {
    Variable variable{name, false, std::string()};
    variable.set = CurrentEnv()->GetEnv(name, variable.value);
    _variables.push_back(std::move(variable));
  }
  t_snapshot = this;
}

tarnxml::ScopedVariableSnapshot::~ScopedVariableSnapshot() { t_snapshot = _previous; }

tarnxml::ScopedFileAccessAnswers::ScopedFileAccessAnswers(FileAccessAnswers* answers) : _previous(t_accessAnswers) {
  t_accessAnswers = answers;
}

tarnxml::ScopedFileAccessAnswers::~ScopedFileAccessAnswers() { t_accessAnswers = _previous; }

tarnxml::FileAccessAnswers* tarnxml::CurrentFileAccessAnswers() { return t_accessAnswers; }

bool tarnxml::FileAccessAnswers::TakeAccessible(const std::string& path) {
  if (!_unordered) {
    if (_next < _inOrder.size() && _inOrder[_next].path == path) return _inOrder[_next++].accessible;
    _unordered = true;
    for (size_t i = _next; i < _inOrder.size(); ++i)
      if (_inOrder[i].accessible) _accessible.insert(std::move(_inOrder[i].path));
    std::vector<Answer>().swap(_inOrder);
    _next = 0;
  }
  return _accessible.erase(path) != 0;
}

void tarnxml::FileAccessAnswers::Clear() {
  std::vector<Answer>().swap(_inOrder);
  _next = 0;
  _unordered = false;
  std::unordered_set<std::string>().swap(_accessible);
}

bool tarnxml::ScopedVariableSnapshot::Find(const std::string& name, bool& set, const std::string*& value) const {
  for (const Variable& variable : _variables) {
    if (variable.name != name) continue;
    set = variable.set;
    value = &variable.value;
    return true;
  }
  return false;
}

bool MORGetEnv(const std::string& name, MORUnicodeString* value) {
  if (value) value->str().clear();
  try {
    if (const tarnxml::ScopedVariableSnapshot* snapshot = t_snapshot) {
      bool set = false;
      const std::string* held = nullptr;
      if (snapshot->Find(name, set, held)) {
        if (set && value) value->str() = *held;
        return set;
      }
    }
    std::string found;
    if (!tarnxml::CurrentEnv()->GetEnv(name, found)) return false;
    if (value) value->str() = std::move(found);
    return true;
  } catch (const std::bad_alloc&) {
    if (value) value->str().clear();
    return false;
  }
}

bool MORGetEnv(const char* name, MORUnicodeString* value) {
  if (value) value->str().clear();
  if (!name) return false;
  try {
    return MORGetEnv(std::string(name), value);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

HRESULT MORListDirectory(const MORUnicodeString& folder, MORListValMORUnicodeString& names) {
  names.RemoveAll();
  const HRESULT hr = tarnxml::Guarded(tarnxml::Call::kListDirectory, [&] { return ListDirectory(folder, names); });
  if (hr == E_OUTOFMEMORY) names.RemoveAll();
  return hr;
}

HRESULT _MORFileAccess(const MORUnicodeString& path, int, int) {
  return tarnxml::Guarded(tarnxml::Call::kFileAccess, [&]() -> HRESULT {
    if (path.IsEmpty()) return E_MOR_NOTFOUND;
    const std::string system = tarnxml::ToSystemPath(path);
    if (tarnxml::FileAccessAnswers* answers = t_accessAnswers)
      if (answers->TakeAccessible(system)) return S_OK;
    tarnxml::Status status = tarnxml::CurrentEnv()->FileAccess(system);
    if (status.ok()) return S_OK;
    // Absence is an answer, not a failure worth telling: the caller decides.
    if (status.code != E_MOR_NOTFOUND) {
      tarnxml::ReportError(status.message.empty() ? "cannot access \"" + Printable(path.str()) + "\"" : status.message);
    }
    return FAILED(status.code) ? status.code : E_FAIL;
  });
}

HRESULT MORWriteAccess(const MORUnicodeString& path) {
  return tarnxml::Guarded(tarnxml::Call::kWriteAccess, [&]() -> HRESULT {
    if (path.IsEmpty()) return E_MOR_NOTFOUND;
    const std::string system = tarnxml::ToSystemPath(path);
    const tarnxml::Status status = tarnxml::CurrentEnv()->WriteAccess(system);
    if (status.ok()) return S_OK;
    tarnxml::ReportError(status.message.empty() ? "cannot write \"" + Printable(system) + "\"" : status.message);
    return FAILED(status.code) ? status.code : E_FAIL;
  });
}

HRESULT MORSplitPath(const MORUnicodeString& path, MORUnicodeString* folder, MORUnicodeString& fileName) {
  try {
    const std::string& text = path.str();
    size_t cut = tarnxml::LastSeparator(text);
    if (cut == std::string::npos) {
      if (folder) folder->str().clear();
      fileName = MORUnicodeString(text);
    } else {
      std::string name = text.substr(cut + 1);
      if (folder) folder->str() = text.substr(0, cut);
      fileName.str() = std::move(name);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::string tarnxml::ToSystemPath(const MORUnicodeString& path) {
  std::string system = path.str();
  MakeSystemPath(system);
  return system;
}

// A plain scan from the end (find_last_of tests every character against its
// whole set).
size_t tarnxml::LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsSeparator(path[i])) return i;
  return std::string_view::npos;
}

std::string_view tarnxml::FileExtension(std::string_view path) {
  const size_t cut = LastSeparator(path);
  const size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) return std::string_view();
  return path.substr(dot + 1);
}

void tarnxml::MakeSystemPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

namespace {

// Whether `path` is its own normal form: "/"-separated names, none empty,
// "." or "..", after an optional leading "/", and no "/" at the end. Most
// paths a build meets are, and are then taken as they stand.
bool IsNormalPath(const std::string& path) {
  size_t i = path[0] == '/' ? 1 : 0;
  if (i == path.size()) return false;
  for (;;) {
    const size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    const size_t length = i - start;
    if (length == 0) return false;
    if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.'))) return false;
    if (i == path.size()) return true;
    if (path[i] != '/') return false;
    ++i;
  }
}

}  // namespace

void tarnxml::MakeNormalPath(std::string& path) {
  if (!path.empty() && !IsNormalPath(path)) path = NormalizePath(path);
}

std::string tarnxml::NormalizePath(const std::string& path) {
  if (path.empty()) return std::string();
  if (IsNormalPath(path)) return path;
  const bool absolute = IsSeparator(path[0]);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (start == i) break;
    std::string part = path.substr(start, i - start);
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(std::move(part));  // above the start of a relative path
      }
      // "/.." is "/"
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string result;
  if (absolute) result = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) result += '/';
    result += parts[k];
  }
  if (result.empty()) result = ".";
  return result;
}

HRESULT MORWoldImportFileDocumentServices::GetFileExtension(const MORUnicodeString& path, MORUnicodeString& extension) {
  try {
    extension.str().assign(tarnxml::FileExtension(path.str()));
  } catch (const std::bad_alloc&) {
    extension.str().clear();
  }
  return S_OK;
}

namespace {

// The calendar parts of an instant in UTC, worked out here rather than by
// the C library, whose Windows one refuses instants before 1970: the same
// text on every system. False for a year an int cannot hold.
bool UtcParts(time_t when, struct tm& parts) {
  const int64_t seconds = static_cast<int64_t>(when);
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to the civil date (proleptic Gregorian calendar),
  // by 400-year eras of 146097 days that begin on a 1 March.
  const int64_t shifted = days + 719468;
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t dayOfEra = shifted - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // from 1 March
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year - 1900 < INT_MIN || year - 1900 > INT_MAX) return false;
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  parts = tm();
  parts.tm_year = static_cast<int>(year - 1900);
  parts.tm_mon = static_cast<int>(month - 1);
  parts.tm_mday = static_cast<int>(day);
  parts.tm_hour = static_cast<int>(rest / 3600);
  parts.tm_min = static_cast<int>(rest % 3600 / 60);
  parts.tm_sec = static_cast<int>(rest % 60);
  parts.tm_yday = kDaysBefore[month - 1] + static_cast<int>(day) - 1 + (leap && month > 2 ? 1 : 0);
  parts.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return true;
}

// The calendar parts of an instant in the current time zone (the current TZ
// taken into account, not the one seen first).
#if defined(_WIN32)
bool LocalParts(time_t when, struct tm& parts) {
  _tzset();
  return localtime_s(&parts, &when) == 0;
}
#else
bool LocalParts(time_t when, struct tm& parts) {
  tzset();
  return localtime_r(&when, &parts) != nullptr;
}
#endif

}  // namespace

MORUnicodeString MORTime::ConvertToString(const MORUnicodeString& format, MORTz zone) const {
  try {
    const time_t when = static_cast<time_t>(_seconds);
    if (static_cast<int64_t>(when) != _seconds) return MORUnicodeString();
    struct tm parts;
    if (zone == MORTzUTC) {
      if (!UtcParts(when, parts)) return MORUnicodeString();
    } else if (zone == MORTzLocal) {
      if (!LocalParts(when, parts)) return MORUnicodeString();
    } else {
      return MORUnicodeString();
    }
    if (format.IsEmpty()) return MORUnicodeString();
    // strftime gives 0 both for "too small" and for an empty result: a
    // trailing space told apart from the output keeps the two apart.
    const std::string pattern = format.str() + " ";
    // A time stamp is formatted for every reference of a build: a buffer on
    // the stack serves the ordinary patterns.
    char local[128];
    if (pattern.size() <= 24) {
      size_t written = std::strftime(local, sizeof local, pattern.c_str(), &parts);
      if (written > 0) return MORUnicodeString(std::string(local, written - 1));
    }
    std::vector<char> buffer(128 + pattern.size() * 4);
    for (;;) {
      size_t written = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &parts);
      if (written > 0) return MORUnicodeString(std::string(buffer.data(), written - 1));
      if (buffer.size() >= (1u << 20)) return MORUnicodeString();
      buffer.resize(buffer.size() * 4);
    }
  } catch (const std::bad_alloc&) {
    return MORUnicodeString();
  }
}
