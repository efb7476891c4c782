// Container contents (pickups::spawn_chest_contents).

#include "zef/core/game/items/contents.hpp"

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"

namespace zef::core::pickups {

namespace {

// These offsets overlay two record layouts. On the container, 240 holds the content index and 256
// the amount. On a created post, 240 is the post type, and on a created pickup, 256 is the delay.
// An offset is therefore meaningful only together with the kind of record it is applied to.
constexpr std::size_t kContent = 240;     // u16, bit 15: empty
constexpr std::size_t kValue = 244;       // i32
constexpr std::size_t kKeepInside = 248;  // i32 (container); byte 248 bit 0 (post content)
constexpr std::size_t kLink = 252;        // i32, instance + 1
constexpr std::size_t kAmount = 256;      // i16 (container); pickup delay (content)
constexpr std::size_t kPostType = 240;    // i16 (post content)
constexpr std::size_t kForm = 242;        // u8
constexpr std::size_t kLogic = 243;       // u8
constexpr std::size_t kPostLink = 258;    // i16
constexpr std::size_t kGoldAmount = 64;   // i32 (definition)
constexpr std::uint16_t kEmpty = 0x8000;
// Bounds the walk through random definitions, so that a set of them naming each other ends in an
// error instead of an endless loop.
constexpr std::size_t kMaxSteps = 65;
constexpr std::int32_t kPickupDelay = 30;
constexpr std::int32_t kDeathStatue = 30;
constexpr std::uint16_t kOpenedFlag = 0x40;
constexpr std::int32_t kOpenSound = 45;

namespace subtype {
constexpr std::int32_t kGold = 1;
constexpr std::int32_t kKey = 2;
constexpr std::int32_t kCounted = 14;
constexpr std::int32_t kBrokenOwner = 43;
constexpr std::int32_t kBarrel = 44;
constexpr std::int32_t kGoldContainer = 47;
constexpr std::int32_t kGoldChest = 48;
}  // namespace subtype

// The content definition after random choices, or an error text.
std::expected<std::uint32_t, std::string> resolve(ItemState& s, std::size_t container) {
  const std::vector<ItemDef>& defs = *s.defs;
  // The word is read unsigned and the caller has already turned away words with bit 15 set, so the
  // first index is never negative.
  std::int32_t t = s.instances[container].u16_at(kContent);
  for (std::size_t step = 0; step < kMaxSteps; ++step) {
    if (static_cast<std::size_t>(t) >= defs.size()) return std::unexpected("chest content");
    const ItemDef& def = defs[static_cast<std::size_t>(t)];
    if (items::def_kind(def) != item_kind::kRandom) return static_cast<std::uint32_t>(t);
    const std::int32_t n = items::def_subtype(def);
    // For a random definition the subtype is not a type but the number of alternatives passed to
    // the pick.
    const std::uint32_t i = items::next_random_pick(s, static_cast<std::uint32_t>(container),
                                                    static_cast<std::uint32_t>(n));
    // An alternative past the record is malformed data.
    if (i >= def_field::kMaxAlternatives) return std::unexpected("random chest choice");
    // Alternatives are packed 16-bit entries, so pick 3 is read 6 bytes past the first one.
    t = def.i16_at(def_field::kAlternatives + 2 * i);
    // Writing each choice back makes it permanent: a later call starts from the chosen definition
    // and does not draw again. A negative entry is stored too, and since it has bit 15 set, the
    // container reads as empty from then on.
    s.instances[container].set_u16(kContent, static_cast<std::uint16_t>(t));
    if (t < 0) return std::unexpected("random chest choice");
  }
  return std::unexpected("random chest content chain");
}

}  // namespace

// Returns an error text on failure and nullopt otherwise, including the cases where no item is
// made: an empty container, a barrel, and a gold chest that is turned into a gold container. In
// the remaining cases one item is created and then linked, given an owner and filled in according
// to its kind.
StepError spawn_chest_contents(Game& game, std::size_t container, bool opened_by_player,
                               std::int32_t player) {
  ItemState& s = game.items;
  if ((s.instances.at(container).u16_at(kContent) & kEmpty) != 0) return std::nullopt;
  std::expected<std::uint32_t, std::string> t = resolve(s, container);
  if (!t) return std::move(t.error());
  // May be swapped for the key ring below, while kind and sub go on describing the content first
  // resolved.
  std::uint32_t content = *t;
  const std::vector<ItemDef>& defs = *s.defs;
  const std::int32_t kind = items::def_kind(defs[content]);
  const std::int32_t sub = items::def_subtype(defs[content]);
  const std::int32_t container_sub = items::def_subtype(items::instance_def(s, container));
  ItemInstance& box = s.instances[container];
  const std::int16_t amount = box.i16_at(kAmount);

  // A barrel is just marked as opened and makes its sound here. This comes after resolve, so bad
  // content is reported before the flag is set.
  if (container_sub == subtype::kBarrel) {
    box.set_u16(item_field::kStatus, box.u16_at(item_field::kStatus) | kOpenedFlag);
    if (game.sound.tables) {
      game.events.emplace_back(event::Sound{
          .id = kOpenSound, .position = std::nullopt, .volume = 224, .priority = 20, .pan = 127});
    }
    return std::nullopt;
  }
  if (container_sub == subtype::kGoldContainer) {
    // The container takes over the gold amount of its content's definition, and the function then
    // carries on to create that content.
    box.set_i32(kValue, defs[content].i32_at(kGoldAmount));
  }
  if (container_sub == subtype::kGoldChest && kind == item_kind::kPickup && sub == subtype::kGold) {
    // Counts down from the last definition, so the highest matching index wins. With three
    // definitions it tries 2, 1 and 0.
    for (std::size_t d = defs.size(); d-- > 0;) {
      if (items::def_kind(defs[d]) == item_kind::kContainer &&
          items::def_subtype(defs[d]) == subtype::kGoldContainer) {
        // The chest becomes a gold container in place: the instance keeps its slot and its other
        // fields, and no separate gold item is created.
        box.set_u32(item_field::kDefIndex, static_cast<std::uint32_t>(d));
        box.set_i32(kValue, defs[content].i32_at(kGoldAmount));
        return std::nullopt;
      }
    }
    return std::string("chest_gold_info");
  }

  // Several keys come out as one ring instead of several items. An amount of 3 gives one ring
  // whose value is set to 3 below, while an amount of 0 or 1 gives a plain key worth 1.
  if (kind == item_kind::kPickup && sub == subtype::kKey && amount >= 2) {
    const std::optional<std::size_t> ring =
        items::find_def(s, item_kind::kPickup, subtype::kKey, "KEYRING");
    if (!ring) return std::string("KEYRING");
    content = static_cast<std::uint32_t>(*ring);
  }
  // A pickup that stays inside is created without a transform. Other contents start at the
  // container's own rotation and position.
  const bool inside = kind == item_kind::kPickup && box.i32_at(kKeepInside) != 0;
  std::optional<ItemTransform> place;
  if (!inside) {
    const Mat3 rows = items::instance_rotation(box);
    place = ItemTransform{.rotation = rows, .position = items::instance_position(box)};
  }
  std::expected<std::size_t, std::string> made = items::create_item(game, content, place);
  if (!made) return std::move(made.error());
  // Both references are taken by index after the creation, because adding an instance can move the
  // vector's storage and leave the earlier box reference dangling.
  ItemInstance& c = game.items.instances[*made];
  ItemInstance& chest = game.items.instances[container];
  const auto owner = static_cast<std::int8_t>(
      opened_by_player ? player : (!inside && container_sub == subtype::kBrokenOwner ? -2 : -1));
  if (inside) {
    // Content kept inside is linked both ways. With container 4 and new item 9, the chest stores
    // 10 and the item stores 5. A pickup placed outside gets just its own link back to the
    // container.
    chest.set_i32(kLink, static_cast<std::int32_t>(*made + 1));
    c.set_i32(kLink, static_cast<std::int32_t>(container + 1));
  } else if (container_sub != subtype::kBrokenOwner && kind == item_kind::kPickup) {
    c.set_i32(kLink, static_cast<std::int32_t>(container + 1));
  }
  c.set_i8(item_field::kOwner, owner);
  if (kind == item_kind::kPickup) {
    if (sub == subtype::kKey) c.set_i32(kValue, amount < 2 ? 1 : amount);
    if (sub == subtype::kCounted) c.set_i32(kValue, amount);
    // The content's field at this offset is the countdown that update_pickup lowers by the elapsed
    // ticks.
    c.set_i16(kAmount, kPickupDelay);
  }
  if (kind == item_kind::kPost) {
    c.set_u8(kKeepInside, c.u8_at(kKeepInside) | 1);
    if (c.i16_at(kPostType) == kDeathStatue && game.items.setup.death_statue != 0 && amount != 0) {
      const std::vector<std::int32_t>& logic = game.items.world_tables.enemy_logic_num;
      c.set_u8(kForm, 2);
      // Entry 30 exists only when the table has at least 31 entries. A shorter table gives logic
      // 0.
      c.set_u8(kLogic, logic.size() > 30 ? static_cast<std::uint8_t>(logic[30]) : 0);
    }
    c.set_i16(kPostLink, -1);
  }
  return std::nullopt;
}

}  // namespace zef::core::pickups
