// A test program that starts the program on its command line without a
// standard error handle, as Windows starts a windowed program from the
// desktop, and ends with the program's exit code.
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
    return 2;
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
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
