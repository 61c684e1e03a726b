// Reading design documents ahead of the finder, on a few threads of their own.
//
// The finder opens its documents one after the other, and in a flat folder of
// many small documents most of a build's start is spent waiting on the file
// system. A tarnxml::DesignReadAhead is handed the documents the finder will
// open, in the order it will most likely ask for them, and reads and parses
// them on helper threads while the finder builds its model objects. The
// finder still takes every document in its own order and reports everything
// itself, on its own thread: the messages, their order and what is built are
// the same whatever the number of threads. A worker records what it found
// (the read's status, the file's information, the parse and its refusal, or
// the exception it met) and reports nothing.
//
// At most 64 documents per helper are held read and not yet taken (a parsed
// document is small), so the memory the read-ahead holds does not grow with
// the folder.
#ifndef TARNXML_PLATFORM_DESIGN_READ_AHEAD_H
#define TARNXML_PLATFORM_DESIGN_READ_AHEAD_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/design/design_document.h"
#include "platform/env/env.h"

namespace tarnxml {

// What reading one design document gave: the read and, when it found a
// regular file, the parse of its bytes.
struct DesignRead {
  Status status;  // of the read; its message names the file
  FileInfo info;
  bool parsed = false;  // the bytes were parsed (a regular file was read)
  HRESULT parseResult = E_FAIL;
  DesignDocument document;
  std::vector<DesignDocumentError> errors;  // every refusal of the parse, in document order
  // Read on a helper: the platform calls the parse made, which the finder
  // asks of the env when it takes the document, and, when there were any,
  // the bytes, should the env refuse one and the parse have to be redone.
  std::vector<Call> calls;
  std::string bytes;
  // Of a document that parsed: the access test of its file, answered from
  // the read when the env can (Env::FileAccessAhead), on whichever thread
  // read it.
  bool accessAhead = false;
  Status access;
  // What the read or the parse threw (out of memory), to be thrown again on
  // the finder's thread, where the build's guard turns it into its message.
  std::exception_ptr exception;
};

// Reads the design document at `path` (a system path) through `env` and
// parses it when it is a regular file; the bytes are kept in `read.bytes`.
// Reports nothing; may throw.
// With `answerAccess`, a document that parsed also gets the access test of
// its file answered from the read, when the env can (Env::FileAccessAhead).
void ReadDesign(Env* env, const std::string& path, DesignRead& read, bool answerAccess = true);

// How many threads read design documents for one build: TARNXML_THREADS when
// it is a whole number from 1 (at most kMaxReadingThreads), otherwise the
// processors the process may run on, at most kDefaultReadingThreadsCap. 1 reads on the build's
// own thread alone. The variable is read through the current env.
constexpr size_t kMaxReadingThreads = 64;
constexpr size_t kDefaultReadingThreadsCap = 8;
size_t ReadingThreadsWanted();

// The threads that read design documents are one budget for the whole
// process: builds that run at once (a batch on several threads) share it
// instead of each starting as many. A build always reads on its own thread;
// while a ReadingThreadBudget is alive it counts that thread and holds the
// helpers it could take: as many as keep the threads reading in the process,
// its own included, within `budget`, and at most `budget - 1`.
class ReadingThreadBudget {
 public:
  explicit ReadingThreadBudget(size_t budget);
  ~ReadingThreadBudget();
  ReadingThreadBudget(const ReadingThreadBudget&) = delete;
  ReadingThreadBudget& operator=(const ReadingThreadBudget&) = delete;

  size_t helpers() const { return _helpers; }
  // The threads of the process that hold a place in the budget now.
  static size_t Busy();

 private:
  size_t _helpers = 0;
};

class DesignReadAhead {
 public:
  // Starts reading `paths` (system paths, each at most once; the texts must
  // outlive the read-ahead) on up to `helpers` threads. Threads that cannot
  // be started are done without: the finder then reads those documents
  // itself.
  DesignReadAhead(Env* env, std::vector<const std::string*> paths, size_t helpers);
  // Stops the helpers (a document being read is finished and dropped) and
  // waits for them.
  ~DesignReadAhead();
  DesignReadAhead(const DesignReadAhead&) = delete;
  DesignReadAhead& operator=(const DesignReadAhead&) = delete;

  // The document at position `index` of the paths: true with `read` filled
  // when a helper read it (waiting for one that is being read), false when no
  // helper has started on it, which then none will: the caller reads it. Each
  // index is taken once.
  bool Take(size_t index, DesignRead& read);

  size_t helpers() const { return _threads.size(); }

 private:
  // A slot goes kWaiting -> kReading -> kReady -> kTaken when a helper reads
  // it, kWaiting -> kTaken when the finder reads it itself; the first two
  // steps are claims, made by exchange, so that one of them reads it.
  enum SlotState : unsigned char { kWaiting, kReading, kReady, kTaken };
  struct Slot {
    std::atomic<unsigned char> state{kWaiting};
    DesignRead read;
  };

  void Work();
  // Claims the next slot no one has claimed and reads it into the slot;
  // false when none is left. Runs on a helper, or on the finder's thread
  // while it waits.
  bool ReadNext();

  Env* _env;
  std::vector<const std::string*> _paths;
  std::unique_ptr<Slot[]> _slots;
  // The documents read or being read and not yet taken: a helper sleeps
  // while they are _window, and is woken when they are down to half of it,
  // so that the threads hand over work in runs rather than one by one.
  size_t _window;
  std::atomic<size_t> _held{0};
  std::atomic<size_t> _next{0};  // the next slot for a helper to claim
  std::atomic<bool> _stop{false};
  std::atomic<size_t> _helpersSleeping{0};
  std::atomic<bool> _finderWaiting{false};
  std::mutex _lock;  // for sleeping and waking only
  std::condition_variable _helperWake;
  std::condition_variable _finderWake;
  std::vector<std::thread> _threads;
};

}  // namespace tarnxml

#endif
