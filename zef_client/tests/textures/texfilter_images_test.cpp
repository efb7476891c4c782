/*
 * Checks how registered images gain or lose mip levels and change samplers when the filter mode
 * switches between original (0) and sharp (1). An ImageStore holds the images, while a
 * FilterRegistry holds an entry per image id with its console level count, flags and marks.
 * set_filter_mode brings the registered images in line with the mode, and mark_images singles out
 * flipbook targets and frames. The tests read the outcome from the store and count its Modified
 * events, so events of the setup are drained first where they would disturb the count.
 */
#include "zef/client/textures/texfilter_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace zef::client::texfilter {
namespace {

using engine::AssetEvent;
using engine::ImageAsset;
using engine::ImageStore;

// Differs from 1, the value in original mode, and from 16, the fallback of anisotropy_from, so a
// mix-up shows.
constexpr std::uint16_t kAniso = 8;

// An image of `levels` console levels with its bytes, as material creation
// makes it.
ImageAsset console_image(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  ImageAsset image{.width = width, .height = height, .mip_level_count = levels};
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < levels; ++i) {
    // Each side halves per level but stops at 1, and size_t keeps the product out of 32-bit
    // arithmetic. A 16 x 8 image with two levels gets 512 + 128 bytes.
    data.resize(data.size() + std::size_t{std::max(1U, width >> i)} * std::max(1U, height >> i) * 4,
                0x80);
  }
  image.data = std::move(data);
  return image;
}

std::size_t modified(ImageStore& store) {
  // Draining empties the queue, so a call counts only what happened since the last drain, and
  // events of other kinds are dropped with it.
  const auto events = store.drain_events();
  return static_cast<std::size_t>(std::ranges::count_if(
      events, [](const engine::ImageEvent& e) { return e.kind == AssetEvent::Modified; }));
}

