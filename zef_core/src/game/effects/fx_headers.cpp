// The named effect headers of a level: slots 80-96 (and 30) from the trees of
// the level's enemy types and effect sets, and a dynamic header per enemy
// type for its hit and death effects.

#include <string>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_models.hpp"

namespace zef::core::effects {

namespace {

constexpr std::size_t kFirstNamed = 80;
constexpr std::size_t kLastNamed = 96;
constexpr std::int32_t kEnemyDrawLevel = -512;  // draw level of the enemy-type headers
constexpr std::uint8_t kEnemySource = 0xC0;
// A type whose loaded word has this value does not supply the SUICIDEEXP header.
constexpr std::int32_t kNoSuicideWord = 4;
constexpr std::size_t kLevelCode = 8;  // bytes 8-11 of the level record

// The values index both headers and header_words. Slots 81 to 83 are also reached as kSuicideExp +
// k, so these four must stay consecutive.
enum Header : std::size_t {
  kSaferExp = 30,
  kSuicideExp = 80,
  kGenFx1 = 81,
  kGenFx2 = 82,
  kGenFx3 = 83,
  kTreeHit = 84,
  kTreeDie = 85,
  kAtk1Fx = 86,
  kAtk2Fx = 87,
  kDeathFx1 = 88,
  kDeathFx2 = 89,
  kLegendFx = 90,
  kLegendFx2 = 91,
  kLegendHold = 92,
  kLegendProjectile = 93,
  kWorldExp = 94,
  kDeathArc = 95,
  kDeathExp = 96,
};

// The two tables may differ in length, so each write checks its own bounds and is dropped when the
// slot lies outside.
struct Writer {
  EffectTables& t;

