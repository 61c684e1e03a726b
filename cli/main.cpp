// tarnxml: the command-line program. See README.md for its contract.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/parse.h"
#include "cli/stop_signals.h"
#include "cli/system/system.h"
#include "cli/terminal.h"

namespace {

constexpr int kDiffTroubleStatus = 2;

// The status of trouble that is not the work's own outcome (standard output
// that cannot be written, memory that runs out): diff keeps 1 for "the
// documents differ", as diff(1) does, so its trouble is 2; every other
// command fails with 1.
int TroubleStatus(const TarnxmlCommand& command) {
  return command.named == TarnxmlCommand::Kind::kDiff ? kDiffTroubleStatus : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: every thread leaves stops to the watcher.
  tarnxml::WatchForStops();
  // Outside the try: the trouble status is the command's, whenever it comes.
  TarnxmlCommand command;
  try {
    cli_system::PrepareStandardStreams();
    const std::vector<std::string> args = cli_system::ProgramArguments(argc, argv);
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
      return TroubleStatus(command);
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnxml: error: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "tarnxml: error: " << error.what() << '\n';
  }
  return TroubleStatus(command);
}
