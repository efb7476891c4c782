// A program that runs beside the test: its standard output is read line by
// line while it runs, it can be signalled, and it never outlives the test
// (dropping it kills it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zef::testkit {

class ChildProcess {
 public:
  // Starts argv[0] with the arguments as given (no shell); standard input
  // from /dev/null, standard error shared with the test. An invalid child
  // when it could not be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of its standard output (without the newline); nothing at
  // the end of the output or when none came within the limit.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);

  // Every further line until the output ends, within the limit.
  std::vector<std::string> read_all(std::chrono::milliseconds limit);

  void signal(int number) const;

  // Waits for the exit; its code, or -1 when it did not exit normally or
  // not within the limit (it is then killed).
  int wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool out_ended_ = false;
};

}  // namespace zef::testkit
