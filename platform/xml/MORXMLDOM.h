// The XML document service: a document builder from a factory, a DOM-style
// document, elements and text nodes, and a writer that serialises an element
// tree to a file.
//
// Names must be XML names; values must be valid UTF-8 holding only characters
// XML 1.0 can carry. An operation given anything else fails (negative code)
// and changes nothing. The writer emits an XML declaration, UTF-8 and
// two-space indentation; it writes a temporary file in the target folder,
// checks every write, syncs, and renames it into place, so that a failed write
// leaves any earlier file exactly as it was and no temporary file behind.
//
// A document can be written while it is made (beginWrite): each node then
// leaves memory once it is complete, so a document far larger than memory
// can be made. The bytes are those of a write at the end.
//
// A document and its nodes are used by one thread at a time.
#ifndef TARNXML_PLATFORM_XML_MORXMLDOM_H
#define TARNXML_PLATFORM_XML_MORXMLDOM_H

#include "platform/objects/MORObjectModeler.h"
#include "tarnxml/MORTypes.h"

struct MORCLSID {
  const char* name;
};
extern const MORCLSID CLSID_XML4C5_DOM;

class MORIXMLDOMDocumentBuilder;
class MORIDOMDocument;
class MORIDOMElement;
typedef MORHandle<MORIXMLDOMDocumentBuilder> MORIXMLDOMDocumentBuilder_var;
typedef MORHandle<MORIDOMDocument> MORIDOMDocument_var;
typedef MORHandle<MORIDOMElement> MORIDOMElement_var;

class MORIDOMNode : public MORIUnknown {
 public:
  // Attaches `child` as the last child of this node. The child must belong
  // to the same document and must not be attached already.
  virtual HRESULT appendChild(MORIDOMNode* child) = 0;
};

class MORIDOMText : public MORIDOMNode {
 public:
  virtual HRESULT setNodeValue(const MORUnicodeString& value) = 0;
};
typedef MORHandle<MORIDOMText> MORIDOMText_var;

class MORIDOMElement : public MORIDOMNode {
 public:
  // Sets (or replaces) an attribute; attributes keep the order in which they
  // were first set.
  virtual HRESULT setAttribute(const MORUnicodeString& name, const MORUnicodeString& value) = 0;
  // Appends a new child element `name` holding one text node with `text`
  // (<name>text</name>, an empty text included): what createElement,
  // createTextNode, setNodeValue and two appendChild calls make, in one
  // operation and with no handle, so that an item costs no node objects.
  // Fails, changing nothing, where those calls would.
  virtual HRESULT appendTextElement(const MORUnicodeString& name, const MORUnicodeString& text) = 0;
  // Appends a new child element `name` without content carrying one
  // attribute (<name attrName="value" />), in one operation and with no handle.
  virtual HRESULT appendAttributeElement(const MORUnicodeString& name, const MORUnicodeString& attrName,
                                         const MORUnicodeString& value) = 0;
};

class MORIDOMDocument : public MORIDOMNode {
 public:
  // A new element, not attached anywhere.
  virtual HRESULT createElement(const MORUnicodeString& name, MORIDOMElement_var& element) = 0;
  // A new text node, not attached anywhere.
  virtual HRESULT createTextNode(const MORUnicodeString& text, MORIDOMText_var& textNode) = 0;
};

class MORIXMLDOMDocumentBuilder : public MORIUnknown {
 public:
  virtual HRESULT createDocument(MORIDOMDocument_var& document) = 0;
  // Writes `root` and everything below it as one XML document at `path`.
  // Options by name: "MOREncoding" (only "UTF-8"), "MORIndentation" (spaces
  // per level). An unknown option or value fails.
  // When beginWrite started a write of `root` to `path`, completes it: the
  // result and the messages are those the write of the whole tree would give
  // now, whatever failed while the nodes were written (the options of
  // beginWrite are used; the two paths must be the same text).
  virtual HRESULT write(MORIDOMElement* root, const MORUnicodeString& path,
                        const MORListValMORUnicodeString& optionNames,
                        const MORListValMORUnicodeString& optionValues) = 0;

  // Starts the write of `root` to `path` while the document is made. `root`
  // and its children as they are now (elements without children, their
  // attributes set) are the frame of the document: from now on a node
  // appended to one of them is written out, and its memory given back, once
  // no handle to it or to anything below it is left and every node before it
  // in the document is written; nodes whose place comes after a frame
  // element that is still being filled wait in a temporary file of their own
  // (or in memory while they are few). The frame elements take no more
  // attributes. Nothing is reported here: what fails (the options, the
  // temporary file, a write) is kept, and write() reports it.
  virtual HRESULT beginWrite(MORIDOMElement* root, const MORUnicodeString& path,
                             const MORListValMORUnicodeString& optionNames,
                             const MORListValMORUnicodeString& optionValues) = 0;
  // As beginWrite, with nothing written: complete nodes are let go (a
  // document that is only checked). No file is made.
  virtual HRESULT beginDiscard(MORIDOMElement* root) = 0;
  // Ends a write begun and not completed: its temporary files are removed
  // and nothing more is written (a message only when a file cannot be
  // removed). Nothing happens when no write of `root` is open.
  virtual void cancelWrite(MORIDOMElement* root) = 0;
};

// Creates a document builder for the DOM implementation named by `clsid`
// (CLSID_XML4C5_DOM); E_INVALIDARG for any other class id.
HRESULT CreateMORIXMLDOMDocumentBuilder(MORIXMLDOMDocumentBuilder_var& builder, const MORCLSID& clsid);

#endif
