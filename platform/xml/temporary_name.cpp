// Temporary names that say who writes them, and the look for files that
// writers left behind.
#include "platform/xml/temporary_name.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/diag/messages.h"
#include "platform/env/env.h"

namespace tarnxml {

namespace {

const char kTemporaryMark[] = ".tmp-";
// The host field of a writer whose machine name is unknown: encoding never
// gives a lone '%'.
const char kUnknownHost[] = "%";
// Longer encoded names are not carried, so that the whole name stays well
// within what a file system allows for one entry.
constexpr size_t kLongestHost = 96;

bool PlainHostByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string EncodeHost(const std::string& host) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : host) {
    if (PlainHostByte(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  if (encoded.empty() || encoded.size() > kLongestHost) return kUnknownHost;
  return encoded;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // encoding writes upper case only
}

// The host a name carries, as EncodeHost wrote it; false for any other text.
bool DecodeHost(const std::string& encoded, std::string& host) {
  host.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(encoded[i]);
    if (PlainHostByte(c)) {
      host += static_cast<char>(c);
      continue;
    }
    if (c != '%' || i + 2 >= encoded.size()) return false;
    const int high = HexValue(encoded[i + 1]);
    const int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0) return false;
    const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
    if (PlainHostByte(byte)) return false;  // never encoded: not our name
    host += static_cast<char>(byte);
    i += 2;
  }
  return !host.empty();
}

// Digits (or hexadecimal digits in lower case), few enough to fit a number.
bool AllOf(const std::string& text, bool hex) {
  if (text.empty() || text.size() > (hex ? 16u : 18u)) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(hex && c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

std::string Prefix(const std::string& fileName) { return "." + fileName + kTemporaryMark; }

// "process 123 on this machine" / "process 123 on the machine \"h\"".
std::string Writer(const TemporaryWriter& writer, bool thisHost) {
  std::string text = "process " + std::to_string(writer.pid);
  return thisHost ? text + " on this machine" : text + " on the machine \"" + writer.host + "\"";
}

}  // namespace

std::string TemporaryName(const std::string& fileName) {
  static std::atomic<unsigned long> sequence{0};
  const unsigned long n = ++sequence;
  Env* env = CurrentEnv();
  const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, "-%lld-%lu-%llx", static_cast<long long>(env->ProcessId()), n, ticks);
  return Prefix(fileName) + EncodeHost(env->HostName()) + suffix;
}

bool IsTemporaryOf(const std::string& fileName, const std::string& entry) {
  const std::string prefix = Prefix(fileName);
  return entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0;
}

bool ParseTemporaryName(const std::string& fileName, const std::string& entry, TemporaryWriter& writer) {
  writer = TemporaryWriter();
  if (!IsTemporaryOf(fileName, entry)) return false;
  std::string rest = entry.substr(Prefix(fileName).size());
  // From the right: TICKS, N and PID; the host (which may hold '-') is what
  // comes before them.
  std::string fields[3];
  for (int i = 2; i >= 0; --i) {
    const size_t dash = rest.rfind('-');
    if (dash == std::string::npos) return false;
    fields[i] = rest.substr(dash + 1);
    rest.erase(dash);
  }
  if (!AllOf(fields[0], false) || !AllOf(fields[1], false) || !AllOf(fields[2], true)) return false;
  const long long pid = std::stoll(fields[0]);
  if (pid <= 0) return false;
  writer.pid = pid;
  if (rest == kUnknownHost) return true;
  if (!DecodeHost(rest, writer.host) || EncodeHost(writer.host) != rest) return false;
  writer.hostKnown = true;
  return true;
}

size_t TidyTemporaryFiles(const std::string& folder, const std::string& fileName, bool removeDead) {
  Env* env = CurrentEnv();
  // Housekeeping, not a step of the build: the look is not one of the
  // build's platform operations, and a folder that cannot be listed is the
  // build's own listing to report.
  std::vector<std::string> names;
  if (!env->ListDirectory(folder, names).ok()) return 0;
  std::vector<std::string> leftovers;
  for (const std::string& name : names)
    if (IsTemporaryOf(fileName, name)) leftovers.push_back(name);
  if (leftovers.empty()) return 0;
  std::sort(leftovers.begin(), leftovers.end());

  const std::string thisHost = env->HostName();
  const int64_t thisProcess = env->ProcessId();
  const std::string base = folder == "/" ? folder : folder + "/";
  for (const std::string& name : leftovers) {
    const std::string path = base + name;
    TemporaryWriter writer;
    if (!ParseTemporaryName(fileName, name, writer)) {
      ReportWarning(MessageKind::Other, path, 0,
                    "a temporary file whose name does not say which build wrote it; left as it is (remove it once "
                    "no build of this folder runs)");
      continue;
    }
    const bool sameHost = writer.hostKnown && !thisHost.empty() && writer.host == thisHost;
    if (!sameHost) {
      ReportWarning(MessageKind::Other, path, 0,
                    "a temporary file of " +
                        (writer.hostKnown ? Writer(writer, false)
                                          : "process " + std::to_string(writer.pid) + " on an unknown machine") +
                        ", which this machine cannot look at; left as it is (remove it once no build runs there)");
      continue;
    }
    const ProcessState state = writer.pid == thisProcess ? ProcessState::kRunning : env->ProcessOnThisHost(writer.pid);
    if (state == ProcessState::kRunning) {
      ReportWarning(MessageKind::Other, path, 0,
                    "a temporary file of " + Writer(writer, true) +
                        ", which is running (a build of this folder, or a process that took the id of one that "
                        "ended); left as it is");
      continue;
    }
    if (state == ProcessState::kUnknown) {
      ReportWarning(
          MessageKind::Other, path, 0,
          "a temporary file of " + Writer(writer, true) + ", which the system cannot say is gone; left as it is");
      continue;
    }
    const std::string left =
        "a temporary file left by a build that did not finish (" + Writer(writer, true) + " is gone)";
    if (!removeDead) {
      ReportWarning(MessageKind::Other, path, 0, left + "; a build of the folder removes it");
      continue;
    }
    const Status removed = env->RemoveFile(path);
    if (removed.ok()) {
      ReportWarning(MessageKind::Other, path, 0, "removed " + left);
    } else {
      ReportWarning(
          MessageKind::Other, path, 0,
          left + ", and it cannot be removed: " + (removed.message.empty() ? std::string("failed") : removed.message));
    }
  }
  return leftovers.size();
}

}  // namespace tarnxml
