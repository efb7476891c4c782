// Start requests: the menu's `MenuAction`s that change more than the menu
// (start a game, import the capture, options, the shop, the inventory, hints,
// the network game pages) carried out on the engine world. A failure becomes
// the menu's notice "ERROR: <text>"; steps done before it stay done.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/menu/menu.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/session_start.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::play {

inline constexpr std::string_view kNetVersion = "1.3.2";
inline constexpr std::uint8_t kDefaultNetDelay = 2;

// What the game's hint step answers for one hint: item `item` of the text
// ROM's list `list` names the hint's text definition, `lines` are the line
// numbers shown, and `title` (for one kind of answer) a definition and line.
struct HintAnswer {
  std::size_t list = 0;
  std::size_t item = 0;
  std::vector<std::size_t> lines;
  std::optional<std::pair<std::size_t, std::size_t>> title;
};

// The texts the hint page shows for an answer.
struct HintPage {
  std::optional<std::string> title;
  std::string body;
  float scale = 1.0f;
  bool operator==(const HintPage&) const = default;
};

// The exit to the title: the game leaves its level for the transition mode
// and the HUD holds the plain transition screen, 240 units long, that the
// frame driver runs before the title. Answers that length and 0.
std::pair<std::int32_t, std::int32_t> begin_exit_transition(core::Game& game);

// The operations the requests call that tests replace. The defaults stand
// in for the game subsystems not built yet; the network ones are the
// network library's and the network game's own.
struct StartRequestSteps {
  SessionStartSteps session;
  // The exit transition: puts the game into its transition mode; the pair
  // the frame driver advances.
  std::function<std::pair<std::int32_t, std::int32_t>(core::Game&)> begin_transition;
  // The player select of type `select_type` (ReturnToSelect).
  std::function<std::expected<SelectState, std::string>(core::Game&, std::int32_t select_type,
                                                        const std::vector<formats::PlayerData>&)>
      enter_select;
  // The open tower section nearest to the players, from the world's records.
  std::function<std::int32_t(const core::Game&, std::span<const formats::WorldTransmitter> records,
                             std::span<const std::int32_t> world_order)>
      nearest_open_section;
  // Enters the shop with the table (restoring health).
  std::function<core::shopflow::ShopState(core::Game&, std::span<const core::ShopItem>)> init_shop;
  // 0 bought, 1 bought and the shop closes, 2 refused.
  std::function<std::expected<std::int32_t, std::string>(
      core::Game&, std::size_t player, const std::vector<core::ShopItem>&, std::size_t index)>
      apply_shop_item;
  // One eligibility byte per shop entry.
  std::function<std::expected<std::vector<std::uint8_t>, std::string>(
      core::Game&, std::size_t player, const std::vector<core::ShopItem>&)>
      eligible_items;
  // The hint step over the context; none when there is no hint.
  std::function<std::optional<HintAnswer>(core::Game&, HintContext&, std::uint64_t list,
                                          const formats::TextRom&)>
      select_hint;
  // Opens a hosting session, or the system's error text.
  std::function<std::expected<client::net::Session, std::string>(
      std::uint16_t port, std::string_view version, const std::array<std::uint8_t, 32>&)>
      host;
  // A joining session; a failure to connect arrives later as its end.
  std::function<client::net::Session(std::string address, std::string_view version,
                                     const std::array<std::uint8_t, 32>&)>
      join;
  // Starts the game of a hosting session; none when not hosting.
  std::function<std::optional<client::net::GameStart>(
      client::net::Session&, std::uint8_t delay, const std::array<std::int32_t, 8>& options,
      const std::array<std::optional<std::vector<std::uint8_t>>, 8>& saves)>
      start_game;
  // Begins the started network game on the world.
  std::function<std::expected<void, std::string>(engine::World&, client::net::GameStart)>
      begin_net_game;

  StartRequestSteps();
};

// Carries out one request; "ERROR: <text>" in the menu's notice on failure.
void try_start_session(engine::World& world, const client::menu::MenuAction& request,
                       const EnvLookup& env = process_env, const StartRequestSteps& steps = {});

// One request; nothing or the failure's text.
std::expected<void, std::string> apply_start_request(engine::World& world,
                                                     const client::menu::MenuAction& request,
                                                     const EnvLookup& env = process_env,
                                                     const StartRequestSteps& steps = {});

// SHA-256 of the bytes.
std::array<std::uint8_t, 32> data_digest(std::span<const std::uint8_t> bytes);

// Line `l` of text definition `d` without carriage returns; none out of range.
std::optional<std::string> text_entry(const formats::TextRom& rom, std::size_t d, std::size_t l);

// The answer's title line; its body, the listed lines of the named definition
// without carriage returns (lines past its end skipped), joined by a blank
// line; and the definition's display value. A reference outside the ROM
// gives an empty body and the value 1.
HintPage hint_page(const formats::TextRom& rom, const HintAnswer& answer);

// The menu's characters from the stored slots, ascending, and the capture's
// import offer unless a slot already holds it.
void refresh_slot_list(FrontEnd& front);

// A join address with the default port where it names none; IPv6 addresses
// without brackets get them.
std::string join_address(std::string_view address);

// ZEF_NET_DELAY: an unsigned 8-bit decimal with an optional "+"; else 2.
std::uint8_t net_delay(const EnvLookup& env);

// Player 1's stats text of the inventory page; records under 10,948 bytes
// are a fault of the caller.
std::string inventory_text(const core::PlayerRecord& record);

}  // namespace zef::play
