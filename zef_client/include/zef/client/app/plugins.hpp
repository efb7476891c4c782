// The game program's own plug-ins, and the anti-aliasing and post-processing
// passes that hold their places in the plug-in order while they draw
// nothing yet.
#pragma once

#include "zef/client/render/msaa_writeback.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::play {

// Reports a lost graphics device (device_lost.hpp): registers the report as
// the device-lost callback of the renderer's device; without a renderer it
// does nothing.
class DeviceLostReport : public engine::Plugin {
 public:
  void build(engine::App&) override {}
  void finish(engine::App& app) override;
};

}  // namespace zef::play

namespace zef::client::render {

// A pass of the renderer that is not made yet: it adds nothing.
class PendingPassPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};

// Fast approximate anti-aliasing; the sharpening, SMAA and the bloom are
// the engine's.
class FxaaPlugin : public PendingPassPlugin {};
using ContrastAdaptiveSharpeningPlugin = engine::ContrastAdaptiveSharpeningPlugin;
using SmaaPlugin = engine::SmaaPlugin;
using BloomPlugin = engine::BloomPlugin;

}  // namespace zef::client::render
