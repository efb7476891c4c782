#include "zef/client/app/harness.hpp"

#include "zef/client/hd_check.hpp"

namespace zef::play {

TestHarness read_harness_env(const EnvLookup& env) {
  TestHarness harness;
  if (const auto exit_after = env("ZEF_EXIT_AFTER")) harness.exit_after = parse_limit(*exit_after);
  return harness;
}

}  // namespace zef::play
