/*
 * Gathers what the front end needs before its first frame from the configuration, the game's
 * executable and its packages. load_front_end runs its steps in a fixed order, because later ones
 * use what earlier ones stored: the catalog feeds the package readers, the English texts feed the
 * HUD, and the HUD must exist before sheets and images are added to it. The small readers turn
 * library errors into text, and an error passed up ends the load. Audio, the menus and some fonts
 * are optional and are left out when they cannot be read. start_attract then picks the first
 * attract step.
 */
#include "zef/client/start/front_end_load.hpp"

#include "zef/client/session/start_requests.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <span>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/hd/cache.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/client/session/start_document.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/core/game/frontend/attract.hpp"
#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/frontend/pselect_tables.hpp"
#include "zef/core/game/frontend/shop_wad.hpp"
#include "zef/core/game/frontend/title.hpp"
#include "zef/core/game/hud/sheets.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/save/save.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/objects.hpp"
#include "zef/formats/pdata.hpp"
#include "zef/formats/textrom.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::play {
namespace {

using Fail = std::unexpected<std::string>;

// Symbols looked up in the executable. A name without a symbol is skipped; the others become the
// keys of rom_menus, where add_menu_entries looks for title_menu and three of the options menus.
constexpr std::array<std::string_view, 22> kRomMenuNames = {"title_menu",
                                                            "title_options",
                                                            "tower_menu",
                                                            "game_menu",
                                                            "tower_options",
                                                            "game_options",
                                                            "audio_options",
                                                            "quitgame_question",
                                                            "quitlevel_question",
                                                            "hint_menu",
                                                            "hint_general_menu",
                                                            "sel_def_menu",
                                                            "gameoption_options",
                                                            "controls_options",
                                                            "compass_options",
                                                            "difficulty_options",
                                                            "multiplayer_options",
                                                            "control_rumble_options",
                                                            "control_autoaim_options",
                                                            "control_autoattack_options",
                                                            "controlstyle_options",
                                                            "screen_options"};

constexpr std::array<std::string, 4> kHintLists = {"GENERAL_HINTS", "BOSS_HINTS", "LEGEND_HINTS",
                                                   "RUNE_HINTS"};

// The record of the start-state document's first player: the working
// profile lies at bytes 2460-6671.
constexpr std::size_t kProfileStart = 2460;
// One past the last byte, so the profile is 6672 - 2460 = 4212 bytes long.
constexpr std::size_t kProfileEnd = 6672;

constexpr std::size_t kMissileDescSize = 20;
constexpr std::size_t kOptionsWords = 8;
// Used when the save store gives no options. Words 0 and 1 are the effects and music volumes and
// words 3 and 4 the menu's offsets, as load_front_end reads them.
constexpr std::array<std::int32_t, kOptionsWords> kDefaultOptions = {128, 128, 1, 0, 0, 1, 0, 0};

// Opens the audio output into `audio` and gives its status line; without a
// device (or with ZEF_NO_AUDIO) the game runs silent and there is no line.
// An unreadable sound-driver module only loses its pan table.
std::optional<std::string> open_audio_output(std::optional<client::audio::AudioOutput>& audio,
                                             const AudioInputs& inputs) {
  std::optional<std::vector<std::uint8_t>> zrq;
  if (inputs.zrq) {
    if (auto bytes = client::read_file_bounded(*inputs.zrq)) zrq = std::move(*bytes);
  }
  // The table is read without a check here, so the caller must make sure that inputs.table is set.
  client::audio::AudioOutput out =
      client::audio::open_output(*inputs.table, inputs.banks, inputs.streams, std::move(zrq));
  if (out.device == 0) return std::nullopt;
  std::string status = out.status;
  // The pan curve is the sound log's concern, not the player's.
  if (out.pan_notice && std::getenv("ZEF_SOUND_LOG") != nullptr) status += "; " + *out.pan_notice;
  audio.emplace(std::move(out));
  return status;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Reads four bytes, low byte first: 80 00 00 00 gives 128 and FF FF FF FF gives -1. There is no
// bounds check, so at + 3 must lie inside the span.
std::int32_t le_i32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

std::expected<std::vector<std::uint8_t>, std::string> package_bytes(
    const client::CatalogIndex& catalog, std::string_view label) {
  auto bytes = client::read_package(catalog, label);
  if (!bytes) return Fail(bytes.error().message);
  return std::move(*bytes);
}

std::expected<formats::TextRom, std::string> text_rom(const client::CatalogIndex& catalog,
                                                      std::string_view label) {
  auto bytes = package_bytes(catalog, label);
  if (!bytes) return Fail(bytes.error());
  auto rom = formats::textrom::parse(*bytes);
  if (!rom) return Fail(rom.error().display());
  return std::move(*rom);
}

std::expected<client::LoadedPackage, std::string> front_package(const client::CatalogIndex& catalog,
                                                                std::string_view name) {
  auto entry = client::load_catalog_package(catalog, name, true);
  if (!entry) return Fail(client::display(entry.error()));
  auto loaded = client::load_config_package(*entry);
  if (!loaded) return Fail(client::display(loaded.error()));
  return std::move(*loaded);
}

// The name alone picks the file: CREDITS reads FONTS/CREDITS.FNT.
std::expected<formats::FntFont, std::string> font(const client::CatalogIndex& catalog,
                                                  std::string_view name) {
  auto bytes = package_bytes(catalog, "FONTS/" + std::string(name) + ".FNT");
  if (!bytes) return Fail(bytes.error());
  auto parsed = formats::objects::parse_font(*bytes);
  if (!parsed) return Fail(parsed.error().display());
  return std::move(*parsed);
}

// A float to i32, saturating; not a number gives 0.
std::int32_t saturating_i32(float value) {
  if (std::isnan(value)) return 0;
  // As a float this constant rounds to 2147483648, the first value too large, so everything below
  // it fits. Casting a float that is out of range would be undefined.
  if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The copy keeps the remaining fields of its neighbour, such as extra. Without the two resets it
// would also carry the neighbour's value and id.
core::MenuEntry added_entry(const core::MenuEntry& from, std::string label) {
  core::MenuEntry entry = from;
  entry.label = std::move(label);
  entry.value = std::nullopt;
  entry.id = 0;
  return entry;
}

// The program's own entries: "Network" second on the title menu (which
// moves up by the first entry's extra and a font line), "Display" last on
// the three options menus.
void add_menu_entries(FrontEnd& front) {
  if (auto title = front.rom_menus.find("title_menu");
      title != front.rom_menus.end() && !title->second.entries.empty()) {
    core::MenuLayout& menu = title->second;
    // The clamp below needs its upper bound, menu.y, to be no less than its lower bound 0, so a
    // negative y is left alone.
    if (menu.y >= 0) {
      std::int64_t gap = 0;
      if (front.optmenu_layout && front.optmenu_layout->font < front.hud.fonts.size() &&
          front.hud.fonts[front.optmenu_layout->font]) {
        const auto height = static_cast<float>(front.hud.fonts[front.optmenu_layout->font]->height);
        // scale holds the bits of a float, so it is reinterpreted, not converted. A font 20 high
        // at scale 1.5 gives a gap of 30.
        gap = saturating_i32(height * std::bit_cast<float>(menu.scale));
      }
      // With y 100, an extra of 4 and a gap of 30 the menu moves to 66; the clamp keeps it between
      // 0 and its old place. The 64-bit type keeps the subtraction from overflowing.
      const std::int64_t lowered =
          static_cast<std::int64_t>(menu.y) - menu.entries.front().extra - gap;
      menu.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(lowered, 0, menu.y));
    }
    // begin() + 1 is a valid position because the list was found not to be empty.
    menu.entries.insert(menu.entries.begin() + 1, added_entry(menu.entries.front(), "Network"));
  }
  for (const char* name : {"title_options", "tower_options", "game_options"}) {
    auto menu = front.rom_menus.find(name);
    if (menu == front.rom_menus.end() || menu->second.entries.empty()) continue;
    menu->second.entries.push_back(added_entry(menu->second.entries.back(), "Display"));
  }
}

// The levels of each attract world: the LEVL words at byte 4 of the first
// configured level of that world.
std::expected<void, std::string> attract_world_levels(core::AttractScript& script,
                                                      const std::vector<LevelEntry>& levels) {
  // Only the first level of a world is opened. A world with no configured level keeps the list it
  // came with, while an unreadable or malformed file fails the whole load.
  for (core::AttractWorld& world : script.worlds) {
    const auto level =
        std::ranges::find_if(levels, [&](const LevelEntry& l) { return l.world == world.id; });
    if (level == levels.end()) continue;
    auto bytes = client::read_file_bounded(level->wdata);
    if (!bytes) return Fail(bytes.error().message);
    auto wdata = formats::wdata::parse(*bytes);
    if (!wdata) return Fail(client::shown_path(level->wdata) + ": " + wdata.error().display());
    std::vector<std::uint16_t> words;
    for (const auto& record : wdata->levels) words.push_back(record.u16_at_4);
    world.levels = std::move(words);
  }
  return {};
}

// The HUD tables (or the empty state), the English texts and the fonts of
// the tables' font list.
std::vector<formats::FntFont> read_hud(FrontEnd& front, const formats::ElfFile& exe,
                                       const LoadOutput& output) {
  auto tables = core::hud::read_hud_tables(exe);
  front.hud = tables ? core::hud::new_hud(std::move(*tables)) : core::HudState{};
  front.hud.text = front.english_text;
  std::vector<formats::FntFont> fonts;
  if (!front.hud.tables) return fonts;
  for (const std::string& name : front.hud.tables->font_desc) {
    auto loaded = font(front.catalog, name);
    if (!loaded) output.err << "font " << name << ": " << loaded.error() << '\n';
    // A font that fails still takes its place as an empty one, so position i in the result stays
    // entry i of font_desc.
    fonts.push_back(loaded ? std::move(*loaded) : formats::FntFont{});
  }
  return fonts;
}

std::uint64_t texture_identity(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  // A hash of 0 is turned into 1, so the identity is never 0.
  return hash == 0 ? 1 : hash;
}

bool valid_utf8(const std::string& text) {
  return utf8_lossy(std::string_view(text)) == text;
}

}  // namespace

// Makes one frame for each bitmap, in bitmap order, so that the indexes stored in sprite_names are
// also positions in frames.
core::HudImage hud_image_from_package(std::string_view name, const client::LoadedPackage& package) {
  core::HudImage image;
  image.name = std::string(name);
  const auto& objects = package.objects;
  for (std::size_t i = 0; i < objects.bitmaps.size(); ++i) {
    const formats::ObjectBitmap& bitmap = objects.bitmaps[i];
    core::HudFrame frame{.width = bitmap.size_a,
                         .height = bitmap.size_b,
                         .frame_flags = bitmap.word_8,
                         .page_width = bitmap.size_a,
                         .page_height = bitmap.size_b};
    // The first definition with this index wins. Without one, the page keeps the bitmap's own size
    // and no texture identity is set.
    const auto named = std::ranges::find_if(objects.bitmap_definitions, [&](const auto& d) {
      return static_cast<std::uint16_t>(d.bitmap_index) == i;
    });
    if (named != objects.bitmap_definitions.end()) {
      // Two little-endian halves: bytes 00 02 00 01 give a page 512 wide and 256 high.
      frame.page_width = static_cast<std::uint16_t>(named->bytes_32[0] | (named->bytes_32[1] << 8));
      frame.page_height =
          static_cast<std::uint16_t>(named->bytes_32[2] | (named->bytes_32[3] << 8));
      frame.texture = texture_identity(named->name);
    }
    image.frames.push_back(frame);
  }
  // All definitions are listed, also several for one bitmap, so one frame can be reached by more
  // than one name.
  for (const auto& d : objects.bitmap_definitions) {
    image.sprite_names.emplace_back(d.name, static_cast<std::uint16_t>(d.bitmap_index));
  }
  return image;
}

// Gives nothing when the document has no first player or the record is too short; only a record
// that fails to decode also writes a line to err. The load goes on without a capture in each of
// these cases.
std::optional<StartCapture> start_capture(const nlohmann::json& document, std::ostream& err) {
  const auto players = document.find("players");
  if (players == document.end() || !players->is_array() || players->empty() ||
      !players->front().is_string()) {
    return std::nullopt;
  }
  // Whole pairs only: a skipped pair would shift every later byte of the record.
  auto record = core::save::hex_decode(players->front().get_ref<const std::string&>());
  if (!record) {
    err << "game_start: first player: " << record.error() << "; no start capture\n";
    return std::nullopt;
  }
  // Checked before slicing, as the range up to kProfileEnd would otherwise run past the record.
  if (record->size() < kProfileEnd) return std::nullopt;
  StartCapture capture;
  capture.bytes.assign(record->begin() + kProfileStart, record->begin() + kProfileEnd);
  capture.digest = core::save::sha256(capture.bytes);
  return capture;
}

// Chooses the first attract step from the environment. A ZEF_DEBUG_FLYBY that names a configured
// level wins, and an unknown name falls through to the other two variables. ZEF_DEBUG_CREDITS
// comes next and beats ZEF_NO_ATTRACT; with the latter alone no step is taken here.
// front.config.levels and front.attract must be filled first.
void start_attract(FrontEnd& front, const EnvLookup& env) {
  if (auto flyby = env("ZEF_DEBUG_FLYBY"); flyby && valid_utf8(*flyby)) {
    const auto& levels = front.config.levels;
    const auto level =
        std::ranges::find_if(levels, [&](const LevelEntry& l) { return l.name == *flyby; });
    if (level != levels.end()) {
      front.demo_request = static_cast<std::size_t>(level - levels.begin());
      front.attract_step = AttractStep{.kind = attract_step::DemoStep{}, .movie = nullptr};
      front.attract.boot_shown = 2;
      return;
    }
  }
  if (env("ZEF_DEBUG_CREDITS")) {
    advance_attract(front, core::attract_op::kPause);
  } else if (!env("ZEF_NO_ATTRACT")) {
    advance_attract(front, -1);
  }
}

std::expected<StartupData, std::string> load_front_end(GameConfig config, const EnvLookup& env) {
  return load_front_end(std::move(config), env, LoadOutput{std::cout, std::cerr});
}

// A failure returns at once and drops the half-filled StartupData with what it holds so far. front
// is only another name for data.front_end, so what is written through it leaves with data.
std::expected<StartupData, std::string> load_front_end(GameConfig config, const EnvLookup& env,
                                                       const LoadOutput& output) {
  StartupData data;
  data.presentation = config.presentation;
  FrontEnd& front = data.front_end;

  if (config.audio.table) {
    if (auto status = open_audio_output(data.audio, config.audio)) output.out << *status << '\n';
  }

  auto exe_bytes = client::read_file_bounded(config.elf);
  if (!exe_bytes) return Fail(exe_bytes.error().message);
  front.executable = std::move(*exe_bytes);
  auto exe = formats::elf::parse(front.executable);
  if (!exe) return Fail(client::shown_path(config.elf) + ": " + exe.error().display());

  auto classes = core::player_class::load_class_tables(*exe);
  if (!classes) return Fail(classes.error());
  front.class_tables = std::move(*classes);
  auto heart = formats::elf::read_symbol(*exe, "heart_rate");
  if (!heart) return Fail(heart.error().display());
  // An empty symbol gives 0 instead of a read past its end.
  front.heart_rate = heart->empty() ? 0 : (*heart)[0];
  auto missiles = formats::elf::read_symbol(*exe, "PlayerMissileDesc");
  if (!missiles) return Fail(missiles.error().display());
  front.missile_descs = split_records(*missiles, kMissileDescSize);
  auto select = core::pselect::read_tables(*exe);
  if (!select) return Fail(select.error().display());
  front.select_tables = std::move(*select);
  front.select_menus = select_menu_template(front.select_tables);
  front.catalog = std::move(config.catalog);

  // class_effects and player_data grow together in tag order, so a class has the same index in
  // both, and the lookup of the reset class below relies on that order. A tag abc would read
  // PDATA/ABC.WAD.
  for (const std::string_view tag :
       std::span(core::player_class::kClassTags).first<core::player_class::kPlayableClasses>()) {
    auto bytes = package_bytes(front.catalog, "PDATA/" + upper(tag) + ".WAD");
    if (!bytes) return Fail(bytes.error());
    auto pdata = formats::pdata::parse(*bytes);
    if (!pdata) return Fail(pdata.error().display());
    // A chunk that is not in the file gives an empty record, not a failure.
    auto record = [&](std::string_view name) {
      const auto* chunk = formats::pdata::find_chunk(*pdata, name);
      return chunk ? chunk->data : std::vector<std::uint8_t>{};
    };
    front.class_effects.emplace_back(record("SFXX"), record("DAMG"));
    front.player_data.push_back(std::move(*pdata));
  }

  if (config.game_start) {
    front.config.start_document = *config.game_start;
    front.capture = start_capture(*config.game_start, output.err);
  } else {
    const auto reset_class = static_cast<std::size_t>(core::profile::kResetClass);
    // kResetClass indexes the player data loaded just above, so this branch cannot move before the
    // class loop.
    ZEF_ASSERT(reset_class < front.player_data.size(), "no player data of the reset class");
    auto document = builtin_start_document(front.player_data[reset_class].pdat);
    if (!document) return Fail(document.error());
    front.config.start_document = std::move(*document);
  }

  auto shop = package_bytes(front.catalog, "SHPDATA/SHOP.WAD");
  if (!shop) return Fail(shop.error());
  auto items = core::shopflow::read_shop_wad(*shop);
  if (!items) return Fail(items.error());
  front.shop_table = std::move(*items);
  auto english = text_rom(front.catalog, "TEXT/ENGLISH.ROM");
  if (!english) return Fail(english.error());
  front.english_text = std::move(*english);
  auto scroll = text_rom(front.catalog, "TEXT/SCROLL_E.ROM");
  if (!scroll) return Fail(scroll.error());
  front.scroll_text = std::move(*scroll);

  auto store = core::SaveStore::open(config.saves);
  if (!store) return Fail(store.error());
  front.saves = std::make_shared<core::SaveStore>(std::move(*store));
  data.settings = client::load_settings(config.saves);
  data.settings_folder = settings_folder(config.saves, env);
  client::texture_pack::set_folders(data.settings.texture_pack);
  // The HD folder is set only when the setting is on, the folder is known and its manifest is
  // current; otherwise the load goes on without it.
  if (data.settings.hd_textures) {
    if (auto dir = client::hd::generate::hd_texture_dir();
        dir && client::hd::generate::manifest_is_current(*dir)) {
      client::texture_pack::set_hd_texture_dir(*dir);
    }
  }
  // Runs before the options and the slot list are read, so that both see the store after the move.
  auto moved = core::save::migrate_legacy_slot(*front.saves);
  if (!moved) return Fail(moved.error());
  if (*moved) {
    std::array<char, 16> slot{};
    std::snprintf(slot.data(), slot.size(), "%04u", static_cast<unsigned>(**moved));
    output.out << "save0000 (interim slot numbering) moved to save" << slot.data()
               << "; the old file is kept as migrated-save0000\n";
  }

  const auto stored = core::save::load_options(*front.saves);
  if (stored) {
    front.options_block.assign(stored->begin(), stored->end());
  } else {
    // Lays the default words out low byte first, 128 as 80 00 00 00, which is the layout le_i32
    // reads back below. Stored and default options then take the same path.
    for (const std::int32_t word : kDefaultOptions) {
      for (int b = 0; b < 4; ++b) {
        front.options_block.push_back(
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> (8 * b)));
      }
    }
  }
  std::array<std::int32_t, kOptionsWords> words{};
  // Only whole words are read: a block of 30 bytes would fill seven and leave the eighth at 0.
  for (std::size_t w = 0; w < kOptionsWords && 4 * w + 4 <= front.options_block.size(); ++w) {
    words[w] = le_i32(front.options_block, 4 * w);
  }
  // Clamped before the cast to a byte: 300 becomes 255 and -5 becomes 0, where the cast alone
  // would turn 300 into 44.
  const auto sfx = static_cast<std::uint8_t>(std::clamp(words[0], 0, 255));
  const auto music = static_cast<std::uint8_t>(std::clamp(words[1], 0, 255));
  if (data.audio) client::audio::set_sfx_volume(*data.audio, words[0], words[2] != 0);