TEST(client_texfilter_images, SamplerOfEachMode) {
  // Flag bit 0x0004 clamps u and 0x0008 clamps v. In original mode three levels limit the lod to
  // 2, the index of the last one.
  const engine::ImageSampler clamped = sampler_for(make_entry(3, 0x000C), false, kAniso);
  EXPECT_EQ(clamped.address_u, engine::gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(clamped.address_v, engine::gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(clamped.lod_max_clamp, 2.0f);
  EXPECT_EQ(clamped.anisotropy_clamp, 1);
  const engine::ImageSampler sharp = sampler_for(make_entry(3, 0x0004), true, kAniso);
  EXPECT_EQ(sharp.address_u, engine::gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(sharp.address_v, engine::gpu::AddressMode::Repeat);
  EXPECT_EQ(sharp.address_w, engine::gpu::AddressMode::ClampToEdge);
  EXPECT_EQ(sharp.mipmap_filter, engine::gpu::Filter::Linear);
  EXPECT_EQ(sharp.lod_max_clamp, 32.0f);
  EXPECT_EQ(sharp.anisotropy_clamp, kAniso);
  // With one level or none the limit stays at 32 even in original mode.
  EXPECT_EQ(sampler_for(make_entry(1, 0), false, kAniso).lod_max_clamp, 32.0f);
  EXPECT_EQ(sampler_for(make_entry(0, 0), false, kAniso).lod_max_clamp, 32.0f);
}

TEST(client_texfilter_images, ModeSwitchesRefilterAndTruncate) {
  FilterRegistry registry;
  ImageStore store;
  // Before any registration only the mode and the generation change.
  set_filter_mode(registry, store, 1, kAniso);
  EXPECT_EQ(registry.generation(), 1U);
  EXPECT_EQ(registry.mode(), 1);
  EXPECT_EQ(registry.size(), 0U);

  const auto one = store.add(console_image(16, 8, 1));
  const auto two = store.add(console_image(16, 8, 2));
  const auto tiny = store.add(console_image(1, 1, 1));
  const auto gone = store.add(console_image(4, 4, 1));
  for (const auto& [image, levels] : {std::pair{one, 1}, {two, 2}, {tiny, 1}, {gone, 1}}) {
    registry.register_images(to_image_id(image), make_entry(static_cast<std::uint8_t>(levels), 0));
  }
  (void)store.drain_events();

  set_filter_mode(registry, store, 1, kAniso);
  // tiny counts as well: a 1 x 1 image has no level to gain, but its sampler changes.
  EXPECT_EQ(modified(store), 4U);
  EXPECT_EQ(store.get(one)->mip_level_count, 5U);
  // The chain is 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, each level stored right after the one
  // before.
  EXPECT_EQ(store.get(one)->data->size(), (128U + 32 + 8 + 2 + 1) * 4);
  EXPECT_EQ(store.get(two)->mip_level_count, 5U);
  EXPECT_EQ(store.get(tiny)->mip_level_count, 1U);
  EXPECT_EQ(store.get(tiny)->sampler, sampler_for(make_entry(1, 0), true, kAniso));

  // Sharp again: everything matches, only the generation moves.
  set_filter_mode(registry, store, 1, kAniso);
  EXPECT_EQ(modified(store), 0U);
  EXPECT_EQ(registry.generation(), 3U);

  store.remove(gone);
  // The removed image is still registered at this point; the switch finds it missing and drops its
  // entry, which takes the registry from 4 to 3.
  set_filter_mode(registry, store, 0, kAniso);
  EXPECT_EQ(registry.size(), 3U);
  EXPECT_FALSE(registry.value(to_image_id(gone)));
  EXPECT_EQ(store.get(one)->mip_level_count, 1U);
  EXPECT_EQ(store.get(one)->data->size(), 128U * 4);
  EXPECT_EQ(store.get(one)->sampler->lod_max_clamp, 32.0f);
  EXPECT_EQ(store.get(one)->sampler->anisotropy_clamp, 1);
  // Going back cuts an image to the level count in its entry, so this one keeps both console
  // levels and loses just the generated ones.
  EXPECT_EQ(store.get(two)->mip_level_count, 2U);
  EXPECT_EQ(store.get(two)->data->size(), (128U + 32) * 4);
  EXPECT_EQ(store.get(two)->sampler->lod_max_clamp, 1.0f);
}

TEST(client_texfilter_images, ShortDataAndMissingPixels) {
  ImageAsset short_data = console_image(8, 8, 2);
  // Level 0 takes 256 bytes and level 1 needs 64, but only 4 of those are left. Data too short for
  // its level count leaves the image untouched, sampler included.
  short_data.data->resize(8 * 8 * 4 + 4);
  const ImageAsset before = short_data;
  apply_to_image(short_data, make_entry(2, 0), true, kAniso);
  EXPECT_EQ(short_data.data, before.data);
  EXPECT_EQ(short_data.mip_level_count, 2U);
  EXPECT_FALSE(short_data.sampler);

  // There are no pixels to filter, so the level count stays and only the sampler is set.
  ImageAsset gpu_only{.width = 8, .height = 8, .mip_level_count = 1};
  apply_to_image(gpu_only, make_entry(1, 0), true, kAniso);
  EXPECT_EQ(gpu_only.mip_level_count, 1U);
  EXPECT_EQ(gpu_only.sampler, sampler_for(make_entry(1, 0), true, kAniso));
}

TEST(client_texfilter_images, FlipbookMarks) {
  FilterRegistry registry;
  ImageStore store;
  const auto target = store.add(console_image(8, 8, 1));
  const auto frame = store.add(console_image(8, 8, 1));
  const auto both = store.add(console_image(8, 8, 1));
  for (const auto image : {target, frame, both}) {
    registry.register_images(to_image_id(image), make_entry(1, 0));
  }
  set_filter_mode(registry, store, 1, kAniso);
  (void)store.drain_events();

  // both stands in the two lists, frame is listed twice, and {99, 0} was not registered.
  const std::vector<ImageId> targets = {to_image_id(target), to_image_id(both), {99, 0}};
  const std::vector<ImageId> frames = {to_image_id(frame), to_image_id(frame), to_image_id(both)};
  mark_images(registry, store, targets, frames, kAniso);
  // The frame gets its console level back once and keeps the sharp sampler.
  EXPECT_EQ(modified(store), 1U);
  EXPECT_EQ(store.get(frame)->mip_level_count, 1U);
  EXPECT_EQ(store.get(frame)->sampler, sampler_for(make_entry(1, 0), true, kAniso));
  // Being a target wins over being a frame: this image keeps its four sharp levels although it
  // carries both marks.
  EXPECT_EQ(store.get(both)->mip_level_count, 4U);
  EXPECT_EQ(*registry.value(to_image_id(both)), make_entry(1, 0) | kExemptMark | kKeepLevelsMark);
  EXPECT_EQ(*registry.value(to_image_id(target)), make_entry(1, 0) | kExemptMark);

  // Original, then sharp: targets keep their levels and only follow the sampler.
  set_filter_mode(registry, store, 0, kAniso);
  EXPECT_EQ(store.get(target)->mip_level_count, 4U);
  EXPECT_EQ(store.get(target)->sampler, sampler_for(make_entry(1, 0), false, kAniso));
  set_filter_mode(registry, store, 1, kAniso);
  // Without its mark the frame would be filtered up to four levels here.
  EXPECT_EQ(store.get(frame)->mip_level_count, 1U);

  // Registering again clears the marks.
  registry.register_images(to_image_id(frame), make_entry(1, 0));
  EXPECT_EQ(*registry.value(to_image_id(frame)), make_entry(1, 0));
}

TEST(client_texfilter_images, FreedImagesLeaveTheRegistry) {
  FilterRegistry registry;
  ImageStore store;
  // Called once up front, this ties the registry to the store: the later remove drops the entry at
  // once, with no mode switch in between.
  forget_freed_images(registry, store);
  const auto kept = store.add(console_image(8, 8, 1));
  const auto freed = store.add(console_image(8, 8, 1));
  registry.register_images(to_image_id(kept), make_entry(1, 0));
  registry.register_images(to_image_id(freed), make_entry(2, 0));
  ASSERT_TRUE(store.remove(freed));
  EXPECT_EQ(registry.value(to_image_id(freed)), std::nullopt);
  EXPECT_EQ(registry.value(to_image_id(kept)), make_entry(1, 0));
  // The freed slot's next image is another one: registering it adds one entry.
  const auto reused = store.add(console_image(8, 8, 1));
  registry.register_images(to_image_id(reused), make_entry(1, 0));
  // These are kept and reused; a stale entry for the freed image would make it 3.
  EXPECT_EQ(registry.size(), 2U);
}

TEST(client_texfilter_images, MarksBeforeAnyRegistrationDoNothing) {
  FilterRegistry registry;
  ImageStore store;
  const auto image = store.add(console_image(8, 8, 1));
  const std::vector<ImageId> ids = {to_image_id(image)};
  // The id is passed as target and as frame, yet marks attach to existing entries and create none.
  mark_images(registry, store, ids, ids, kAniso);
  EXPECT_EQ(registry.size(), 0U);
  EXPECT_EQ(modified(store), 0U);
}

TEST(client_texfilter_images, SharpAnisotropyText) {
  // A valid text is digits with at most one plus sign in front, and its value is limited to 1 to
  // 16: 0 becomes 1 and 64 becomes 16. Other text, such as a space or a minus sign, gives 16, as
  // does an unset value.
  const std::pair<std::optional<std::string_view>, std::uint16_t> cases[] = {
      {std::nullopt, 16}, {"0", 1},   {"8", 8},    {"64", 16},      {" 8", 16},
      {"+4", 4},          {"", 16},   {"+", 16},   {"65535", 16},   {"65536", 16},
      {"8 ", 16},         {"-1", 16}, {"++4", 16}, {"0000012", 12}, {"x", 16},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(anisotropy_from(text), expected) << text.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zef::client::texfilter
