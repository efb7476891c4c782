/*
 * Starts child programs in three ways: in the background with its own directory and logs, to
 * completion with an exit code, or to completion with both output streams captured. Each one
 * builds a null-terminated argument array over strings that outlive the launch. start_process()
 * returns at once and leaves waiting to the caller, while the other two reap the child themselves.
 * find_program() looks a name up on PATH.
 */
#include "zef/testkit/process.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zef/base/fault.hpp"

// POSIX leaves this declaration to the program. run_process() and run_capture() hand it on, so
// their children inherit the caller's environment.
extern char** environ;

namespace zef::testkit {

int start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::filesystem::path& dir, const std::filesystem::path& out_log,
                  const std::filesystem::path& err_log) {
  ZEF_ASSERT(!argv.empty(), "start_process needs a program");
  // The exec call wants writable char pointers, so the arrays point into local copies, which must
  // live until the fork.
  std::vector<std::string> args_copy = argv;
  std::vector<std::string> env_copy = environment;
  std::vector<char*> args;
  for (std::string& a : args_copy) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto open_log = [](const std::filesystem::path& path) {
    return path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  };
  // Opened before the child changes directory, so relative log paths are resolved against the
  // caller's directory. An empty path or a failed open gives -1, and the child then keeps the
  // inherited stream.
  const int out = open_log(out_log);
  const int err = open_log(err_log);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Everything that allocates happens before the fork, leaving the child only system calls.
    // _exit() ends it without running the parent's exit handlers or flushing its copied stdio
    // buffers.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // The duplicate lacks the close-on-exec flag of the original, so it survives into the new
    // program.
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  // A failed fork shows up as -1.
  return pid;
}

int run_process(const std::vector<std::string>& argv, const std::filesystem::path& error_log,
                ProcessUsage* usage) {
  ZEF_ASSERT(!argv.empty(), "run_process needs a program");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Without a log path, the child's errors are discarded.
  const std::string log = error_log.empty() ? std::string("/dev/null") : error_log.string();
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  pid_t pid = 0;
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  rusage used{};
  while (wait4(pid, &status, 0, &used) < 0) {
    // A signal can interrupt the wait, which is then repeated; any other error gives up.
    if (errno != EINTR) return -1;
  }
  // ru_maxrss counts KiB.
  if (usage) usage->peak_memory_bytes = static_cast<std::uint64_t>(used.ru_maxrss) * 1024;
  // -1 also stands for a child ended by a signal, so callers can't tell that from a failed launch.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zef::testkit

namespace zef::testkit {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  // poll() ignores negative descriptors, so -1 both marks a stream as finished and takes it out of
  // the polling.
  fd = -1;
}

}  // namespace

ProcessOutput run_capture(const std::vector<std::string>& argv, ChildOutput output) {
  ZEF_ASSERT(!argv.empty(), "run_capture needs a program");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the pipe ends themselves out of the child; only the copies made by dup2 on
  // 1 and 2 remain there.
  ZEF_ASSERT(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe failed");
  if (output != ChildOutput::Closed) ZEF_ASSERT(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output == ChildOutput::Closed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // With no reader left on the pipe, a child that writes to its output gets SIGPIPE, or EPIPE if
  // it ignores the signal.
  if (output == ChildOutput::ReaderGone) close_fd(out_pipe[0]);

  ProcessOutput result;
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or read() would never report the end of the output and
  // the loop below would not finish.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (started != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return result;
  }

  // Both pipes are drained together so that neither can fill up and stall the child.
  std::array<pollfd, 2> fds = {{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&result.out, &result.err};
  std::array<char, 65'536> buffer;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, a hang-up included, since data may still be waiting in the
      // pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fds[i].fd);
      }
    }
  }
  close_fd(out_pipe[0]);
  close_fd(err_pipe[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  // A child that exits sets the exit code and one killed by a signal sets the signal, never both.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    // An empty PATH entry leaves the bare name, which is looked up in the current directory. The
    // first match wins.
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // Tested after the lookup, so that the last entry, which has no colon behind it, is still
    // tried.
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace zef::testkit
