#include "zef/engine/app.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::engine {

PluginGroup default_plugins() {
  PluginGroup group;
  group.add(TransformPlugin{}).add(VisibilityPlugin{});
  return group;
}

}  // namespace zef::engine
