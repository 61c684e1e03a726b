// The progress line of `tarnxml build`: the phase and its count, redrawn in
// place on standard error, shown only once the run has lasted a while, and
// erased when the run ends so that only the program's own lines stay.
#ifndef TARNXML_CLI_PROGRESS_H
#define TARNXML_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tarnxml/Progress.h"

class ProgressLine : public tarnxml::ProgressSink {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `out` (a terminal), not before `delay` has passed since
  // construction, and not more often than every `interval`.
  explicit ProgressLine(std::FILE* out, Clock::duration delay = std::chrono::seconds(1),
                        Clock::duration interval = std::chrono::milliseconds(100));
  ~ProgressLine() override;

  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override;

  // Erases the line if one is shown. Called before anything else is printed.
  void Erase();

  // The text of the line for a phase and count: "tarnxml: building nodes 12288".
  static std::string Text(tarnxml::ProgressPhase phase, uint64_t count);

 private:
  void Draw(bool phaseChanged);

  std::FILE* _out;
  Clock::time_point _start;
  Clock::duration _delay;
  Clock::duration _interval;
  Clock::time_point _lastDraw;
  tarnxml::ProgressPhase _phase = tarnxml::ProgressPhase::kListing;
  uint64_t _count = 0;
  bool _shown = false;
};

// Whether `build` should show progress: standard error is a terminal that can
// redraw a line, and the run is not under CI.
bool ProgressWanted();

// How long a build runs before its progress line appears: TARNXML_PROGRESS_DELAY
// in seconds (a decimal number, 0 shows the line from the start), 1 second when
// it is unset or empty. A value that is not a number of seconds is ignored:
// the default holds and `warning` (when given) gets the text that says so;
// otherwise `warning` is left empty.
ProgressLine::Clock::duration ProgressDelay(std::string* warning);

#endif
