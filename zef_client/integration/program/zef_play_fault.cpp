// A test program on the game's entry that crashes in the way its argument
// names, so the tests can see the crash handler's report and exit code.
// Its message box writes "MESSAGE BOX" on standard error instead.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <barrier>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "zef/base/fault.hpp"
#include "zef/client/start/entry.hpp"

namespace {

zef::play::RunResult crash(const std::string& kind) {
  if (kind == "assert") ZEF_ASSERT(kind.empty(), "the kind is empty");
  if (kind == "gpu") zef::fault("Unable to find a GPU adapter with Vulkan 1.3");
  if (kind == "exception") throw std::runtime_error("boom");
  if (kind == "number") throw 42;
  if (kind == "segv") {
#ifdef _WIN32
    void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    *static_cast<volatile int*>(page) = 1;
  }
  if (kind == "threads") {
    std::barrier both(2);
    const auto fail = [&] {
      both.arrive_and_wait();
      ZEF_ASSERT(false, "two at once");
    };
    std::thread first(fail), second(fail);
    first.join();
    second.join();
  }
  return std::unexpected("no crash of kind " + kind);
}

}  // namespace

int main(int argc, char** argv) {
  (void)zef::play::set_message_box([](const std::string&) { std::fputs("MESSAGE BOX\n", stderr); });
  const std::string kind = argc > 1 ? argv[1] : "";
  return zef::play::program_main([&] { return crash(kind); });
}
