// A test program that starts the program on its command line without a
// standard error handle, as Windows starts a windowed program from the
// desktop, and ends with the program's exit code. Its own failures end with
// codes of their own (120 usage, 121 no start, 122 no exit code) and a line
// on its standard error, so that a test can tell them from the program's.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain() {
  // The command line after this program's own name, quoted as it came.
  std::wstring line = ::GetCommandLineW();
  std::size_t at = 0;
  const bool quoted = !line.empty() && line[0] == L'"';
  at = quoted ? line.find(L'"', 1) + 1 : line.find(L' ');
  if (at == std::wstring::npos || at >= line.size()) {
    std::fputws(L"usage: without_stderr PROGRAM [ARGUMENTS]\n", stderr);
    return 120;
  }
  line.erase(0, line.find_first_not_of(L' ', at));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    std::fwprintf(stderr, L"cannot start %ls: error %lu\n", line.c_str(), ::GetLastError());
    return 121;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.hProcess, &code)) {
    std::fwprintf(stderr, L"no exit code of %ls: error %lu\n", line.c_str(), ::GetLastError());
    code = 122;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
