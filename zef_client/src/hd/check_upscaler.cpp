/*
 * Puts the ESRGAN network behind the CheckUpscaler interface. The factory at the end parses weight
 * bytes, creates the network and hands it to an adapter object; a failure at either step comes
 * back as text. For each batch the adapter pads and prepares the textures, runs colour and alpha
 * planes through the network in one call, and joins them into RGBA again.
 */
#include "zef/client/hd/check_upscaler.hpp"

#include <chrono>

#include "zef/client/hd/prep.hpp"

namespace zef::play {
namespace {

namespace esrgan = client::hd::esrgan;
namespace prep = client::hd::prep;

class EsrganUpscaler : public CheckUpscaler {
 public:
  explicit EsrganUpscaler(std::unique_ptr<esrgan::Upscaler> upscaler)
      : upscaler_(std::move(upscaler)) {}

  std::string adapter_name() const override { return upscaler_->adapter_text(); }

  std::uint32_t batch_size(std::uint32_t width, std::uint32_t height) const override {
    // Widened to 64 bits before the padding is added, so a huge width or height cannot wrap
    // around.
    return esrgan::batch_size(*upscaler_, std::uint64_t{width} + 2 * prep::kPadding,
                              std::uint64_t{height} + 2 * prep::kPadding);
  }

  std::expected<UpscaledBatch, std::string> upscale(std::span<const CheckTexture* const> batch,
                                                    std::uint32_t width,
                                                    std::uint32_t height) override {
    std::vector<prep::PreparedImage> prepared;
    prepared.reserve(batch.size());
    for (const CheckTexture* texture : batch) {
      prepared.push_back(prep::prepare(texture->source.rgba, width, height, texture->flags));
    }
    // The colour of every image, then the alpha of those that have it.
    std::vector<std::span<const float>> inputs;
    // The spans point into prepared, which must stay alive and unchanged until the network call
    // returns.
    for (const prep::PreparedImage& image : prepared) inputs.emplace_back(image.rgb);
    for (const prep::PreparedImage& image : prepared) {
      if (image.alpha) inputs.emplace_back(*image.alpha);
    }
    const auto started = std::chrono::steady_clock::now();
    auto outputs = esrgan::upscale(*upscaler_, inputs, width + 2 * prep::kPadding,
                                   height + 2 * prep::kPadding, prep::kPadding);
    UpscaledBatch result;
    result.network_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!outputs) return std::unexpected(outputs.error());
    // Alpha results follow all colour results. With three images of which only the second has
    // alpha, outputs 0 to 2 are colour and output 3 belongs to image 1.
    std::size_t next_alpha = prepared.size();
    for (std::size_t i = 0; i < prepared.size(); ++i) {
      std::span<const float> alpha;
      if (prepared[i].alpha) alpha = (*outputs)[next_alpha++];
      result.rgba.push_back(prep::assemble_rgba(prepared[i], (*outputs)[i], alpha));
    }
    return result;
  }

 private:
  std::unique_ptr<esrgan::Upscaler> upscaler_;
};

}  // namespace

MakeUpscaler esrgan_upscaler(esrgan::UpscalerOptions options) {
  // The options are held by the returned function itself, so it can be called again with other
  // weights.
  return [options = std::move(options)](std::span<const std::uint8_t> bytes)
             -> std::expected<std::unique_ptr<CheckUpscaler>, std::string> {
    auto weights = esrgan::read_weights(bytes);
    if (!weights) return std::unexpected(weights.error());
    auto upscaler = esrgan::Upscaler::create(*weights, options);
    if (!upscaler) return std::unexpected(upscaler.error());
    return std::make_unique<EsrganUpscaler>(std::move(*upscaler));
  };
}

}  // namespace zef::play
