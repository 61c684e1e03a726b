// The parse of an exchange document: expat's events made into the nodes,
// files and texts of an ExchangeData, with the ties gathered as texts and
// resolved once the whole document is known.
#ifndef TARNXML_VIEWS_EXCHANGE_PARSE_H
#define TARNXML_VIEWS_EXCHANGE_PARSE_H

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/exchange_reader.h"
#include "views/exchange_ties.h"
#include "views/view_status.h"

namespace tarnxml {

// Reads one document from pieces of text put into Buffer and handed to
// Parse, then Finish. `source` names the document in messages and must
// outlive the parser.
class ExchangeParser {
 public:
  ExchangeParser(const std::string& source, const ExchangeReadOptions& options);
  ~ExchangeParser();
  ExchangeParser(const ExchangeParser&) = delete;
  ExchangeParser& operator=(const ExchangeParser&) = delete;

  bool ok() const { return _parser != nullptr && _status.ok(); }
  const ViewStatus& status() const { return _status; }

  // How many bytes the next piece should have, at least `least`. The parser
  // takes a token (a tag with its attributes, a comment) only once it is
  // whole, and scans it again from its start with each new piece: the piece
  // is at least as large as what waits unparsed, so that a token of any size
  // is scanned a bounded number of times over, and the parse stays linear in
  // its bytes.
  size_t NextPiece(size_t least) const;

  // Room, in address space alone, for as many nodes as `size` bytes of
  // document can hold. A list that grows by copying holds its old and its
  // new copy at once, half again and more of what it needs; pages that are
  // never written cost no memory. Without the room (a small address space)
  // the lists grow as they go.
  void Expect(uint64_t size);

  // Room for `size` bytes of input, null when none could be had.
  void* Buffer(size_t size) { return XML_GetBuffer(_parser, static_cast<int>(size)); }

  // Parses the `size` bytes put into Buffer; `last` for the end of the input.
  bool Parse(size_t size, bool last);

  // After the last piece: checks what only the whole document can tell and
  // hands the document over.
  ViewStatus Finish(ExchangeData& out);

  ViewStatus OutOfMemory() const;

 private:
  // The child of a node or a "File" whose text is being gathered.
  enum class Field : unsigned char {
    kNone,        // not gathered (an element below an item)
    kOther,       // an item without a field of its own (kept as an item only)
    kName,        // "Name"
    kIdItem,      // "ID"
    kOwned,       // "Owned"
    kInstancing,  // "Instancing"
    kFileRef,     // "FileRef"
    kLocation,    // "Location" of a file
    kFormat,      // "Format" of a file
  };

  // A refusal at `line` of the document.
  ViewStatus Fail(uint32_t line, std::string what) const;
  void Stop(ViewStatus status);
  uint32_t Line() const { return static_cast<uint32_t>(XML_GetCurrentLineNumber(_parser)); }
  ExchangeText Intern(std::string_view text);
  void AddAttributes(const char** attributes, std::vector<ExchangeItem>& to, const char* skip);
  void NoteProgress();

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL OnEnd(void* data, const XML_Char* name);
  static void XMLCALL OnText(void* data, const XML_Char* text, int length);

  void Start(const char* name, const char** attributes);
  void StartTopLevel(const char* name, const char** attributes);
  void StartNode(const char* name, const char** attributes);
  void StartField(const char* name);
  static Field FieldOf(const char* name, bool inFile);
  static bool First(unsigned& seen, Field field);
  void End(const char* name);
  void EndNodeField(const char* name);
  void EndFileField();
  void EndNode();
  void EndFile();

  const std::string& _source;
  const ExchangeReadOptions _options;
  XML_Parser _parser = nullptr;
  ViewStatus _status;
  ExchangeData _doc;

  // Where the parse stands: the bytes handed over and those reported.
  uint64_t _fed = 0;
  uint64_t _consumed = 0;
  unsigned _depth = 0;
  unsigned _textDepth = 0;            // depth of the element whose text is gathered, 0 for none
  std::optional<uint32_t> _rootLine;  // none until the root element starts
  bool _sawProductStructure = false;
  bool _sawMultiStructure = false;
  bool _inContainer = false;
  bool _inNode = false;
  bool _inFile = false;
  ExchangeContainer _container = ExchangeContainer::kProductStructure;
  std::string _containerName;

  // The node or file being read.
  ExchangeNode _node;
  PendingTies _nodeTies;
  unsigned _nodeFields = 0;
  bool _uniqueIdSet = false;
  std::vector<ExchangeItem> _nodeItems;
  ExchangeFile _file;
  unsigned _fileFields = 0;
  Field _field = Field::kNone;
  std::string _text;
  std::string _scratch;

  // The ties by text, kept until resolved.
  ExchangeTieTables _ties;
};

}  // namespace tarnxml

#endif
