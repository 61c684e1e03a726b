#include "views/exchange_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "tarnxml/Names.h"
#include "views/exchange_parse.h"

namespace tarnxml {

namespace {

// Size of the pieces the file is read in, at the least.
constexpr size_t kPiece = 1 << 20;

constexpr const char* kOutOfMemory = "out of memory while reading the document";

// A failure of the env as the views report it: one that ran out of memory
// without a message (the env could not build one) is about the document.
ViewStatus Named(const Status& status, const std::string& file) {
  return ViewStatus::OfEnv(status, file, status.code == E_OUTOFMEMORY ? kOutOfMemory : "cannot be read");
}

ViewStatus Stream(Env& env, const std::string& file, const ExchangeReadOptions& options, ExchangeData& document) {
  ExchangeParser reader(file, options);
  if (!reader.ok()) return reader.OutOfMemory();
  // A FIFO given by name is read as a stream; one that gets no writer is
  // refused by the env after a while, never waited on for ever.
  std::unique_ptr<SequentialFile> input;
  Status opened = env.NewSequentialFile(file, SequentialFileOptions(), input);
  if (!opened.ok()) return Named(opened, file);
  if (input->Size() > 0) reader.Expect(input->Size());
  for (;;) {
    // A piece is filled whole unless the input ends: a pipe hands over a
    // little at a time.
    const size_t piece = reader.NextPiece(kPiece);
    char* buffer = static_cast<char*>(reader.Buffer(piece));
    if (!buffer) return reader.OutOfMemory();
    size_t got = 0;
    bool end = false;
    while (got < piece) {
      size_t some = 0;
      Status read = input->Read(buffer + got, piece - got, some);
      if (!read.ok()) return Named(read, file);
      if (some == 0) {
        end = true;
        break;
      }
      got += some;
    }
    if (!reader.Parse(got, end)) return reader.status();
    if (end) break;
  }
  return reader.Finish(document);
}

// What stands at `file`, as the env tells it; absent is a failure here.
ViewStatus Look(Env& env, const std::string& file, FileInfo& info) {
  Status status = env.Stat(file, info);
  if (!status.ok()) return Named(status, file);
  if (!info.exists) return ViewStatus::InFile(E_MOR_NOTFOUND, file, "no such file or folder");
  return ViewStatus::OK();
}

}  // namespace

ExchangeTexts::ExchangeTexts() : _starts{0, 0} {}

bool ExchangeTexts::Intern(std::string_view text, ExchangeText& number) {
  if (text.empty()) {
    number = 0;
    return true;
  }
  auto textOf = [this](uint32_t held) { return Get(held); };
  _index.Reserve(_index.size() + 1, textOf);
  const TextIndex::Place place = _index.Look(text, textOf);
  if (place.number != TextIndex::kNone) {
    number = place.number;
    return true;
  }
  if (_bytes.size() + text.size() > UINT32_MAX || Count() >= UINT32_MAX - 1) return false;
  _bytes.append(text.data(), text.size());
  number = static_cast<ExchangeText>(Count());
  _starts.push_back(static_cast<uint32_t>(_bytes.size()));
  _index.Put(place, number);
  return true;
}

void ExchangeTexts::Seal() {
  _index.Clear();
  _bytes.shrink_to_fit();
  _starts.shrink_to_fit();
}

std::vector<size_t> ExchangeData::OwnedNodes(const ExchangeNode& node) const {
  std::vector<size_t> owned;
  for (ExchangeIndex i = node.firstOwned; i != kExchangeNone; i = nodes[i].nextOwned) owned.push_back(i);
  return owned;
}

const ExchangeFile* ExchangeData::FileOf(const ExchangeNode& node) const {
  ExchangeIndex index = node.fileIndex;
  if (index == kExchangeNone && node.representationIndex != kExchangeNone) {
    index = nodes[node.representationIndex].fileIndex;
  }
  return index == kExchangeNone ? nullptr : &files[index];
}

ViewStatus ParseExchangeDocument(const std::string& text, const std::string& source, ExchangeData& document,
                                 const ExchangeReadOptions& options) {
  document = ExchangeData();
  try {
    ExchangeParser reader(source, options);
    if (!reader.ok()) return reader.OutOfMemory();
    // Handed over in pieces, as a file is read, so that both ways meet the
    // same parser.
    size_t at = 0;
    do {
      const size_t size = std::min(reader.NextPiece(kPiece), text.size() - at);
      void* buffer = reader.Buffer(size == 0 ? 1 : size);
      if (!buffer) return reader.OutOfMemory();
      std::memcpy(buffer, text.data() + at, size);
      at += size;
      if (!reader.Parse(size, at == text.size())) return reader.status();
    } while (at < text.size());
    return reader.Finish(document);
  } catch (const std::bad_alloc&) {
    document = ExchangeData();
    return ViewStatus::InFile(E_OUTOFMEMORY, source, kOutOfMemory);
  }
}

ViewStatus ReadExchangeDocument(const MORUnicodeString& path, ExchangeData& document, std::string* readPath,
                                const ExchangeReadOptions& options) {
  document = ExchangeData();
  // "\\" counts as a separator, as in the library's paths.
  std::string file = path.str();
  std::replace(file.begin(), file.end(), '\\', '/');
  if (file.empty()) return ViewStatus::Error(E_INVALIDARG, "no document named");

  Env& env = *CurrentEnv();
  FileInfo info;
  ViewStatus looked = Look(env, file, info);
  if (!looked.ok()) return looked;
  // A folder's document is a file: anything else standing there (a FIFO
  // above all, which would wait for a writer) is refused before it is opened.
  // A FIFO or device named on purpose is read as a stream.
  const bool inFolder = info.directory;
  if (inFolder) {
    file = DocumentPathOf(file);
    looked = Look(env, file, info);
    if (!looked.ok()) return looked;
  }
  if (readPath) *readPath = file;
  if (info.directory || (inFolder && !info.regular)) {
    const char* what = info.fifo        ? "is not a regular file (a FIFO)"
                       : info.directory ? "is not a regular file (a folder)"
                                        : "is not a regular file";
    return ViewStatus::InFile(E_FAIL, file, what);
  }

  ViewStatus status;
  try {
    status = Stream(env, file, options, document);
  } catch (const std::bad_alloc&) {
    status = ViewStatus::InFile(E_OUTOFMEMORY, file, kOutOfMemory);
  }
  if (!status.ok()) document = ExchangeData();
  return status;
}

}  // namespace tarnxml
