// A build of one job folder for the package (python/build.h).
//
// The calling thread waits for the building thread without the lock: every
// few hundredths of a second, and at each progress report of the build, it
// takes the lock, lets the interpreter handle its signals (Ctrl-C) and hands
// the report to the callback. An exception there stops the build; it is
// raised once the build has ended and cleaned up.
#include "build.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "records.h"
#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/JobSettings.h"
#include "tarnxml/MORConverterTARNBuilder.h"
#include "tarnxml/Messages.h"
#include "tarnxml/Names.h"
#include "tarnxml/Progress.h"

namespace tarnxml_python {

using namespace pybind11::literals;

namespace {

// How often the waiting thread looks at the interpreter's signals: well
// within the second a user waits after Ctrl-C.
constexpr std::chrono::milliseconds kSignalPoll(50);

// Carries the progress reports of the building thread to the waiting one,
// and tells it when the build is over. With a callback, the building thread
// waits at each report until the callback has had it: a callback that
// raises stops the build at that very report, and one that takes its time
// holds the build, as a callback on the building thread would.
class Relay : public tarnxml::ProgressSink {
 public:
  using Reports = std::deque<std::pair<tarnxml::ProgressPhase, uint64_t>>;

  explicit Relay(bool callback) : _callback(callback) {}

  void OnProgress(tarnxml::ProgressPhase phase, uint64_t count) override {
    if (!_callback) return;
    std::unique_lock<std::mutex> lock(_mutex);
    if (_passThrough) return;
    // Runs inside the build, which nothing may throw into: a report that
    // finds no memory is left out, as the next one says more anyway.
    try {
      _reports.emplace_back(phase, count);
    } catch (const std::bad_alloc&) {
      return;
    }
    const uint64_t mine = ++_posted;
    _changed.notify_all();
    _changed.wait(lock, [&] { return _acknowledged >= mine || _passThrough; });
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(_mutex);
    _finished = true;
    _changed.notify_all();
  }
  // Waits (at most `most`) for reports or the end; gives the reports that
  // came, the number to acknowledge once they are handled, and whether the
  // build has ended.
  bool Await(std::chrono::milliseconds most, Reports& reports, uint64_t& upTo) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, most, [this] { return _finished || !_reports.empty(); });
    reports.swap(_reports);
    upTo = _posted;
    return _finished;
  }
  // The reports up to `upTo` are handled: the build goes on.
  void Acknowledge(uint64_t upTo) {
    std::lock_guard<std::mutex> lock(_mutex);
    _acknowledged = upTo;
    _changed.notify_all();
  }
  // No more reports are handled: the build no longer waits for them.
  void PassThrough() {
    std::lock_guard<std::mutex> lock(_mutex);
    _passThrough = true;
    _changed.notify_all();
  }

 private:
  const bool _callback;
  std::mutex _mutex;
  std::condition_variable _changed;
  Reports _reports;
  uint64_t _posted = 0;
  uint64_t _acknowledged = 0;
  bool _passThrough = false;
  bool _finished = false;
};

// The options of a build: each one given (>= 0), or -1 to take it from the
// folder's settings (0 when they give none).
tarnGen_Param SettledParam(const tarnxml::JobSettings& settings, int structure, int timeModified, int suffixIds,
                           int childMode, int parameterRelationMode, int documentRelationMode, int objectMode) {
  tarnGen_Param param;
  tarnxml::ApplyJobSettings(settings, param);
  if (structure >= 0) param.structureMode = structure;
  if (timeModified >= 0) param.writeTimeModified = timeModified ? 1 : 0;
  if (suffixIds >= 0) param.suffixIdValues = suffixIds ? 1 : 0;
  if (childMode >= 0) param.updateChildMode = childMode;
  if (parameterRelationMode >= 0) param.updateParameterRelationMode = parameterRelationMode;
  if (documentRelationMode >= 0) param.updateDocumentRelationMode = documentRelationMode;
  if (objectMode >= 0) param.updateObjectMode = objectMode;
  return param;
}

// Whether something stands where the folder's document goes.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// What a build of `folder` gave, as tarnxml.BuildResult: `builder` is the
// one that ran (none when the folder's settings were refused). The counts
// are under the keys of the program's JSON, each None when the build
// failed; the excluded files by their paths in the folder; the earlier
// document only for a build that failed.
py::object BuildResult(const std::string& folder, const std::string& document, bool ok, bool check,
                       const std::vector<tarnxml::Message>& messages, const MORConverterTARNBuilder* builder,
                       bool earlier) {
  const bool counted = ok && builder;
  py::dict counts = counted ? CountsDict(builder->Counts(), builder->Distinct())
                            : CountsDict(tarnxml::DocumentCounts(), tarnxml::DistinctCounts());
  if (!counted)
    for (const py::handle key : py::list(counts)) counts[key] = py::none();
  const int64_t notWritten = counted ? builder->InstancesNotWritten() : -1;
  const py::object instancesNotWritten = notWritten >= 0 ? py::object(py::int_(notWritten)) : py::object(py::none());
  int64_t warnings = 0, errors = 0;
  for (const tarnxml::Message& message : messages) ++(message.severity == tarnxml::Severity::Error ? errors : warnings);
  counts["instances_not_written"] = instancesNotWritten;
  counts["warnings"] = warnings;
  counts["errors"] = errors;
  py::list excluded;
  if (builder)
    for (const std::string& name : builder->ExcludedFiles())
      excluded.append(PathText(tarnxml::PathInFolder(folder, name)));
  return ResultClass("BuildResult")(
      "ok"_a = ok, "folder"_a = PathText(folder),
      "document"_a = ok ? py::object(PathText(document)) : py::object(py::none()), "check"_a = check,
      "counts"_a = counts, "instances_not_written"_a = instancesNotWritten, "messages"_a = MessageList(messages),
      "excluded"_a = excluded,
      "earlier_document"_a = !ok && earlier ? py::object(PathText(document)) : py::object(py::none()));
}

}  // namespace

