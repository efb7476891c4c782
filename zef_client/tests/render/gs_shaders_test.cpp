/*
 * Registers the client's shaders in a fresh library and checks that each listed key resolves to
 * non-empty SPIR-V.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "zef/client/render/gs_render.hpp"
#include "zef/engine/gpu/shader_library.hpp"

namespace zef::client::render {
namespace {

TEST(GsShaders, TheMaterialsKeysResolveToSpirv) {
  engine::gpu::ShaderLibrary library;
  add_shaders(library);
  for (std::string_view key : {kGsShader, kGsPrepassShader, kBlitShader, kDisplayToLinearShader,
                               kGsDepthModShader, kGsPrepassNormalShader}) {
    SCOPED_TRACE(key);
    auto spirv = library.find(key);
    ASSERT_TRUE(spirv.has_value());
    ASSERT_FALSE(spirv->empty());
    // A SPIR-V module starts with this magic number, so other data or swapped byte order fails.
    EXPECT_EQ((*spirv)[0], 0x07230203u);
  }
}

}  // namespace
}  // namespace zef::client::render
