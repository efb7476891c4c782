/*
 * Checks how compiled shaders are stored under string keys, looked up and turned into device
 * modules. The first two tests need no device, because adding and finding work on plain arrays of
 * 32-bit words. The last one runs on the GPU fixture and follows the two ways module creation can
 * fail: the key is unknown, or the words are not SPIR-V.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "test_shaders.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using ::testing::HasSubstr;

TEST(ShaderLibrary, EmbedsEachSourceAsSpirvUnderItsKey) {
  ShaderLibrary library;
  library.add(testing::test_shaders());
  for (const char* key :
       {"embedded://zef_engine_tests/colour.vert", "embedded://zef_engine_tests/fill.frag",
        "embedded://zef_engine_tests/scale.comp"}) {
    const auto spirv = library.find(key);
    ASSERT_TRUE(spirv) << key;
    // A SPIR-V header takes five words, so a module with any instructions is longer than that.
    ASSERT_GT(spirv->size(), 5u) << key;
    EXPECT_EQ((*spirv)[0], 0x07230203u) << key;
  }
  // Lookup matches the whole key: leaving off the stage suffix or the scheme finds nothing.
  EXPECT_FALSE(library.find("embedded://zef_engine_tests/colour"));
  EXPECT_FALSE(library.find("zef_engine_tests/colour.vert"));
}

TEST(ShaderLibrary, ALaterEntryReplacesAnEarlierOne) {
  const std::uint32_t engine[] = {1, 2, 3};
  const std::uint32_t program[] = {4, 5};
  const std::uint32_t other[] = {6};
  ShaderLibrary library;
  library.add("embedded://engine/ao.comp", engine);
  library.add("embedded://engine/blit.frag", other);
  library.add("embedded://engine/ao.comp", program);
  // Comparing pointers shows that the library returns a view of the caller's array and not a copy,
  // so the arrays have to outlive it.
  EXPECT_EQ(library.find("embedded://engine/ao.comp")->data(), program);
  EXPECT_EQ(library.find("embedded://engine/blit.frag")->data(), other);
}

using ShaderModuleTest = GpuTest;

TEST_F(ShaderModuleTest, MissingOrMalformedShadersAreErrors) {
  auto missing =
      testing::test_library().create_module(device(), "embedded://zef_engine_tests/no.frag");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            "no embedded shader \"embedded://zef_engine_tests/no.frag\"");

  // Six words are long enough to hold a header, so the wrong first word is what marks this as
  // malformed.
  const std::uint32_t words[] = {0x12345678, 0, 0, 0, 0, 0};
  auto malformed = device().create_shader_module("junk", words);
  ASSERT_FALSE(malformed);
  EXPECT_THAT(malformed.error().display(), HasSubstr("\"junk\" is not SPIR-V"));
}

}  // namespace
}  // namespace zef::engine::gpu
