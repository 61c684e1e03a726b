// tarnxml: the command-line program. See README.md for its contract.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    TarnxmlCommand command;
    std::string message;
    int status = ParseCommandLine(args, command, message);
    if (status != 0) {
      std::cerr << "tarnxml: " << message << '\n';
      return status;
    }
    status = RunCommand(command, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "tarnxml: error: cannot write to standard output\n";
      return 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnxml: error: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "tarnxml: error: " << error.what() << '\n';
  }
  return 1;
}
