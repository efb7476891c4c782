/*
 * Chooses the textures for the HD set and notes a reason for every choice. select_textures builds
 * one map keyed by texture name in four passes: direct uses, frames that belong to already kept
 * textures, graded-alpha textures used purely as frames, and skies. Entries go in with emplace, so
 * the first reason found for a name stands and the order of the passes settles which reason wins.
 * The second pass calls kept_labels again on each round, because textures it adds can bring in
 * further ones.
 */
#include "zef/client/hd/select.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "zef/base/text.hpp"

namespace zef::client::hd::select {

std::set<std::string> kept_labels(std::span<const census::TextureRecord> records,
                                  const std::map<std::string, generate::Keep>& kept) {
  std::set<std::string> labels;
  for (const auto& record : records) {
    // Labels go in upper-cased, while select_textures looks up a frame's user as it is stored.
    if (kept.contains(record.name)) labels.insert(zef::to_upper(record.label));
  }
  return labels;
}

}  // namespace zef::client::hd::select

namespace zef::client::hd::generate {
namespace {

using census::TextureRecord;
using census::TextureUse;
using census::UseKind;

constexpr std::uint32_t kExcluded = 0x3;
constexpr std::uint32_t kAdditive = 0x0080'0000;
constexpr std::uint32_t kNoDepth = 0x80;
// A four-bit field tested for being non-zero; is_sky reads the same bits by shifting.
constexpr std::uint32_t kFacing = 0x0F00'0000;
constexpr std::uint8_t kGradedAlpha = 2;

constexpr std::string_view kFixedEffects[] = {
    "SUICIDEEXP", "GENFX1",    "GENFX2",    "GENFX3",    "TREEHIT",  "TREEDIE",   "ATK1FX",
    "ATK2FX",     "DEATHFX1",  "DEATHFX2",  "DEATH_ARC", "DEATH_EXP", "GENHIT",   "GENDIE",
    "LEGENDFX",   "LEGENDFX2", "LEGENDPRJ", "LEGENDHLD", "SAFEREXP", "WORLD_EXP"};

// A player effect package: "PLAYERS/..." whose last component starts "SFX".
bool player_effect_package(std::string_view package) {
  if (!package.starts_with("PLAYERS/")) return false;
  // The prefix check guarantees a slash here, so rfind cannot miss. "PLAYERS/A/SFX1" passes and
  // "PLAYERS/SFX/A" does not.
  return package.substr(package.rfind('/') + 1).starts_with("SFX");
}

std::optional<Keep> tree_reason(const TextureUse& use, const std::set<std::string>& effects) {
  // The tree is the part of the user before the first colon, or all of it without one.
  const std::string tree = zef::to_upper(use.who.substr(0, use.who.find(':')));
  if (effects.contains(tree) || tree.find("FX") != std::string::npos) return Keep::EffectTree;
  if (player_effect_package(use.package) && tree.find("THROW") == std::string::npos &&
      !tree.starts_with("FAMILIAR")) {
    return Keep::EffectTree;
  }
  return std::nullopt;
}

std::optional<Keep> use_reason(const TextureRecord& record, const TextureUse& use,
                               const std::set<std::string>& effects) {
  // Particles are accepted before the flags are looked at, so the excluded bits cannot reject
  // them.
  if (use.kind == UseKind::Particle) return Keep::Particle;
  if (use.kind != UseKind::World && use.kind != UseKind::Tree) return std::nullopt;
  if ((use.flags & kExcluded) != 0) return std::nullopt;
  if ((use.flags & kAdditive) != 0) return Keep::Additive;
  if (record.class_ == kGradedAlpha) {
    if ((use.flags & kNoDepth) != 0) return Keep::SoftNoDepth;
    if ((use.flags & kFacing) != 0) return Keep::SoftFacing;
  }
  // A world use can qualify by its flags alone; the name tests below are for trees.
  if (use.kind == UseKind::World) return std::nullopt;
  return tree_reason(use, effects);
}

bool is_sky(const TextureRecord& record) {
  if (record.uses.empty()) return false;
  std::int32_t radius = std::numeric_limits<std::int32_t>::min();
  std::set<std::pair<std::string_view, std::string_view>> users;
  for (const TextureUse& use : record.uses) {
    if (use.kind != UseKind::World || use.lightmapped || ((use.flags >> 24) & 0xF) != 0) {
      return false;
    }
    radius = std::max(radius, use.radius);
    users.emplace(use.package, use.who);
  }
  // A radius of 45 passes with two distinct users and fails with three; from 60 up the number of
  // users does not matter.
  return radius >= 60 || (radius >= 40 && users.size() < 3);
}

}  // namespace

std::map<std::string, Keep> select_textures(std::span<const TextureRecord> records,
                                            std::span<const std::string> effect_names) {
  // Names go in as given but are looked up upper-cased, so callers must pass upper case.
  std::set<std::string> effects(effect_names.begin(), effect_names.end());
  effects.insert(std::begin(kFixedEffects), std::end(kFixedEffects));
  std::map<std::string, Keep> kept;

  for (const TextureRecord& record : records) {
    for (const TextureUse& use : record.uses) {
      if (const auto reason = use_reason(record, use, effects)) {
        kept.emplace(record.name, *reason);
        break;
      }
    }
  }

  // Runs to a fixed point: a frame added in one round adds its label to the next. A round that
  // adds nothing ends the loop.
  for (bool added = true; added;) {
    added = false;
    const std::set<std::string> labels = select::kept_labels(records, kept);
    if (labels.empty()) break;
    for (const TextureRecord& record : records) {
      if (kept.contains(record.name)) continue;
      const bool frame = std::ranges::any_of(record.uses, [&](const TextureUse& use) {
        return use.kind == UseKind::Frame && labels.contains(use.who);
      });
      if (frame) added = kept.emplace(record.name, Keep::EffectFrame).second || added;
    }
  }

  for (const TextureRecord& record : records) {
    // The empty check matters because all_of is true for a record without uses.
    if (kept.contains(record.name) || record.class_ != kGradedAlpha || record.uses.empty()) {
      continue;
    }
    if (std::ranges::all_of(record.uses,
                            [](const TextureUse& use) { return use.kind == UseKind::Frame; })) {
      kept.emplace(record.name, Keep::EffectFrame);
    }
  }

  for (const TextureRecord& record : records) {
    if (!kept.contains(record.name) && is_sky(record)) kept.emplace(record.name, Keep::Sky);
  }
  return kept;
}

}  // namespace zef::client::hd::generate
