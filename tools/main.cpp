#include <iostream>
#include <string>
#include <vector>

#include "platform/frame_reader.h"
#include "tools/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = velmora::runCommandLine(args, std::cout, std::cerr);
  // A drive or replay ended by a signal while its input was stuck in a read
  // leaves that read behind: the process ends around it.
  velmora::endProcessAfterReaders(status);
  return status;
}
