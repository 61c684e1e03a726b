// Design documents read and parsed on helper threads ahead of the finder; see
// read_ahead.h.
#include "platform/design/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <utility>

#include "platform/diag/platform_call.h"

namespace tarnxml {

namespace {

std::atomic<size_t> g_readingThreads{0};

// Documents held read and not yet taken, per helper: enough that the helpers
// are woken by long runs (a wake-up costs more than reading a small document),
// few enough that the memory stays small.
constexpr size_t kHeldPerHelper = 64;

}  // namespace

void ReadDesign(Env* env, const std::string& path, DesignRead& read, bool answerAccess) {
  read.status = env->ReadFileAndInfo(path, read.bytes, read.info);
  if (!read.status.ok() || !read.info.exists || read.info.directory || !read.info.regular) return;
  read.parsed = true;
  read.parseResult = ParseDesignDocument(path, read.bytes, read.document, read.errors);
  // The build's filter tests the file of every document's root: the env
  // answers it here, from the read just made, when it can.
  if (answerAccess && SUCCEEDED(read.parseResult)) read.accessAhead = env->FileAccessAhead(path, read.access);
}

size_t ReadingThreadsWanted() {
  std::string value;
  if (CurrentEnv()->GetEnv("TARNXML_THREADS", value) && !value.empty() && value.size() <= 4 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const size_t wanted = static_cast<size_t>(std::stoul(value));
    if (wanted >= 1) return std::min(wanted, kMaxReadingThreads);
  }
  return std::max<size_t>(1, std::min(CurrentEnv()->Processors(), kDefaultReadingThreadsCap));
}

ReadingThreadBudget::ReadingThreadBudget(size_t budget) {
  size_t busy = g_readingThreads.fetch_add(1) + 1;
  if (budget <= 1) return;
  for (;;) {
    const size_t take = std::min(budget - 1, busy >= budget ? 0 : budget - busy);
    if (take == 0) return;
    if (g_readingThreads.compare_exchange_weak(busy, busy + take)) {
      _helpers = take;
      return;
    }
  }
}

ReadingThreadBudget::~ReadingThreadBudget() { g_readingThreads.fetch_sub(_helpers + 1); }

size_t ReadingThreadBudget::Busy() { return g_readingThreads.load(); }

DesignReadAhead::DesignReadAhead(Env* env, std::vector<const std::string*> paths, size_t helpers)
    : _env(env),
      _paths(std::move(paths)),
      _slots(new Slot[_paths.size()]),
      _window(std::max<size_t>(1, helpers) * kHeldPerHelper) {
  helpers = std::min(helpers, _paths.size());
  _threads.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) {
    try {
      _threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far read; the finder reads the rest
    } catch (const std::bad_alloc&) {
      break;  // the same: a thread's own state could not be made
    }
  }
}

DesignReadAhead::~DesignReadAhead() {
  _stop = true;
  { std::lock_guard<std::mutex> hold(_lock); }
  _helperWake.notify_all();
  for (std::thread& thread : _threads) thread.join();
}

bool DesignReadAhead::ReadNext() {
  const size_t count = _paths.size();
  for (;;) {
    const size_t index = _next++;
    if (index >= count) return false;
    Slot& slot = _slots[index];
    unsigned char expected = kWaiting;
    if (!slot.state.compare_exchange_strong(expected, kReading)) continue;  // the finder read it itself
    ++_held;

    DesignRead read;
    try {
      // The platform calls of the parse (the digest of a derived uuid) are
      // asked of the env by the finder when it takes the document.
      PlatformCallRecording recording(read.calls);
      ReadDesign(_env, *_paths[index], read);
      if (read.calls.empty()) std::string().swap(read.bytes);
    } catch (...) {
      read.exception = std::current_exception();
    }
    slot.read = std::move(read);
    slot.state = kReady;
    if (_finderWaiting) {
      { std::lock_guard<std::mutex> hold(_lock); }
      _finderWake.notify_one();
    }
    return true;
  }
}

void DesignReadAhead::Work() {
  for (;;) {
    if (_stop) return;
    if (_held >= _window) {
      std::unique_lock<std::mutex> hold(_lock);
      ++_helpersSleeping;
      _helperWake.wait(hold, [this] { return _stop || _held <= _window / 2; });
      --_helpersSleeping;
      continue;
    }
    if (!ReadNext()) return;
  }
}

bool DesignReadAhead::Take(size_t index, DesignRead& read) {
  Slot& slot = _slots[index];
  unsigned char state = kWaiting;
  if (slot.state.compare_exchange_strong(state, kTaken) || state == kTaken) return false;
  // Being read, or read. While a helper reads it, the finder reads the
  // next documents itself rather than wait (a helper may have lost its
  // processor); with none left to read it gives way a few times, then sleeps.
  for (int turn = 0; slot.state != kReady;) {
    if (_held < _window && ReadNext()) continue;
    if (turn++ < 64) {
      std::this_thread::yield();
      continue;
    }
    std::unique_lock<std::mutex> hold(_lock);
    _finderWaiting = true;
    _finderWake.wait(hold, [&slot] { return slot.state == kReady; });
    _finderWaiting = false;
  }
  read = std::move(slot.read);
  slot.read = DesignRead();
  slot.state = kTaken;
  const size_t held = --_held;
  if (held <= _window / 2 && _helpersSleeping > 0) {
    { std::lock_guard<std::mutex> hold(_lock); }
    _helperWake.notify_all();
  }
  return true;
}

}  // namespace tarnxml
