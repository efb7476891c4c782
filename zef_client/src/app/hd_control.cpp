/*
 * Passes the HD texture setting and the config path to the generator's control each time it runs,
 * and moves any status it returns onto the settings page, if that resource exists.
 */
#include "zef/client/app/hd_control.hpp"

#include "zef/client/app/resources.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/settings/settings.hpp"

namespace zef::play {

void control_hd_generator(engine::World& world,
                          engine::Local<client::hd::generate::HdGenerator> state) {
  // A function-local static, so the services are obtained on the first call and shared by later
  // ones.
  static const client::hd::generate::ControlServices services =
      client::hd::generate::ControlServices::process();
  const auto* settings = world.get_resource<client::Settings>();
  if (settings == nullptr) return;
  const auto* config = world.get_resource<ConfigPath>();
  auto status = client::hd::generate::control(*state, settings->hd_textures,
                                              config != nullptr ? config->path : "", services);
  if (!status) return;
  if (auto* page = world.get_resource_mut<client::enhance::SettingsPage>()) {
    page->hd_status = std::move(*status);
  }
}

}  // namespace zef::play
