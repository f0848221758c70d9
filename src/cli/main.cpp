// quiva-cli: the headless front end over the process-wide core.
#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = quiva::cli::RunCli(args, quiva::ProcessCore(), std::cout, std::cerr);
  std::cout.flush();
  return status;
}