  std::vector<formats::FntFont> fonts;
  // The order matters: the sheets below take the first three packages by position, and POWERUPS
  // follows them without a sheet.
  for (const std::string_view name : {"STATIC", "TITLE", "SELECT", "POWERUPS"}) {
    auto loaded = front_package(front.catalog, name);
    if (!loaded) return Fail(loaded.error());
    front.front_packages.push_back(std::move(*loaded));
    if (name == "STATIC") fonts = read_hud(front, *exe, output);
  }
  std::vector<core::HudImage> sheets;
  for (std::size_t i = 0; i < 3; ++i) {
    sheets.push_back(hud_image_from_package(std::array{"STATIC", "TITLE", "SELECT"}[i],
                                            front.front_packages[i]));
  }
  core::hud::install_sprite_sheets(front.hud, std::move(sheets), std::move(fonts));

  if (auto style = core::optmenu::load_layout(*exe)) front.optmenu_layout = std::move(*style);
  for (const std::string_view name : kRomMenuNames) {
    const auto symbol = formats::elf::find_symbol(*exe, name);
    if (!symbol) continue;
    // A menu that cannot be read is left out like one whose symbol is missing.
    if (auto menu = core::optmenu::read_menu(*exe, symbol->value)) {
      front.rom_menus.emplace(std::string(name), std::move(*menu));
    }
  }
  // Needs the ROM menus, the menu layout and the HUD's fonts, all prepared above. Without the
  // layout or its font the title menu still moves up, but only by the first entry's extra.
  add_menu_entries(front);
  if (auto controls = core::optmenu::load_controls_layout(*exe)) {
    front.controls_layout = std::move(*controls);
  }
  // Eight bytes hold two 32-bit words; without the symbol or its bytes sound_pair keeps its
  // initial value.
  if (const auto symbol = formats::elf::find_symbol(*exe, "snd.286")) {
    if (auto pair = formats::elf::read_at(*exe, symbol->value, 8)) {
      front.sound_pair = {le_i32(*pair, 0), le_i32(*pair, 4)};
    }
  }
  auto hints = package_bytes(front.catalog, "TEXT/HINTS_E.ROM");
  if (!hints) return Fail(hints.error());

