// tarnxml: the command-line program. See README.md for its contract.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"

namespace {

constexpr int kDiffTroubleStatus = 2;

// The status of trouble that is not the work's own outcome (standard output
// that cannot be written, memory that runs out): diff keeps 1 for "the
// documents differ", as diff(1) does, so its trouble is 2; every other
// command fails with 1.
int TroubleStatus(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') continue;  // only --help or --version may stand before the command
    return arg == "diff" ? kDiffTroubleStatus : 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: every thread leaves stops to the watcher.
  tarnxml::WatchForStops();
  std::vector<std::string> args;
  try {
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    TarnxmlCommand command;
    std::string message;
    int status = ParseCommandLine(args, command, message);
    if (status != 0) {
      // The message may quote an argument as given: shown escaped.
      std::cerr << "tarnxml: " << tarnxml::OneLine(message) << '\n';
      return status;
    }
    for (const std::string* file : {&command.xlsx, &command.outputFile})
      if (!file->empty() && *file != "-") tarnxml::ExpectOutputFile(*file);
    status = RunCommand(command, std::cout, std::cerr);
    if (tarnxml::StopRequested()) tarnxml::EndStopped();
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "tarnxml: error: cannot write to standard output\n";
      return TroubleStatus(args);
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnxml: error: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "tarnxml: error: " << error.what() << '\n';
  }
  return TroubleStatus(args);
}
