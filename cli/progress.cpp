#include "cli/progress.h"

#include <cstdlib>
#include <cstring>

#include "cli/terminal.h"

namespace {

// Back to the start of the line and clear to its end.
const char kClearLine[] = "\r\033[K";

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
  Draw(phaseChanged);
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

ProgressLine::Clock::duration ProgressDelay() {
  const char* text = std::getenv("TARNXML_PROGRESS_DELAY");
  if (text && *text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Digits and one point only: no sign, no exponent, no "inf" or "nan".
    const bool plain = std::strspn(text, "0123456789.") == std::strlen(text);
    if (plain && end && *end == '\0' && seconds >= 0 && seconds <= 86400)
      return std::chrono::duration_cast<ProgressLine::Clock::duration>(std::chrono::duration<double>(seconds));
  }
  return std::chrono::seconds(1);
}

bool ProgressWanted() {
  if (!tarnxml::IsTerminal(tarnxml::StandardStream::kError)) return false;
  const char* ci = std::getenv("CI");
  if (ci && *ci) return false;
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return false;
  return true;
}
