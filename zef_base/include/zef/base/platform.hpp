// Services whose form differs between POSIX systems and Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// An environment variable as a path, absent when unset or empty. Windows reads
// the wide-character environment, so any user name survives.
std::optional<std::filesystem::path> environment_path(const char* name);

// The running program's file, when the system tells it.
std::optional<std::filesystem::path> program_path();

// The process arguments as UTF-8 (Windows reads its wide-character command
// line; elsewhere argv is taken as it is), the program name first.
std::vector<std::string> process_arguments(int argc, const char* const* argv);

// A path from UTF-8 text, and a path's text as UTF-8. Windows turns narrow
// text into a path through the C runtime's code page (and throws on what the
// code page cannot hold), so text from arguments, documents and disc names
// goes through these; elsewhere the bytes are kept as they are. Unpaired
// UTF-16 surrogates in a Windows name become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

#ifdef _WIN32
// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for a GetLastError() value.
std::string windows_error_text(std::uint32_t error);

// As windows_error_text, but the failures that have an errno counterpart
// are worded as the POSIX side words them ("No such file or directory").
std::string failure_text(std::uint32_t error);
#endif

}  // namespace zef
