// The game program: a thin entry over the client library.
#include <string>
#include <vector>

#include "zef/client/app/frame_driver.hpp"
#include "zef/client/start/command_line.hpp"
#include "zef/client/start/entry.hpp"

int main(int argc, char** argv) {
  (void)zef::play::process_start();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zef::play::program_main([&] { return zef::play::run(args); });
}
