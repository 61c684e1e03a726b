// Runs a program as a child process and collects what it printed, for tests
// that check a program from the outside (exit status, standard output,
// standard error).
#ifndef TARNXML_TESTS_SUPPORT_RUN_PROGRAM_H
#define TARNXML_TESTS_SUPPORT_RUN_PROGRAM_H

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  // The exit status, or -1 when the program could not be started or did not
  // exit normally (killed by a signal: see `signal`).
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
  // Why the program could not be run, when it could not.
  std::string failure;

  // The lines of standard error, without their newlines.
  std::vector<std::string> ErrLines() const;
};

struct ProgramOptions {
  // Environment changes on top of this process's environment: a value sets
  // the variable (possibly to the empty text), std::nullopt unsets it.
  std::map<std::string, std::optional<std::string>> env;
  // Folder to run in; empty keeps this process's.
  std::string workingDirectory;
  // A file to open as standard output instead of collecting it ("/dev/full"
  // for a write that fails); `out` stays empty.
  std::string standardOutput;
};

// Runs `program` with `args` (not counting the program name), standard input
// from /dev/null, standard output and error each into a temporary file, and
// waits for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options = ProgramOptions());

// The tarnxml program of this build run with `args` as a user runs it: the
// variables that change what it prints or writes (TARNXML_TRACE, and the
// builder's tarnGen_Date, tarnGen_NoSha256 and tarnGen_CustomUuid) unset
// unless `options` gives them, whatever this process's environment holds.
// With `under` (a program and its first arguments: a time bound, a shell
// that sets limits first), that runs with the program and `args` after
// them. A program that cannot be started fails the calling test.
ProgramRun Tarnxml(const std::vector<std::string>& args, ProgramOptions options = ProgramOptions(),
                   const std::vector<std::string>& under = {});

// The first of `names` found in PATH (or as given, when absolute) that can
// be run, or "".
std::string FindProgram(const std::vector<std::string>& names);

#if defined(_WIN32)
// `program` and `args` as the command line CreateProcessW takes, each
// quoted so that the C runtime splits the line back into them as given.
std::wstring CommandLineOf(const std::string& program, const std::vector<std::string>& args);
#endif

#endif