  bool present(std::size_t h) const { return h < t.headers.size() && t.headers[h].has_value(); }
  void header(std::size_t h, std::optional<EffectHeader> value) {
    if (h < t.headers.size()) t.headers[h] = value;
  }
  void words(std::size_t h, std::int32_t draw_level) {
    if (h < t.header_words.size()) t.header_words[h] = {draw_level, 0};
  }
  // An empty value is written too: it clears the slot's header, while the draw level is still
  // stored.
  void set(std::size_t h, std::optional<EffectHeader> value, std::int32_t draw_level) {
    header(h, value);
    words(h, draw_level);
  }
  // Fills a slot only while it is empty. If slot 81 is empty as well, the slot stays empty but
  // still takes over the words of slot 81.
  void copy_of_81(std::size_t h) {
    if (present(h)) return;
    header(h, present(kGenFx1) ? t.headers[kGenFx1] : std::nullopt);
    if (h < t.header_words.size() && kGenFx1 < t.header_words.size()) {
      t.header_words[h] = t.header_words[kGenFx1];
    }
  }
};

// Bytes 8-11 of the level record: `letter`, then `digit` or NUL, then two NULs.
bool level_coded(const Game& game, char letter, char digit) {
  const ByteRecord& r = game.level_record;
  // Four bytes are read from offset 8, so a record shorter than 12 bytes matches no code.
  if (r.size() < kLevelCode + 4) return false;
  // A NUL in second place also counts as a match. For 'I' and '5', the bytes I 5 NUL NUL and I NUL
  // NUL NUL both match, but I 6 NUL NUL does not.
  const std::uint8_t second = r.u8_at(kLevelCode + 1);
  return r.u8_at(kLevelCode) == static_cast<std::uint8_t>(letter) &&
         (second == static_cast<std::uint8_t>(digit) || second == 0) &&
         r.u8_at(kLevelCode + 2) == 0 && r.u8_at(kLevelCode + 3) == 0;
}

// A dynamic header for `found`, or -1.
std::int32_t dynamic_for(EffectState& state, const std::optional<EffectHeader>& found) {
  return found ? alloc_dynamic_header(state, *found) : -1;
}

// Types are handled one after another and share the slots from 80 up, so the result depends on
// their order. Slots 80 to 83 keep the first header found, while the slots written through `own`
// are overwritten by a later type.
void enemy_type_headers(Game& game, Writer& w, std::int32_t t) {
  EffectState& s = game.effects;
  const auto ti = static_cast<std::size_t>(t);
  std::vector<std::int32_t>& genfx = game.enemies.load.genfx;
  if (ti < genfx.size()) genfx[ti] = 0;
  // A type without models gets -1 for both its hit and death header and adds nothing to the shared
  // slots.
  if (!setup::has_enemy_type(game.enemy_models, t)) {
    s.hit_headers[ti] = -1;
    s.death_headers[ti] = -1;
    return;
  }
  const std::vector<std::int32_t>& words = game.enemies.load.loaded;
  // A type beyond the end of the loaded words is treated like one whose word is not 4. Once slot
  // 80 is filled, later types leave it alone.
  if ((ti >= words.size() || words[ti] != kNoSuicideWord) && !w.present(kSuicideExp)) {
    w.set(kSuicideExp, find_enemy_fx(game, t, "SUICIDEEXP"), kEnemyDrawLevel);
  }
  for (std::size_t k = 1; k <= 3; ++k) {
    if (w.present(kSuicideExp + k)) continue;
    w.set(kSuicideExp + k, find_enemy_fx(game, t, "GENFX" + std::to_string(k)), kEnemyDrawLevel);
    if (ti < genfx.size()) genfx[ti] = 1;
  }
  const auto own = [&](std::size_t h, std::string_view name) {
    w.set(h, find_enemy_fx(game, t, name), kEnemyDrawLevel);
  };
  // Types 11 and 21 write the same two slots. When both are loaded, type 21 comes later and its
  // result stands, even if it is empty.
  if (t == 11 || t == 21) {
    own(kTreeHit, "TREEHIT");
    own(kTreeDie, "TREEDIE");
  } else if (t == 27) {
    own(kAtk1Fx, "ATK1FX");
    own(kAtk2Fx, "ATK2FX");
    own(kDeathFx1, "DEATHFX1");
    own(kDeathFx2, "DEATHFX2");
  } else if (t == 30) {
    own(kDeathArc, "DEATH_ARC");
    own(kDeathExp, "DEATH_EXP");
  }
  // The type's own tree is preferred, and the general lookup by name is used only when it has
  // none. If both fail, dynamic_for turns the empty result into -1.
  const auto typed = [&](std::string_view name) {
    std::optional<EffectHeader> h = find_enemy_fx(game, t, name);
    if (!h) h = find_tree(s.tables, name);
    return dynamic_for(s, h);
  };
  s.hit_headers[ti] = typed("GENHIT");
  s.death_headers[ti] = typed("GENDIE");
}

}  // namespace

std::optional<EffectHeader> find_enemy_fx(const Game& game, std::int32_t type,
                                          std::string_view name) {
  const TreeKey key{type, std::string(name)};
  const auto index = game.enemy_models.tree_index.find(key);
  const auto word = game.enemy_models.first_words.find(key);
  // A header needs both the tree index and the first words of the same key; with only one of them
  // it counts as not found.
  if (index == game.enemy_models.tree_index.end() || word == game.enemy_models.first_words.end()) {
    return std::nullopt;
  }
  // The source byte is 0xC0 plus the type, so type 27 gives 0xDB.
  return EffectHeader{.tree = index->second,
                      .frames = static_cast<std::uint16_t>(word->second.frame_count),
                      .timing = static_cast<std::uint16_t>(word->second.ticks_per_frame),
                      .repeat = static_cast<std::uint16_t>(word->second.looping),
                      .source = static_cast<std::uint8_t>(kEnemySource + type)};
}

void find_fx_headers(Game& game) {
  EffectState& s = game.effects;
  EffectTables& t = s.tables;
  Writer w{t};
  // Headers are cleared from 80 to 96 only, but the words below are cleared from 80 up to the
  // table limit. Without this, the tests for an empty slot would find headers of an earlier run
  // and keep them.
  for (std::size_t i = kFirstNamed; i < std::min(t.headers.size(), kEffectHeaders); ++i) {
    if (i <= kLastNamed) t.headers[i].reset();
  }
  for (std::size_t i = kFirstNamed; i < std::min(t.header_words.size(), kEffectHeaders); ++i) {
    t.header_words[i] = {0, 0};
  }

  for (std::int32_t type = 0; type < static_cast<std::int32_t>(kFxEnemyTypes); ++type) {
    enemy_type_headers(game, w, type);
  }

  const std::int32_t world = game.globals.cur_world;
  // This must follow the loop over the types, which also writes entry 0. Set 0 is searched first,
  // then the general lookup.
  if (world == 5 || world == 6) {
    const auto world_header = [&](std::string_view name) {
      std::optional<EffectHeader> h = find_level_set_tree(t, 0, name);
      if (!h) h = find_tree(t, name);
      return dynamic_for(s, h);
    };
    s.hit_headers[0] = world_header("GENHIT");
    s.death_headers[0] = world_header("GENDIE");
  }

  if (game.globals.boss_type >= 0) {
    for (const auto& [h, name] :
         {std::pair{kLegendFx, "LEGENDFX"}, std::pair{kLegendFx2, "LEGENDFX2"},
          std::pair{kLegendProjectile, "LEGENDPRJ"}, std::pair{kLegendHold, "LEGENDHLD"}}) {
      w.set(h, find_level_set_tree(t, 1, name), 0);
    }
  }

  // Runs after the loop, when slot 81 has its final header and 82 and 83 are known to be filled or
  // not.
  if (t.headers.size() > kGenFx2) {
    w.copy_of_81(kGenFx2);
    w.copy_of_81(kGenFx3);
  }

  // Slot 30 is outside the range cleared above, so on other levels it keeps what it held.
  if (level_coded(game, 'I', '5') || level_coded(game, 'B', '6')) {
    w.set(kSaferExp, find_level_set_tree(t, 1, "SAFEREXP"), 0);
  }

  w.set(kWorldExp, find_level_set_tree(t, 0, "WORLD_EXP"), kEnemyDrawLevel);
  // Set 1 is asked only when set 0 had no such tree. If neither has it, slot 94 ends up empty.
  if (!w.present(kWorldExp))
    w.set(kWorldExp, find_level_set_tree(t, 1, "WORLD_EXP"), kEnemyDrawLevel);
}

}  // namespace zef::core::effects
