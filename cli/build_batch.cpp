// build and check of several folders: each folder with a builder of its own,
// up to -j at once on their own threads.
#include "cli/build_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/job_folder.h"
#include "cli/stop_signals.h"
#include "cli/system/system.h"
#include "tarnxml/MORConverterTARNBuilder.h"

namespace {

// Whether a document stands at `path` (anything there counts: the build
// would replace it), and whether that could be told at all: a folder that
// cannot be searched hides what it holds.
void NoteEarlierDocument(FolderOutcome& outcome) {
  outcome.earlierDocument = cli_system::EntryExists(outcome.document, outcome.earlierKnown);
}

// Whether `path` names something that is there and is no folder.
bool IsNoFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Builds (or checks) the folder `outcome` names, with its own builder; runs
// on any thread. Memory that runs out in the program's own work fails the
// folder (the library itself never throws), and `ok` stays the truth about
// the document whatever happens after the build.
void BuildFolder(FolderOutcome& outcome, const TarnxmlCommand& command, tarnxml::ProgressSink* progress) {
  const bool check = command.kind == TarnxmlCommand::Kind::kCheck;
  try {
    NoteEarlierDocument(outcome);
    // The folder's settings give what the command line leaves out; a file
    // that is refused builds nothing.
    tarnxml::JobSettings settings;
    std::vector<tarnxml::Message> refusals;
    if (!LoadFolderSettings(outcome.folder, !command.noConfig, settings, refusals)) {
      outcome.messages = std::move(refusals);
      outcome.ok = false;
      return;
    }
    const tarnGen_Param param = EffectiveParam(command, settings);
    // A flat build over a structure document, with the mode said by no one.
    std::optional<tarnxml::Message> modeChange;
    const tarnxml::WarningSeverity modeSeverity = tarnxml::SeverityOf(settings, tarnxml::MessageKind::ModeChange);
    if (param.structureMode != 1 && !command.given.structure && !settings.structure &&
        modeSeverity != tarnxml::WarningSeverity::kIgnore)
      modeChange = ModeChangeWarning(outcome.folder, outcome.document);
    const bool modeFails = modeChange && (command.strict || modeSeverity == tarnxml::WarningSeverity::kError);
    MORConverterTARNBuilder builder(MORUnicodeString(outcome.folder), param);
    ApplyToBuilder(settings, command.exclude, builder);
    // A change of mode that fails the build leaves the earlier document as
    // it is: the build runs as a check, to report all else it would say.
    builder.SetCheckOnly(check || modeFails);
    builder.SetStrict(command.strict);
    builder.SetProgressSink(progress);
    // A stop makes the build give up at its next progress point; the hook is
    // gone before the builder is.
    const tarnxml::StopHook stop([&builder] { builder.Stop(); });
    outcome.ok = SUCCEEDED(builder.Build());
    outcome.stopped = !outcome.ok && tarnxml::StopRequested();
    outcome.instancesNotWritten = builder.InstancesNotWritten();
    outcome.excluded = builder.ExcludedFiles();
    outcome.messages.clear();
    if (modeChange) {
      if (modeSeverity == tarnxml::WarningSeverity::kError) modeChange->severity = tarnxml::Severity::Error;
      outcome.messages.push_back(*modeChange);
    }
    const std::vector<tarnxml::Message>& built = builder.Messages();
    outcome.messages.insert(outcome.messages.end(), built.begin(), built.end());
    if (modeFails && outcome.ok) {
      outcome.ok = false;
      outcome.messages.push_back({tarnxml::Severity::Error, std::string(), 0,
                                  command.strict && modeSeverity != tarnxml::WarningSeverity::kError
                                      ? "the build is strict and would change the mode: nothing is written"
                                      : "the change of mode counts as an error: nothing is written",
                                  tarnxml::MessageKind::Other});
    }
    // A file given for a folder: the builder's message says so, and there
    // is no document beside it to speak of.
    if (!outcome.ok) {
      outcome.refused = IsNoFolder(outcome.folder);
      return;
    }
    // The counts of the nodes the builder added, as written (or, in a check,
    // as they would be): the document is not read back.
    outcome.counts = builder.Counts();
    outcome.distinct = builder.Distinct();
    outcome.haveCounts = true;
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  }
}

// A folder that a stop kept from being built at all.
void MarkNotBuilt(FolderOutcome& outcome) {
  try {
    NoteEarlierDocument(outcome);
    outcome.stopped = true;
    outcome.messages.push_back({tarnxml::Severity::Error, std::string(), 0, "the build was stopped"});
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  }
}

// Stops handing out folders and waits for the workers, on every way out of
// the batch: a thread still running when its std::thread goes would end the
// process.
class Workers {
 public:
  Workers(std::atomic<size_t>& next, size_t count) : _next(next), _count(count) {}
  ~Workers() {
    _next = _count;
    for (std::thread& worker : _threads)
      if (worker.joinable()) worker.join();
  }
  std::vector<std::thread>& threads() { return _threads; }

 private:
  std::atomic<size_t>& _next;
  const size_t _count;
  std::vector<std::thread> _threads;
};

}  // namespace

void BuildBatch(const TarnxmlCommand& command, std::vector<FolderOutcome>& outcomes, tarnxml::ProgressSink* progress,
                std::ostream& err, const std::function<void(size_t)>& done) {
  const size_t count = outcomes.size();
  const size_t threads = std::min(count, static_cast<size_t>(std::max(1, command.jobs)));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) {
      if (tarnxml::StopRequested())
        MarkNotBuilt(outcomes[i]);
      else
        BuildFolder(outcomes[i], command, progress);
      done(i);
    }
  } else {
    std::mutex lock;
    std::condition_variable finished;
    std::vector<char> ready(count, 0);
    std::atomic<size_t> next{0};
    auto work = [&]() {
      for (size_t i = next++; i < count; i = next++) {
        if (tarnxml::StopRequested())
          MarkNotBuilt(outcomes[i]);
        else
          BuildFolder(outcomes[i], command, nullptr);
        std::lock_guard<std::mutex> hold(lock);
        ready[i] = 1;
        finished.notify_all();
      }
    };
    // The system may refuse threads (a process limit, no address space or
    // memory left): the batch runs with those it got, down to this thread
    // alone.
    Workers workers(next, count);
    workers.threads().reserve(threads);
    bool refused = false;
    std::string reason;
    for (size_t t = 0; t < threads; ++t) {
      try {
        workers.threads().emplace_back(work);
      } catch (const std::system_error& error) {
        refused = true;
        try {
          reason = error.code().message();
        } catch (const std::bad_alloc&) {
        }
        break;
      } catch (const std::bad_alloc&) {
        refused = true;
        reason = "out of memory";
        break;
      }
    }
    const size_t started = workers.threads().size();
    if (refused && !command.quiet) {
      err << "tarnxml: warning: " << threads << " threads were asked for, the system gave ";
      if (started == 0)
        err << "none";
      else
        err << started;
      err << " (" << reason << "); building with " << std::max<size_t>(started, 1) << '\n';
    }
    if (started == 0) work();
    for (size_t i = 0; i < count; ++i) {
      {
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [&] { return ready[i] != 0; });
      }
      done(i);
    }
  }
}
