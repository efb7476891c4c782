// A world with a front end over a save store in a temporary folder, for the
// start requests and the front-end input.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/world.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {

// The lookup owns the map through its capture, so it outlives the argument. An absent name gives
// nullopt, while a name set to an empty string gives that empty string.
inline EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto found = vars.find(std::string(name));
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// A host session on 127.0.0.1 at a port the system chooses.
inline client::net::Session loopback_host() {
  client::net::SessionOptions options;
  options.bind_address = "127.0.0.1";
  auto session = client::net::host(0, kNetVersion, data_digest({}), std::move(options));
  ZEF_ASSERT(session.has_value(), "no loopback host session");
  return std::move(*session);
}

// Members are destroyed in reverse order, so the world, with the save store it holds, goes before
// the folder that store was opened on.
struct Fixture {
  testkit::TempDir dir{"zef-requests"};
  engine::World world;

  Fixture() {
    FrontEnd front;
    front.saves = std::make_shared<core::SaveStore>(*core::SaveStore::open(dir.path()));
    front.options_block.assign(32, 0);
    // The local value is moved from here on; later access goes through front(), which reads the
    // world's resource.
    world.insert_resource(std::move(front));
    world.insert_resource(InLevel{});
    world.insert_resource(MenuFlags{});
    world.insert_resource(NetPlay{});
    world.insert_resource(TestHarness{});
    world.insert_resource(client::enhance::SettingsPage{});
    world.insert_resource(engine::FixedClock::from_hz(30));
  }
  FrontEnd& front() { return world.resource_mut<FrontEnd>(); }
  // The environment is empty, so variables set on the machine running the tests cannot change a
  // result.
  void request(const client::menu::MenuAction& r, const StartRequestSteps& steps = {}) {
    try_start_session(world, r, env_of({}), steps);
  }
  // A running level: play state, level session, paused.
  void enter_level() {
    // The constructor inserts neither of these two, so a test that reads PlayState or LevelSession
    // has to call enter_level first.
    world.insert_resource(PlayState{});
    world.insert_resource(LevelSession{});
    world.resource_mut<InLevel>().value = true;
    world.resource_mut<MenuFlags>().paused = true;
  }
  // Tells whether a request saved the options, by looking in the folder the store was opened on.
  bool options_file() const { return std::filesystem::exists(dir / "options.json"); }
};

}  // namespace zef::play
