// The game program's own plug-ins, and the anti-aliasing and post-processing
// passes that hold their places in the plug-in order while they draw
// nothing yet.
#pragma once

#include "zef/engine/app.hpp"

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

// Fast approximate anti-aliasing, contrast-adaptive sharpening, SMAA and
// bloom: passes of the renderer not made yet.
class FxaaPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};
class ContrastAdaptiveSharpeningPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};
class SmaaPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};
class BloomPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};

}  // namespace zef::client::render

namespace zef::client::writeback {

// The multisample writeback of the 2D cameras: not made yet.
class MsaaWritebackPlugin : public engine::Plugin {
 public:
  void build(engine::App&) override {}
};

}  // namespace zef::client::writeback
