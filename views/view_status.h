// The outcome of a view's work. On failure it holds what is wrong as a
// record: the file it is about, the line in that file, and the words, each
// in its own field from where the failure is found (the parse, the ties, the
// cycle check, the readers, the views) to where the public face hands it to
// its caller as a Message. Nothing is ever read back out of a text.
#ifndef TARNXML_VIEWS_VIEW_STATUS_H
#define TARNXML_VIEWS_VIEW_STATUS_H

#include <cstdint>
#include <optional>
#include <string>

#include "platform/env/env.h"
#include "tarnxml/Messages.h"

namespace tarnxml {

struct ViewStatus {
  HRESULT code = S_OK;
  std::optional<std::string> file;  // the file it is about; none when it is about no one file
  std::optional<uint32_t> line;     // 1-based line in `file`; none when no line is known
  std::string text;                 // what is wrong, without file and line

  bool ok() const { return SUCCEEDED(code); }

  static ViewStatus OK() { return ViewStatus(); }
  // A failure about no file in particular.
  static ViewStatus Error(HRESULT code, std::string text);
  // A failure about `file` as a whole.
  static ViewStatus InFile(HRESULT code, std::string file, std::string text);
  // A failure at `line` of `file`.
  static ViewStatus AtLine(HRESULT code, std::string file, uint32_t line, std::string text);
  // A refusal of the env about `file`. The env's messages name the path
  // within their words ("cannot open "FILE": why") and are kept whole; its
  // refusal of a FIFO that no one writes to is worded about the file itself
  // ("FILE: a FIFO and ..."), so that file becomes the record's. When the env
  // could not even make a message (memory ran out), `unworded` says what
  // failed, about `file`.
  static ViewStatus OfEnv(const Status& status, const std::string& file, const std::string& unworded);

  // The same failure about `file`, when it names no file yet: the views that
  // work on a read document do not know its path, the public face does.
  ViewStatus About(const std::string& path) const;

  // The record as the public face hands it over: an error, its file empty
  // and its line 0 where the record has none.
  Message ToMessage() const;
  // The one line a person reads: "FILE:LINE: text", "FILE: text" or "text".
  std::string AsLine() const { return MessageLine(ToMessage()); }
};

}  // namespace tarnxml

#endif
