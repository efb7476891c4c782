// Child processes on Windows: CreateProcessW without a console window, the
// standard handles given explicitly and no other handle inherited.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "zef/base/platform.hpp"
#include "zef/engine/platform/process.hpp"

namespace zef::engine::process {
namespace {

// Windows has no signals, so a child ended by kill() reports Code 1, where the POSIX version
// reports Signal 9.
constexpr UINT kKilledExitCode = 1;

// Must come right after the failing call, since a later Windows call may overwrite the error
// number.
std::unexpected<std::string> last_failure() {
  return std::unexpected(failure_text(::GetLastError()));
}

// Closes a handle when it goes out of scope, unless released.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, other calls with null, so both count
    // as holding nothing.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  HANDLE handle_;
};

// One argument as the C runtime's command-line parsing reads it back:
// quoted when empty or holding blanks or quotes, a quote escaped with a
// backslash, and the backslashes before a quote (or the closing one)
// doubled.
void append_argument(std::wstring& line, std::wstring_view arg) {
  if (!line.empty()) line += L' ';
  // A backslash alone needs no quotes: C:\dir\x passes unchanged.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  // Counts the backslashes still held back, because how many to write depends on the character
  // after them.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Doubled for the backslashes themselves, plus one to escape the quote: a"b becomes "a\"b",
      // and with one backslash before the quote three are written.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The process must have ended, or Windows returns 259 for one still active. Codes above the int
// range turn negative: 0xC0000005 becomes -1073741819.
std::expected<ExitStatus, std::string> exit_status(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return last_failure();
  return ExitStatus{ExitStatus::Kind::Code, static_cast<int>(code)};
}

}  // namespace

std::expected<Child, std::string> Child::spawn(const std::filesystem::path& program,
                                               std::span<const std::string> args) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_raw = nullptr;
  HANDLE write_raw = nullptr;
  if (!::CreatePipe(&read_raw, &write_raw, &inherited, 0)) return last_failure();
  OwnedHandle read_end(read_raw);
  OwnedHandle write_end(write_raw);
  // CreatePipe made both ends inheritable. The read end is for the parent alone.
  if (!::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) return last_failure();
  OwnedHandle null_in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr));
  OwnedHandle null_err(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, 0, nullptr));
  if (null_in.get() == INVALID_HANDLE_VALUE || null_err.get() == INVALID_HANDLE_VALUE) {
    return last_failure();
  }

  // Only the three standard handles reach the child, whatever else is
  // inheritable at the moment.
  HANDLE handles[] = {null_in.get(), write_end.get(), null_err.get()};
  // The first call gets no list and is expected to fail; it only stores the needed number of bytes
  // in size.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attribute_bytes(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_bytes.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return last_failure();
  // Declared after attribute_bytes and handles, so the list is deleted while the memory it uses
  // still exists.
  struct AttributeList {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~AttributeList() { ::DeleteProcThreadAttributeList(list); }
  } attribute_list{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   sizeof handles, nullptr, nullptr)) {
    return last_failure();
  }

  STARTUPINFOEXW startup{};
  // The size of the extended structure, which must go together with EXTENDED_STARTUPINFO_PRESENT
  // below.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = null_err.get();
  startup.lpAttributeList = attributes;

  std::wstring line;
  append_argument(line, program.native());
  for (const std::string& arg : args) append_argument(line, widen(arg));

  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence line.data(). Inheritance must be TRUE
  // for the handle list to work, and the null environment hands on the parent's own.
  if (!::CreateProcessW(
          program.c_str(), line.data(), nullptr, nullptr, TRUE,
          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
          nullptr, &startup.StartupInfo, &info)) {
    return last_failure();
  }
  ::CloseHandle(info.hThread);

  const int fd =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end.get()), _O_RDONLY | _O_BINARY);
  // The child is already running but no Child will be returned to own it, so it is ended here.
  // read_end still owns the pipe and closes it.
  if (fd < 0) {
    ::TerminateProcess(info.hProcess, kKilledExitCode);
    ::CloseHandle(info.hProcess);
    return std::unexpected(system_text(errno));
  }
  read_end.release();  // the descriptor owns it now
  return Child(info.dwProcessId, info.hProcess, UniqueFd(fd));
}

// Closing the handle neither ends the process nor waits for it.
Child::~Child() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      handle_(std::exchange(other.handle_, nullptr)),
      output_(std::move(other.output_)),
      ended_(std::exchange(other.ended_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  // Without this test a self-assignment would close the handle and then keep using it.
  if (this != &other) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    pid_ = std::exchange(other.pid_, 0);
    handle_ = std::exchange(other.handle_, nullptr);
    output_ = std::move(other.output_);
    ended_ = std::exchange(other.ended_, std::nullopt);
  }
  return *this;
}

std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
  if (ended_) return ended_;
  if (handle_ == nullptr) return std::unexpected(std::string("no child process"));
  // Asks the handle and not the exit code, so a child that really exits with 259 is not taken for
  // a running one.
  const DWORD waited = ::WaitForSingleObject(handle_, 0);
  if (waited == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
  if (waited != WAIT_OBJECT_0) return last_failure();
  auto status = exit_status(handle_);
  if (!status) return std::unexpected(status.error());
  ended_ = *status;
  return ended_;
}

// Does not wait for the end or set ended_; a following wait() collects the status.
std::expected<void, std::string> Child::kill() {
  if (ended_) return {};
  if (handle_ == nullptr) return std::unexpected(std::string("no child process"));
  if (!::TerminateProcess(handle_, kKilledExitCode)) {
    // A child that has just ended cannot be terminated; that is no failure.
    if (::WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) return {};
    return last_failure();
  }
  return {};
}

std::expected<ExitStatus, std::string> Child::wait() {
  if (ended_) return *ended_;
  if (handle_ == nullptr) return std::unexpected(std::string("no child process"));
  // Returns once the process has ended, which is what exit_status() requires.
  if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) return last_failure();
  auto status = exit_status(handle_);
  if (!status) return status;
  ended_ = *status;
  return *ended_;
}

}  // namespace zef::engine::process
