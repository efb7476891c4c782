/*
 * Runs child processes on POSIX systems, with the child's standard output readable through a pipe.
 * spawn() starts the program and returns a Child holding its pid and the read end. try_wait() and
 * wait() collect the exit status once and keep it in ended_, which later calls to them and kill()
 * consult before using the pid.
 */
#include "zef/engine/platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace zef::engine::process {
namespace {

// Without WUNTRACED, waitpid reports only ended children, so there is no stopped case. A child
// that exits with 3 gives Code 3, one ended by SIGKILL gives Signal 9.
ExitStatus status_of(int status) {
  if (WIFSIGNALED(status)) return {ExitStatus::Kind::Signal, WTERMSIG(status)};
  return {ExitStatus::Kind::Code, WEXITSTATUS(status)};
}

// Frees the file actions however the spawn ends.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // The first failing call's error number, 0 when all succeeded.
  int redirect(int output) {
    if (!ok_) return ENOMEM;
    if (const int e =
            ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
      return e;
    }
    if (const int e = ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null",
                                                         O_WRONLY, 0)) {
      return e;
    }
    // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps its output
    // although the pipe was opened with O_CLOEXEC.
    return ::posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

std::expected<Child, std::string> Child::spawn(const std::filesystem::path& program,
                                               std::span<const std::string> args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);

  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.push_back(program.string());
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  // The pointers refer into texts, which must neither change nor go away before posix_spawn
  // returns.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (const int e = actions.redirect(write_end.get())) return std::unexpected(system_text(e));
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path and does not search PATH. On return write_end closes the
  // parent's copy, without which a reader would never see the end of the output.
  const int e = ::posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (e != 0) return std::unexpected(system_text(e));
  return Child(pid, std::move(read_end));
}

Child::~Child() = default;

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::move(other.output_)),
      ended_(std::exchange(other.ended_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  pid_ = std::exchange(other.pid_, -1);
  output_ = std::move(other.output_);
  ended_ = std::exchange(other.ended_, std::nullopt);
  return *this;
}

// An empty optional means the child is still running: waitpid with WNOHANG returns 0 then.
std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
  if (ended_) return ended_;
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(system_text(errno));
  if (got == 0) return std::optional<ExitStatus>{};
  ended_ = status_of(status);
  return ended_;
}

std::expected<void, std::string> Child::kill() {
  // Once the child has been reaped its pid may belong to another process, so no signal may be
  // sent.
  if (ended_) return {};
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  if (::kill(pid_, SIGKILL) != 0) return std::unexpected(system_text(errno));
  return {};
}

// Blocks until the child ends. A child that fills the pipe stops until someone reads, so large
// output must be read before or during this call.
std::expected<ExitStatus, std::string> Child::wait() {
  if (ended_) return *ended_;
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(system_text(errno));
  ended_ = status_of(status);
  return *ended_;
}

}  // namespace zef::engine::process
