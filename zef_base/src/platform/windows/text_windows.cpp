// UTF-16 conversions, system error texts and the environment on Windows.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdlib>

#include "zef/base/platform.hpp"

namespace zef {

// Converts in two passes: the first call only measures, the second fills a string of that size.
// With flags 0, invalid UTF-8 is replaced and not reported.
std::wstring widen(std::string_view utf8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // Passing the length means the input needs no terminator, and none is counted in the result.
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

// The reverse of widen, in the same two passes. An unpaired surrogate, which Windows file names
// may contain, becomes U+FFFD, so such a name does not survive the round trip.
std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(widen(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return narrow(path.native());
}

std::string windows_error_text(std::uint32_t error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // If the system has no text for the code, the view is empty and the number is reported below.
  std::wstring_view text(buffer != nullptr ? buffer : L"", length);
  // System messages end with a full stop and a line break, which would disturb a longer message:
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.remove_suffix(1);
  }
  std::string out = text.empty() ? "Windows error " + std::to_string(error) : narrow(text);
  ::LocalFree(buffer);
  return out;
}

std::optional<std::filesystem::path> environment_path(const char* name) {
  const wchar_t* value = ::_wgetenv(widen(name).c_str());
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A path that fits returns its length without the terminator, which is less than the buffer
    // size. A truncated one returns the full size, so the buffer doubles, from 260 to 520 and so
    // on, and the call is repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Ignores the arguments of main and splits the process's own UTF-16 command line, so characters
// outside the ANSI code page are kept. If the split fails, the list is empty.
std::vector<std::string> process_arguments(int, const char* const*) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace zef