  for (const std::string_view name : {"SONY", "GROUP1", "CREDITS"}) {
    auto loaded = front_package(front.catalog, name);
    if (!loaded) return Fail(loaded.error());
    core::hud::add_image(front.hud, hud_image_from_package(name, *loaded));
    front.screen_packages.push_back(std::move(*loaded));
  }
  // The sprite looked up here comes from the CREDITS image added just above. A font that cannot be
  // read is no error; it is simply not installed.
  if (auto credits_font = font(front.catalog, "CREDITS")) {
    core::attract::install_credits_font(front.hud, *credits_font,
                                        core::hud::find_sprite(front.hud, "CREDITS"));
  }

  auto script = core::attract::load_attract_tables(*exe);
  if (!script) return Fail(script.error());
  // Reads config.levels, which is moved into front.config further down, so that move has to stay
  // after this call.
  if (auto levels = attract_world_levels(*script, config.levels); !levels) {
    return Fail(levels.error());
  }
  front.attract = std::move(*script);
  auto credits = core::attract::load_credits(*exe);
  if (!credits) return Fail(credits.error());
  front.credits = std::move(*credits);

  front.menu = client::menu::new_menu(music, sfx);
  front.menu.options = client::menu::OptionBlock::from_words(words);
  // Offsets outside the range are pulled to its edge: 200 becomes 128 here, and -60 becomes -40 in
  // the line below.
  front.menu.offset_x = std::clamp(words[3], -128, 128);
  front.menu.offset_y = std::clamp(words[4], -40, 40);
  auto hint_rom = formats::textrom::parse(*hints);
  if (!hint_rom) return Fail(hint_rom.error().display());
  front.text_tables = std::move(*hint_rom);

  front.config.levels = std::move(config.levels);
  front.config.monsters = std::move(config.monsters);
  front.config.packages = std::move(config.packages);
  front.config.monster_packages = std::move(config.monster_packages);
  front.config.package_anims = std::move(config.package_anims);
  front.config.movie_files = std::move(config.movies);
  if (config.audio.table) {
    front.config.audio_table = std::make_shared<const formats::AudioTable>(*config.audio.table);
  }
  refresh_slot_list(front);

  // Comes after the levels and the attract script are stored, because it searches the first and
  // may advance the second.
  start_attract(front, env);

  auto hint_texts = text_rom(front.catalog, "TEXT/HINTS_E.ROM");
  if (!hint_texts) return Fail(hint_texts.error());
  // Set on the menu built above; assigning front.menu after this would lose the lists.
  front.menu.hint_lists = hint_lines(*hint_texts, kHintLists);
  return data;
}

}  // namespace zef::play
