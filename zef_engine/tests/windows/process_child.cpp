// The child the Windows process tests start. Its first argument says what it
// does: "echo" prints the other arguments each followed by "|"; "handles"
// describes its standard handles and console; "exit N" ends with code N;
// "wait" prints "started" and sleeps.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zef/base/platform.hpp"

namespace {

void print(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = zef::process_arguments(argc, argv);
  if (args.size() < 2) return 100;
  const std::string& mode = args[1];
  if (mode == "echo") {
    std::string out;
    for (std::size_t i = 2; i < args.size(); ++i) out += args[i] + "|";
    print(out);
    return 0;
  }
  if (mode == "handles") {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    ::WriteFile(error, "lost", 4, &written, nullptr);
    char byte = 0;
    DWORD read = 0;
    const bool input_empty =
        !::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) || read == 0;
    print(std::string(input_empty ? "input empty\n" : "input has data\n") +
          (::GetFileType(error) == FILE_TYPE_CHAR ? "error is a device\n" : "error is a file\n") +
          (::GetConsoleWindow() == nullptr ? "no console window\n" : "a console window\n"));
    return 0;
  }
  if (mode == "exit" && args.size() == 3) return std::atoi(args[2].c_str());
  if (mode == "wait") {
    print("started\n");
    ::Sleep(30000);
    return 0;
  }
  return 100;
}
