#include "cli/progress.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "cli/terminal.h"

namespace {

// Back to the start of the line and clear to its end.
const char kClearLine[] = "\r\033[K";

const char kDelayVariable[] = "TARNXML_PROGRESS_DELAY";

// A day: far beyond any build a person watches, and small enough that the
// duration cannot overflow.
const double kLongestDelaySeconds = 86400;

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, Clock::duration delay, Clock::duration interval)
    : _out(out), _start(Clock::now()), _delay(delay), _interval(interval) {}

ProgressLine::~ProgressLine() { Erase(); }

std::string ProgressLine::Text(tarnxml::ProgressPhase phase, uint64_t count) {
  std::string text = std::string("tarnxml: ") + tarnxml::ProgressPhaseName(phase);
  if (count > 0) text += " " + std::to_string(count);
  return text;
}

void ProgressLine::OnProgress(tarnxml::ProgressPhase phase, uint64_t count) {
  // A phase that begins is always drawn; counts at most every interval.
  const bool phaseChanged = count == 0;
  _phase = phase;
  _count = count;
  // Called inside the build, which nothing may throw into: a line that
  // finds no memory to be made is not drawn.
  try {
    Draw(phaseChanged);
  } catch (const std::bad_alloc&) {
  }
}

void ProgressLine::Draw(bool phaseChanged) {
  Clock::time_point now = Clock::now();
  if (now - _start < _delay) return;
  if (_shown && !phaseChanged && now - _lastDraw < _interval) return;
  std::string line = kClearLine + Text(_phase, _count);
  std::fputs(line.c_str(), _out);
  std::fflush(_out);
  _shown = true;
  _lastDraw = now;
}

void ProgressLine::Erase() {
  if (!_shown) return;
  std::fputs(kClearLine, _out);
  std::fflush(_out);
  _shown = false;
}

bool ProgressWanted() {
  if (!tarnxml::IsTerminal(tarnxml::StandardStream::kError)) return false;
  const char* ci = std::getenv("CI");
  if (ci && *ci) return false;
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return false;
  return true;
}

ProgressLine::Clock::duration ProgressDelay(std::string* warning) {
  const ProgressLine::Clock::duration fallback = std::chrono::seconds(1);
  if (warning) warning->clear();
  const char* text = std::getenv(kDelayVariable);
  if (!text || !*text) return fallback;
  // Plain decimal seconds only: no sign, no exponent, no hexadecimal, no
  // "inf" or "nan", which strtod would all take.
  bool digits = false;
  bool point = false;
  bool plain = true;
  for (const char* c = text; *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      digits = true;
    } else if (*c == '.' && !point) {
      point = true;
    } else {
      plain = false;
      break;
    }
  }
  double seconds = plain && digits ? std::strtod(text, nullptr) : -1;
  if (!(seconds >= 0 && seconds <= kLongestDelaySeconds)) {
    if (warning)
      *warning = std::string(kDelayVariable) + "='" + text +
                 "' is not a number of seconds from 0 to 86400; the progress line shows after 1 second";
    return fallback;
  }
  return std::chrono::duration_cast<ProgressLine::Clock::duration>(std::chrono::duration<double>(seconds));
}
