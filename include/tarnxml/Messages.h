// The messages of a run: every warning of a build, and the reasons it failed,
// as the builder and the engine hand them to their caller through Messages().
#ifndef TARNXML_MESSAGES_H
#define TARNXML_MESSAGES_H

#include <string>

namespace tarnxml {

enum class Severity { Error, Warning };

struct Message {
  Severity severity;
  std::string file;  // the file the message is about, as the system spells its path; empty when none
  int line;          // 1-based line in that file; 0 when none
  std::string text;  // what happened and what was done about it, without file and line
};

}  // namespace tarnxml

#endif
