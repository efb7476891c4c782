/*
 * Builds an exit value for failure, asserting that its code is not 0.
 */
#include "zef/engine/messages.hpp"

#include "zef/base/fault.hpp"

namespace zef::engine {

AppExit AppExit::error(std::uint8_t code) {
  ZEF_ASSERT(code != 0, "AppExit::error needs a code other than 0");
  return AppExit(code);
}

}  // namespace zef::engine
