// zef_import: checks a disc folder or ISO 9660 image against the supported
// release and imports it into a data folder, reporting JSON lines on
// standard output. See zef/install/main.hpp for the command line.
#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "zef/base/platform.hpp"
#include "zef/install/main.hpp"

namespace {

#ifdef _WIN32
// Events are written as they are: no carriage returns added.
void keep_standard_streams_open() {
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
}
#else
// A closed standard stream would let the next opened file take its number,
// and events would then land in that file: park such streams on /dev/null.
void keep_standard_streams_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must not end the run: writes fail and are dropped.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  keep_standard_streams_open();
  // Windows: the wide-character command line, as UTF-8.
  const std::vector<std::string> args = zef::process_arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  return zef::install::main::run(
      zef::install::main::arguments(static_cast<int>(pointers.size()), pointers.data()));
}
