// The reader of design documents, the platform's native design files.
//
// A design document is a small XML file (UTF-8, or an encoding its byte-order
// mark or declaration names) whose extension says what it
// holds ("MORProduct", "MORPart", "MORDrawing", "MORProcess"):
//
//   <DesignDocument uuid="..." name="Bike" description="City bike">
//     <Instance name="Frame.1" reference="Frame.MORPart"/>
//     <Instance name="Saddle.1" reference="#saddle"/>
//     <Component id="saddle" name="Saddle">
//       <Instance name="Post.1" reference="Post.MORPart"/>
//     </Component>
//     <Link document="Bike.MORDrawing"/>
//   </DesignDocument>
//
// tarnxml::ParseDesignDocument turns the bytes of one file into a plain record. It
// is a pure function of the path and the bytes (no file access, no global
// state), so that it can be fed arbitrary input; every refusal is one line
// and one reason, and a well-formed document gets all of its refusals.
#ifndef TARNXML_PLATFORM_DESIGN_DESIGN_DOCUMENT_H
#define TARNXML_PLATFORM_DESIGN_DESIGN_DOCUMENT_H

#include <string>
#include <vector>

#include "platform/system/MORSystem.h"
#include "tarnxml/MORTypes.h"

namespace tarnxml {

enum class DesignType { kProduct, kPart, kDrawing, kProcess };

// The type's name, the extension of its files ("MORPart").
const char* DesignTypeName(DesignType type);

// The elements of a design document.
inline constexpr char kDesignRootElement[] = "DesignDocument";
inline constexpr char kDesignInstanceElement[] = "Instance";
inline constexpr char kDesignComponentElement[] = "Component";
inline constexpr char kDesignLinkElement[] = "Link";

// True when the path's extension names a design document type; `type` (may be
// null) gets the type.
bool DesignTypeOfPath(const std::string& path, DesignType* type);

// The design document type whose name the path's extension is in other
// letter case ("morpart": "MORPart"); null when it is none, or one exactly.
const char* DesignTypeButForCase(const std::string& path);

// What the root, a component and an instance share. A uuid that the document
// does not give is derived from the file name and what the element is known
// by: the root by the file alone, a component by its id, an instance by its
// holder, its name and which of the holder's instances of that name it is.
// So the same file gives the same uuids wherever it lies, and inserting,
// removing or reordering instances changes no other instance's uuid.
struct DesignItem {
  MORUuid uuid = MORUuid::Nil();
  bool uuidGiven = false;
  std::string name;         // empty when absent
  std::string description;  // empty when absent
  int line = 0;             // line of the element, from 1
};

struct DesignInstance : DesignItem {
  // The "reference" attribute as written: "#id" or a document path.
  std::string reference;
  // For "#id": the index of the component in DesignDocument::components;
  // -1 for a document path.
  int component = -1;
};

struct DesignComponent : DesignItem {
  std::string id;
  std::vector<DesignInstance> instances;
};

struct DesignTarget {
  std::string path;  // as written in the document
  int line = 0;
  bool link = false;  // a Link's document, otherwise an instance's reference
};

struct DesignDocument {
  DesignType type = DesignType::kPart;
  DesignItem root;
  std::vector<DesignInstance> instances;  // the root's children, in order
  std::vector<DesignComponent> components;
  // Instance document paths (not "#id") and Link documents, in document order.
  std::vector<DesignTarget> targets;
};

// Why a design document was refused: the line (from 1; 0 where no line
// applies) and the reason, which names neither the file nor the line.
struct DesignDocumentError {
  int line = 0;
  std::string reason;
};

// The form of one element the reader accepts: its name and the attributes it
// may carry, the required one first (null when none is). The reader checks
// against this table, and the tests check the manual page against it.
struct DesignElementForm {
  const char* element;
  const char* required;
  std::vector<const char*> attributes;  // every one, the required included
};
const std::vector<DesignElementForm>& DesignDocumentForms();

// Parses `bytes`, the contents of the design document at `path` (used for the
// type and the derived uuids). S_OK and `doc` filled, or a failure with
// `errors` holding every refusal in document order (malformed XML gives only
// its first fault); `doc` is then unspecified. Never throws.
HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc,
                            std::vector<DesignDocumentError>& errors);
// The same, with the refusals as one text, a line each: "path:line: reason",
// or "path: reason" where no line applies.
HRESULT ParseDesignDocument(const std::string& path, const std::string& bytes, DesignDocument& doc, std::string& error);

// The path an instance's reference or a link names, for the document at
// `documentPath`: a relative target is joined to the document's folder (so a
// relative document path gives a relative result), an absolute one stands
// alone; "\" counts as a separator; the result is lexically normalised.
std::string ResolveDesignTarget(const std::string& documentPath, const std::string& target);

// Reads the design document at `path` through the current env and parses it.
// A failure is recorded in the message log, naming the file.
HRESULT LoadDesignDocument(const std::string& path, DesignDocument& doc);

}  // namespace tarnxml

#endif
