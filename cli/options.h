// The tarnxml command line: what the user asked for, read from the arguments
// (cli/parse.h reads it, cli/commands.h runs it).
//
// Parsing is kept apart from running so that the option mapping can be
// checked on its own.
#ifndef TARNXML_CLI_OPTIONS_H
#define TARNXML_CLI_OPTIONS_H

#include <string>
#include <vector>

#include "tarnxml/tarnGen_Param.h"

struct TarnxmlCommand {
  enum class Kind {
    kBuild,
    kCheck,
    kLinks,
    kSha256,
    kTree,
    kBom,
    kDiff,
    kWhereUsed,
    kReport,
    kInit,
    kStamp,
    kHelp,
    kVersion
  };
  Kind kind = Kind::kHelp;
  // The command the line names, also when it asks for that command's help
  // or is refused (`diff --help`: kDiff); kHelp when it names none.
  Kind named = Kind::kHelp;
  // build, check: the folders in the order given (`folder` is the first) and
  // the options mapped onto the parameter record.
  std::string folder;
  std::vector<std::string> folders;
  tarnGen_Param param;
  // build, check: which fields of `param` the command line gave (a switch or
  // its --no- form, a mode): those win over the folder's settings, the
  // others come from the settings, or are 0.
  struct Given {
    bool structure = false;
    bool timeModified = false;
    bool suffixIds = false;
    bool childMode = false;
    bool parameterRelationMode = false;
    bool documentRelationMode = false;
    bool objectMode = false;
  } given;
  // build, check, report, stamp: leave the folder's .tarnxml.toml unread;
  // exclusion globs besides the settings' (--exclude, repeatable).
  bool noConfig = false;
  std::vector<std::string> exclude;
  // check: list the files the exclusions left out.
  bool verbose = false;
  // stamp: tell what would change, change nothing.
  bool dryRun = false;
  // build, check: a warning fails the build; print every warning, not the
  // first few of each kind; the number of folders built at once.
  bool strict = false;
  bool allWarnings = false;
  int jobs = 1;
  // links: the files to close over their pointed documents; diff: OLD, NEW;
  // where-used: WHAT, then the document.
  std::vector<std::string> files;
  // sha256: the text to fingerprint; tree, bom: the document or folder to show.
  std::string text;
  // help and version: what to print on standard output.
  std::string output;
  // build and links: print only errors; switch the library's trace on.
  bool quiet = false;
  bool trace = false;
  // tree: plain ASCII glyphs even on a UTF-8 terminal.
  bool ascii = false;
  // build, check, tree, bom, diff, links: one JSON document on standard output.
  bool json = false;
  // bom: total quantities of the whole product; comma-separated values.
  bool flat = false;
  bool csv = false;
  // diff: compare the volatile items (TimeModified) too.
  bool times = false;
  // tree: the structure as a Graphviz graph.
  bool dot = false;
  // bom, diff --bom: the workbook to write (empty: none).
  std::string xlsx;
  // diff: compare the bills of materials instead of the nodes.
  bool bom = false;
  // report: the older document to compare with (empty: none); the page's
  // file (empty: standard output).
  std::string against;
  std::string outputFile;
};

#endif
