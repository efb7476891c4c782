/*
 * Builds the default plugin group, adding the transform, visibility, window and gamepad plugins in
 * that order.
 */
#include "zef/engine/app.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::engine {

PluginGroup default_plugins() {
  PluginGroup group;
  group.add(TransformPlugin{}).add(VisibilityPlugin{}).add(WindowPlugin{}).add(GamepadPlugin{});
  return group;
}

}  // namespace zef::engine