py::object Build(const std::string& folder, int structure, int timeModified, int suffixIds, int childMode,
                 int parameterRelationMode, int documentRelationMode, int objectMode, bool strict, bool check,
                 bool useConfig, const std::vector<std::string>& exclude, py::object progress) {
  // The folder's settings, as the program reads them; a file that is
  // refused builds nothing.
  const std::string document = tarnxml::DocumentPathOf(folder);
  tarnxml::JobSettings settings;
  std::vector<tarnxml::Message> early;
  if (useConfig && !tarnxml::ReadJobSettings(folder, settings, &early))
    return BuildResult(folder, document, false, check, early, nullptr, Exists(document));
  const tarnGen_Param param = SettledParam(settings, structure, timeModified, suffixIds, childMode,
                                           parameterRelationMode, documentRelationMode, objectMode);
  // A flat build over a document that holds instances, with the mode said
  // by no one, warns as the program does.
  const tarnxml::WarningSeverity modeSeverity = tarnxml::SeverityOf(settings, tarnxml::MessageKind::ModeChange);
  bool modeChange = false;
  if (param.structureMode != 1 && structure < 0 && !settings.structure &&
      modeSeverity != tarnxml::WarningSeverity::kIgnore) {
    std::vector<tarnxml::Message> ignored;
    const std::optional<bool> holds = Exists(document) ? tarnxml::HoldsInstances(document, &ignored) : std::nullopt;
    modeChange = holds && *holds;
  }
  const bool modeFails = modeChange && (strict || modeSeverity == tarnxml::WarningSeverity::kError);
  if (modeChange)
    early.push_back(
        {modeSeverity == tarnxml::WarningSeverity::kError ? tarnxml::Severity::Error : tarnxml::Severity::Warning,
         std::string(), 0,
         "the earlier " + document +
             " holds instances; this flat build writes none (--structure keeps them, or structure = "
             "true in " +
             tarnxml::PathInFolder(folder, tarnxml::JobSettingsFileName()) + ")",
         tarnxml::MessageKind::ModeChange});
  const bool earlier = Exists(document);
  auto builder = std::make_unique<MORConverterTARNBuilder>(MORUnicodeString(folder), param);
  std::vector<std::string> globs = settings.exclude;
  globs.insert(globs.end(), exclude.begin(), exclude.end());
  if (!globs.empty()) builder->SetExclusions(globs);
  for (const tarnxml::KindSeverity& each : settings.severities) builder->SetWarningSeverity(each.kind, each.severity);
  builder->SetCheckOnly(check || modeFails);
  builder->SetStrict(strict);
  Relay relay(!progress.is_none());
  builder->SetProgressSink(&relay);

  HRESULT result = E_FAIL;
  std::thread worker;
  // Whatever leaves this function, the build has ended before: a stop is
  // asked for and the building thread joined, without the lock it may wait for.
  struct Joiner {
    std::thread& worker;
    MORConverterTARNBuilder& builder;
    Relay& relay;
    ~Joiner() {
      if (!worker.joinable()) return;
      builder.Stop();
      relay.PassThrough();
      py::gil_scoped_release unlocked;
      worker.join();
    }
  } joiner{worker, *builder, relay};
  {
    py::gil_scoped_release unlocked;
    try {
      worker = std::thread([&] {
        result = builder->Build();
        relay.Finish();
      });
    } catch (const std::system_error&) {
      // No thread to spare: the build cannot run. Nothing was touched.
    }
  }
  if (!worker.joinable()) throw std::runtime_error("the build cannot start: no thread can be made for it");

  // The first Python exception (a raising callback, Ctrl-C) stops the build;
  // the callback is not called again after it.
  std::optional<py::error_already_set> raised;
  Relay::Reports reports;
  for (bool finished = false; !finished;) {
    uint64_t upTo = 0;
    {
      py::gil_scoped_release unlocked;
      finished = relay.Await(kSignalPoll, reports, upTo);
    }
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      for (const auto& report : reports) progress(tarnxml::ProgressPhaseName(report.first), report.second);
    } catch (py::error_already_set& error) {
      // The stop is asked for before the build goes on from its report; a
      // second Ctrl-C while the build ends adds nothing to the first.
      if (!raised) raised.emplace(std::move(error));
      builder->Stop();
      relay.PassThrough();
    }
    reports.clear();
    relay.Acknowledge(upTo);
  }
  {
    py::gil_scoped_release unlocked;
    worker.join();
  }

  bool ok = SUCCEEDED(result);
  std::vector<tarnxml::Message> messages = early;
  messages.insert(messages.end(), builder->Messages().begin(), builder->Messages().end());
  if (modeFails && ok) {
    ok = false;
    messages.push_back({tarnxml::Severity::Error, std::string(), 0,
                        strict && modeSeverity != tarnxml::WarningSeverity::kError
                            ? "the build is strict and would change the mode: nothing is written"
                            : "the change of mode counts as an error: nothing is written",
                        tarnxml::MessageKind::Other});
  }
  py::object outcome = BuildResult(folder, document, ok, check, messages, builder.get(), earlier);
  if (raised) {
    // The builder's memory goes before the exception is raised.
    {
      py::gil_scoped_release unlocked;
      builder.reset();
    }
    throw std::move(*raised);
  }
  return outcome;
}

}  // namespace tarnxml_python
