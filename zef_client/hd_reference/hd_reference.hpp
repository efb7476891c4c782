// The upscaler's network on the CPU, as plain loops in the order the GPU
// shaders sum (input channels ascending, taps ascending, then bias, then
// PReLU): the reference that tests and benchmarks hold the GPU to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zef/client/hd/esrgan.hpp"

namespace zef::client::hd::reference {

// As esrgan::upscale: n images of planar RGB, w x h, padding p.
std::vector<std::vector<float>> upscale(const esrgan::Weights& weights,
                                        std::span<const std::span<const float>> images,
                                        std::uint32_t width, std::uint32_t height,
                                        std::uint32_t padding);

// A weights document of conv count c with the parameters given (the header
// and layout are the reader's).
std::vector<std::uint8_t> weights_document(std::uint32_t conv_count, std::span<const float> params);

// The parameter count of a network of conv count c.
std::size_t parameter_count(std::uint32_t conv_count);

}  // namespace zef::client::hd::reference
