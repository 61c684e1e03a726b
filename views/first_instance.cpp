// The look for a document's first instance node. Instances stand only in
// "ProductStructure", so the look ends at the first "<ProductInst" tag or
// at the end of that element. A document as the builder writes it holds no
// comment, CDATA section or document type ("<!"), so its markup can be told
// from its bytes: the look searches them for those tags, piece by piece,
// which costs little more than reading them. A document that holds "<!", or
// where neither tag is found, is read again with expat (with no handler but
// the start of elements, stopped at the first "ProductInst"), which tells
// markup from text in every case and finds a malformed document.
#include "views/first_instance.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace tarnxml {

namespace {

constexpr size_t kPiece = 1 << 20;

struct Look {
  XML_Parser parser = nullptr;
  bool found = false;

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
    Look& look = *static_cast<Look*>(data);
    if (std::strcmp(name, "ProductInst") != 0) return;
    look.found = true;
    XML_StopParser(look.parser, XML_FALSE);
  }
};

// Searches for one tag name in text: the start of a tag of that name,
// followed by white space, "/" or ">" (npos when there is none, or when what
// follows it is not in the text yet). Boyer-Moore-Horspool over the bytes:
// the names are long enough for it to skip most of them.
class TagSearch {
 public:
  explicit TagSearch(const char* tag) : _tag(tag), _searcher(_tag.begin(), _tag.end()) {}

  size_t Find(const char* text, size_t size) const {
    const char* const end = text + size;
    for (const char* from = text;;) {
      const char* at = Search(from, end);
      if (at == end || at + _tag.size() >= end) return std::string::npos;
      const char next = at[_tag.size()];
      if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>')
        return static_cast<size_t>(at - text);
      from = at + 1;
    }
  }

 private:
  const char* Search(const char* from, const char* end) const {
#ifdef __GLIBC__
    // The C library's search is faster still where there is one.
    const void* at = ::memmem(from, static_cast<size_t>(end - from), _tag.data(), _tag.size());
    return at ? static_cast<const char*>(at) : end;
#else
    return std::search(from, end, _searcher);
#endif
  }

  std::string _tag;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> _searcher;
};

// Whether "<!" (a comment, a CDATA section, a document type) stands in the
// text: "!" is rare in a document, so each one found is looked at.
bool HoldsDeclaration(const char* text, size_t size) {
  for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '!', size - (at - text)))); ++at)
    if (at > text && at[-1] == '<') return true;
  return false;
}

enum class Answer { kInstance, kNone, kUnknown };

// A refusal of the env about `file`, as the look reports it.
ViewStatus Refused(const Status& status, const std::string& file) {
  return ViewStatus::OfEnv(status, file, "cannot be read");
}

ViewStatus OutOfMemory(const std::string& file) {
  return ViewStatus::InFile(E_OUTOFMEMORY, file, "out of memory while reading the document");
}

// The search of the bytes: kUnknown when they cannot tell (see above).
ViewStatus SearchBytes(const std::string& file, Answer& answer) {
  answer = Answer::kUnknown;
  std::unique_ptr<SequentialFile> input;
  Status opened = CurrentEnv()->NewSequentialFile(file, SequentialFileOptions(), input);
  if (!opened.ok()) return Refused(opened, file);
  const TagSearch instanceTag("<ProductInst");
  const TagSearch endTag("</ProductStructure");
  // What is kept of a piece for the next: enough for a tag cut in two.
  constexpr size_t kCarry = 24;
  std::unique_ptr<char[]> buffer(new char[kCarry + kPiece]);
  size_t kept = 0;
  for (;;) {
    size_t got = 0;
    Status read = input->Read(buffer.get() + kept, kPiece, got);
    if (!read.ok()) return Refused(read, file);
    const size_t size = kept + got;
    if (HoldsDeclaration(buffer.get(), size)) return ViewStatus::OK();
    const size_t instance = instanceTag.Find(buffer.get(), size);
    const size_t end = endTag.Find(buffer.get(), size);
    if (instance != std::string::npos && (end == std::string::npos || instance < end)) {
      answer = Answer::kInstance;
      return ViewStatus::OK();
    }
    if (end != std::string::npos) {
      answer = Answer::kNone;
      return ViewStatus::OK();
    }
    if (got == 0) return ViewStatus::OK();
    kept = size < kCarry ? size : kCarry;
    std::memmove(buffer.get(), buffer.get() + size - kept, kept);
  }
}

}  // namespace

ViewStatus FindFirstInstance(const std::string& file, bool& found) {
  found = false;
  Answer answer = Answer::kUnknown;
  ViewStatus searched = SearchBytes(file, answer);
  if (!searched.ok()) return searched;
  if (answer != Answer::kUnknown) {
    found = answer == Answer::kInstance;
    return ViewStatus::OK();
  }
  Env& env = *CurrentEnv();
  std::unique_ptr<SequentialFile> input;
  Status opened = env.NewSequentialFile(file, SequentialFileOptions(), input);
  if (!opened.ok()) return Refused(opened, file);
  Look look;
  look.parser = XML_ParserCreate("UTF-8");
  if (!look.parser) return OutOfMemory(file);
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> owned(look.parser, XML_ParserFree);
  XML_SetUserData(look.parser, &look);
  XML_SetStartElementHandler(look.parser, &Look::OnStart);
  for (;;) {
    void* buffer = XML_GetBuffer(look.parser, static_cast<int>(kPiece));
    if (!buffer) return OutOfMemory(file);
    size_t got = 0;
    Status read = input->Read(static_cast<char*>(buffer), kPiece, got);
    if (!read.ok()) return Refused(read, file);
    const bool last = got == 0;
    if (XML_ParseBuffer(look.parser, static_cast<int>(got), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
      if (look.found) break;  // stopped at the instance
      return ViewStatus::AtLine(E_FAIL, file, static_cast<uint32_t>(XML_GetCurrentLineNumber(look.parser)),
                                std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(look.parser)));
    }
    if (look.found || last) break;
  }
  found = look.found;
  return ViewStatus::OK();
}

}  // namespace tarnxml
