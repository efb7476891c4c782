/*
 * Fills one item slot of the world from an item definition and an optional world record.
 * init_instance settles the definition, sets the fields shared by all kinds, hands over to one
 * set-up function per kind, and then writes the matrix and the collision centre. It works on a
 * local instance that is stored at the very end, so an error leaves the slot's instance as it was,
 * while definitions, object words and side tables in ItemState may already have changed. Float
 * steps run through ps2fpu, and a failed step is reported as an error text.
 */
#include "zef/core/game/items/init.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::items {

namespace {

// World item record byte positions.
constexpr std::size_t kRecPlayerNeed = 2;  // i8
constexpr std::size_t kRecFlags = 3;       // u8: bit 0 animated, bit 1 no animation at creation
constexpr std::size_t kRecLink = 4;        // i16
constexpr std::size_t kRecSecond = 6;      // i16
constexpr std::size_t kRecName = 8;        // 16 bytes
constexpr std::size_t kRecNameSize = 16;
// From byte 48 on, the layout depends on the item kind, so these positions carry only their
// number. Byte 48 starts a count for a key, a strength for a hazard and an object index for a
// trigger.
constexpr std::size_t kRecField48 = 48;
constexpr std::size_t kRecField50 = 50;
constexpr std::size_t kRecField52 = 52;
constexpr std::size_t kRecField53 = 53;
constexpr std::size_t kRecField54 = 54;
constexpr std::size_t kRecField55 = 55;
constexpr std::size_t kRecField56 = 56;
constexpr std::size_t kRecField58 = 58;
constexpr std::uint8_t kRecAnimated = 0x01;
constexpr std::uint8_t kRecNoAnimation = 0x02;

// Pickup subtypes with a set-up of their own.
constexpr std::int32_t kKey = 2;
constexpr std::int32_t kNoItem = 12;
constexpr std::int32_t kRune = 10;
constexpr std::int32_t kLegend = 13;
constexpr std::int32_t kCount14 = 14;
constexpr std::int32_t kCrystal = 15;
constexpr std::uint16_t kKeyRingCount = 2;

// Instance runtime-flags bit of a hazard.
constexpr std::uint8_t kHazardFlag = 0x04;

constexpr std::int32_t kTowerWorld = 13;
constexpr std::int32_t kGeneratorWorld5 = 5;
constexpr std::int32_t kGeneratorWorld6 = 6;

// Upper limit on state.object_motions; a new object beyond it is an error, while an object already
// listed can still be registered again.
constexpr std::size_t kMaxMotions = 149;
constexpr std::uint32_t kObjectBrokenLink = 0x800;
// These masks apply to the low 32 bits of an object word; the upper half holds two 16-bit fields
// that have their own setters.
constexpr std::uint32_t kObjectTriggered = 0x1000'0000;
constexpr std::uint32_t kObjectMoved = 0x10'0000;
constexpr std::uint32_t kObjectSpecial = 0xA0'0000;
constexpr std::int16_t kSpecialTriggerWord = 12079;
constexpr std::uint8_t kSpecialTriggerA = 104;
constexpr std::uint8_t kSpecialTriggerB = 199;

constexpr float kCentreModeLimit = 0.01F;
constexpr float kTriggerQuick = 0.01F;
constexpr std::uint8_t kTriggerQuickByte = 255;
constexpr float kMotionScale = 0.1F;  // bits 0x3DCCCCCD
constexpr std::int16_t kGeneratorStartTimer = 40;

// Level value slots (current level record bytes 204-220).
constexpr std::size_t kLevelHitPoints = 0;
constexpr std::size_t kLevelInterval = 1;
constexpr std::size_t kLevelMaximum = 2;
constexpr std::size_t kLevelHazardTimer = 3;
constexpr std::size_t kLevelHazardStrength = 4;

// Debris codes that animate, and the one whose hit points scale by count.
constexpr std::array<std::uint16_t, 5> kAnimatedDebris = {40, 49, 51, 52, 53};
constexpr std::uint16_t kCountedDebris = 41;

std::string domain_text() {
  return "numeric domain: " + UnsupportedNumericDomain{}.debug();
}

// Reads of the optional world record; every read lies within the length
// checked by `record_need`, and a missing record reads as 0.
struct Rec {
  WorldItemRecord bytes;

  bool present() const { return bytes.has_value(); }
  template <class T>
  T at(std::size_t offset) const {
    // Zero is not the right default everywhere. Callers that need another value, such as -1 for a
    // link or 1 for a count, must test present() themselves.
    if (!bytes) return T{};
    ZEF_ASSERT(offset + sizeof(T) <= bytes->size(), "world record read " + std::to_string(offset));
    T v;
    // Copying the bytes avoids an unaligned read, as the record may start at any address.
    std::memcpy(&v, bytes->data() + offset, sizeof(T));
    return v;
  }
  std::uint8_t u8(std::size_t o) const { return at<std::uint8_t>(o); }
  std::int8_t i8(std::size_t o) const { return at<std::int8_t>(o); }
  std::uint16_t u16(std::size_t o) const { return at<std::uint16_t>(o); }
  std::int16_t i16(std::size_t o) const { return at<std::int16_t>(o); }
  std::int32_t i32(std::size_t o) const { return at<std::int32_t>(o); }
  float f32(std::size_t o) const { return at<float>(o); }
};

// The bytes a world record must hold for an item of this kind.
std::size_t record_need(std::int32_t kind, std::int32_t subtype) {
  // Each size is the end of the last field that the kind's set-up reads: a generator reads the
  // byte at 54 and needs 55, a post reads a u16 at 56 and needs 58. 24 is the end of the name, 8 +
  // 16. A set-up that reads further must raise its size here, or the assert in Rec::at fires.
  switch (kind) {
    case item_kind::kPickup:
      return subtype == kKey || subtype == kCount14 ? 50 : 24;
    case item_kind::kDebris:
    case item_kind::kHazard:
      return 52;
    case item_kind::kContainer:
    case item_kind::kExitGate:
      return 54;
    case item_kind::kGenerator:
      return 55;
    case item_kind::kPaired:
      return 56;
    case item_kind::kPost:
      return 58;
    case item_kind::kTrigger:
    case item_kind::kRotator:
    case item_kind::kEmitter:
      return 60;
    default:
      return 24;
  }
}

// Console-exact steps that remember the first fault.
struct Exact {
  bool failed = false;
  // A failed step yields 0 and the calculation runs on, so one check of failed after a group of
  // steps covers them all. The flag is never cleared; results must not be stored for good before
  // it is checked.
  float take(ps2fpu::Result r) {
    if (r) return *r;
    failed = true;
    return 0.0F;
  }
  float add(float a, float b) { return take(ps2fpu::add(a, b)); }
  float mul(float a, float b) { return take(ps2fpu::mul(a, b)); }
};

// The angle comes from the x and z parts of the third matrix row. The identity matrix gives
// atan2(0, 1) = 0.
float yaw_of(const Mat3& r, Exact& x) {
  return x.take(libm::atan2f(r[6], r[8]));
}

void write_name(ItemState& state, std::size_t slot, std::string name) {
  state.object_names[slot] = std::move(name);
}

// An item without a record animates; with one, only the no-animation bit stops it.
bool animate_by_record(const Rec& rec) {
  return !rec.present() || (rec.u8(kRecFlags) & kRecNoAnimation) == 0;
}

StepError init_pickup(ItemState& state, std::size_t slot, ItemInstance& it, const ItemDef& def,
                      const Rec& rec, const Vec3& position) {
  const std::int32_t subtype = def_subtype(def);
  // The definition supplies the defaults; the switch below then replaces the value at 244 for
  // keys, count items and crystals.
  it.set_i32(240, def.i32_at(def_field::kPickupWord));
  it.set_i32(244, def.i16_at(def_field::kValue));
  it.set_f32(248, static_cast<float>(def.i16_at(def_field::kDuration)));
  it.set_i32(252, 0);
  it.set_i16(256, 0);
  switch (subtype) {
    case kKey: {
      std::int32_t count = rec.present() ? rec.i16(kRecField48) : def.i16_at(def_field::kValue);
      // A key is worth at least one: a count of 0 or less, from the record or the definition,
      // becomes 1.
      it.set_i32(244, std::max(count, 1));
      break;
    }
    case kRune:
      // There is one remembered rune item, so a later rune set-up replaces an earlier one. The
      // legend item below works the same way.
      state.rune_item = slot;
      state.rune_item_pos = position;
      break;
    case kLegend:
      state.legend_item = slot;
      break;
    case kCount14:
      if (rec.present()) it.set_i32(244, rec.i16(kRecField48));
      break;
    case kCrystal: {
      // For a crystal, the definition's value is an index into crystal_order, and the instance
      // gets the number found there. An index outside the table is an error rather than a default.
      const std::int16_t n = def.i16_at(def_field::kValue);
      const std::vector<std::int32_t>& order = state.world_tables.crystal_order;
      if (n < 0 || static_cast<std::size_t>(n) >= order.size()) {
        return "crystal_order[" + std::to_string(n) + "]";
      }
      it.set_i32(244, order[static_cast<std::size_t>(n)]);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

StepError init_generator(ItemState& state, ItemInstance& it, const ItemDef& def, const Rec& rec,
                         float yaw) {
  const ItemSetupContext& ctx = state.setup;
  Exact x;
  // init_instance has already set the reach to twice the larger of radius and height, so a
  // generator ends up with eight times that size.
  it.set_f32(item_field::kReach, x.mul(it.f32_at(item_field::kReach), 4.0F));
  it.set_u8(242, 0);
  std::uint8_t logic = 0;
  if (rec.present()) {
    it.set_u8(243, rec.u8(kRecField52));
    it.set_u8(251, rec.u8(kRecField54));
    logic = rec.u8(kRecField50);
  }
  it.set_u8(247, logic);
  const std::int32_t type = enemy_type_for_name(state, def_name(def));
  it.set_i16(240, static_cast<std::int16_t>(type));
  if (type == 3) {
    // Only the definition index moves to the LOW form. Hit points and other fields already copied
    // from the first definition stay.
    if (std::optional<std::size_t> low =
            find_def(state, item_kind::kGenerator, def_subtype(def), "LOW")) {
      it.set_u32(item_field::kDefIndex, static_cast<std::uint32_t>(*low));
    }
  }
  // Bit 7 of the record's byte, or the level-wide switch, asks for the logic byte from the table
  // by enemy type. An unknown name has type -1, which the table lookup turns into an error.
  if ((logic & 0x80) != 0 || ctx.use_logic_table != 0) {
    std::expected<std::uint8_t, std::string> b = enemy_logic_byte(state, type);
    if (!b) return std::move(b.error());
    it.set_u8(247, *b);
  }
  std::uint8_t players = rec.present() ? rec.u8(kRecField48) : 1;
  if (players < 2) players = 1;
  it.set_u8(246, players);
  it.set_u8(245, 255);
  it.set_i16(248, 0);
  it.set_u8(250, 0);
  it.set_f32(252, 0.0F);
  it.set_f32(256, yaw);
  it.set_i16(item_field::kTimer, kGeneratorStartTimer);

  // Hit points grow with the player number from the record, which is at least 1: 100 points for 3
  // gives 300. The product is cut to 16 bits, so 40000 for 2 wraps to 14464.
  it.set_u16(item_field::kHitPoints,
             static_cast<std::uint16_t>(players * it.u16_at(item_field::kHitPoints)));
  // The two tables are read at slots 0 to 2: a number of 1 uses slot 0, 2 uses slot 1, and 3 or
  // more uses slot 2. They supply a value only where the instance byte is still 0.
  const std::size_t k = std::min<std::size_t>(players - 1U, 2);
  if (it.u8_at(243) == 0)
    it.set_u8(243, static_cast<std::uint8_t>(state.world_tables.gen_maxenemies[k]));
  if (it.u8_at(251) == 0)
    it.set_u8(251, static_cast<std::uint8_t>(state.world_tables.gen_mininterval[k]));

  // Level scaling comes after the table defaults, so those are scaled too. The fault check stands
  // before the stores, and the results lose their fraction and are cut to their field width.
  const float maximum = x.mul(static_cast<float>(it.u8_at(243)), ctx.level_values[kLevelMaximum]);
  const float interval = x.mul(static_cast<float>(it.u8_at(251)), ctx.level_values[kLevelInterval]);
  const float hits = x.mul(static_cast<float>(it.u16_at(item_field::kHitPoints)),
                           ctx.level_values[kLevelHitPoints]);
  if (x.failed) return domain_text();
  it.set_u8(243, static_cast<std::uint8_t>(float_to_int(maximum)));
  it.set_u8(251, static_cast<std::uint8_t>(float_to_int(interval)));
  it.set_u16(item_field::kHitPoints, static_cast<std::uint16_t>(float_to_int(hits)));

  std::int32_t code = it.i16_at(240);
  // Read back from the instance because the LOW form may have replaced the index.
  const std::size_t d = it.u32_at(item_field::kDefIndex);
  if (ctx.cur_world == kGeneratorWorld5 || ctx.cur_world == kGeneratorWorld6) {
    const bool five = ctx.cur_world == kGeneratorWorld5;
    const std::uint32_t word =
        five ? state.world_tables.world5_generator_word : state.world_tables.world6_generator_word;
    // This changes the shared definition table, so the new word applies to every item that uses
    // the definition.
    state.defs.write()[d].set_u32(def_field::kGeneratorWord, word);
    it.set_u8(246, five ? 2 : 3);
    code = five ? 254 : 253;
  }
  // Codes 254 and 253 pass through unchanged. Byte 242 was set to 0 above, so for types 4 and 5
  // the third replacement enemy is not chosen here.
  it.set_i16(240, static_cast<std::int16_t>(replace_enemy_type(ctx, code, it.u8_at(242))));
  return std::nullopt;
}

StepError init_post(ItemState& state, std::size_t slot, ItemInstance& it, const ItemDef& def,
                    const Rec& rec, float yaw) {
  const ItemSetupContext& ctx = state.setup;
  // Without a record the form is 1 and the logic byte 255. That value has bit 7 set, so the logic
  // byte is then taken from the table.
  it.set_u8(242, rec.present() ? rec.u8(kRecField48) : 1);
  it.set_u8(243, rec.present() ? rec.u8(kRecField50) : 255);
  it.set_i16(240, static_cast<std::int16_t>(enemy_type_for_name(state, def_name(def))));
  it.set_f32(244, yaw);
  it.set_f32(248, 0.0F);
  it.set_f32(252, rec.f32(kRecField52));
  it.set_u16(256, rec.u16(kRecField56));
  // No item is linked to the post until the ambush links give it one: the
  // enemy it releases carries nothing.
  it.set_i16(258, -1);
  if (ctx.use_logic_table != 0 || (it.u8_at(243) & 0x80) != 0) {
    std::expected<std::uint8_t, std::string> b = enemy_logic_byte(state, it.i16_at(240));
    if (!b) return std::move(b.error());
    it.set_u8(243, *b);
  }
  // The replacement follows the logic lookup, so the logic byte belongs to the type named by the
  // definition, not to the enemy that replaces it.
  const std::int32_t type = replace_enemy_type(ctx, it.i16_at(240), it.u8_at(242));
  it.set_i16(240, static_cast<std::int16_t>(type));

  // The statue forms.
  const auto form = [&](const char* name, std::uint8_t number, bool mark) {
    // A statue clears the armed bit, shows a named object and takes its animation from the record
    // again, since init_instance has set the animate flag of posts to 0.
    instance_and_u16(it, item_field::kStatus, static_cast<std::uint16_t>(~item_status::kArmed));
    write_name(state, slot, name);
    state.animate_flags[slot] = animate_by_record(rec) ? 1 : 0;
    it.set_u8(242, number);
    // The four bytes at 248 hold 0.0F, whose bits are all zero, so the mark is simply bit 0 of
    // that word.
    if (mark) it.set_u32(248, it.u32_at(248) | 1U);
  };
  if (type == 29) {
    if (ctx.gol_statue != 0 || ctx.gol_statue_alt != 0) form("GOL_STATUE", 1, false);
    it.set_u8(242, 1);
  } else if (type == 32) {
    if (ctx.gar_statue != 0) form("GAR_STATUE", 1, false);
    it.set_u8(242, 1);
  } else if (type == 30 && ctx.death_statue != 0) {
    // The form byte selects both statue and mark: 0 and 1 give the first statue, 2 and 3 the
    // second, and the odd ones are marked. form() then overwrites the byte with the statue number.
    // Higher values only clear the armed bit.
    switch (it.u8_at(242)) {
      case 0:
        form("DEATHSTATUE1", 1, false);
        break;
      case 1:
        form("DEATHSTATUE1", 1, true);
        break;
      case 2:
        form("DEATHSTATUE2", 2, false);
        break;
      case 3:
        form("DEATHSTATUE2", 2, true);
        break;
      default:
        instance_and_u16(it, item_field::kStatus, static_cast<std::uint16_t>(~item_status::kArmed));
        break;
    }
  }
  return std::nullopt;
}

// Flag words of trigger subtypes 20-29 (24 takes the record's).
std::optional<std::uint16_t> trigger_flags(std::int32_t subtype) {
  switch (subtype) {
    case 20:
      return 16;
    case 21:
      return 8;
    case 22:
      return 18;
    case 23:
      return 10;
    case 25:
      return 0x804;
    case 26:
      return 2;
    case 27:
      return 0x80C;
    case 28:
      return 9;
    case 29:
      return 10;
    // Subtype 24 and those outside 20 to 29 end here; init_trigger then uses the record's word at
    // 50 with bit 3 added.
    default:
      return std::nullopt;
  }
}

StepError init_trigger(ItemState& state, ItemInstance& it, const ItemDef& def, const Rec& rec) {
  if (!rec.present()) {
    it.set_i16(258, -1);
    return std::nullopt;
  }
  const std::int32_t subtype = def_subtype(def);
  const std::uint16_t flags =
      trigger_flags(subtype).value_or(static_cast<std::uint16_t>(rec.u16(kRecField50) | 8U));
  const std::uint16_t object = rec.u16(kRecField48);
  // An object number with the top bit set, such as 65535, or one past the object table leaves the
  // trigger unbound; that is not an error.
  const bool bound = (object & 0x8000) == 0 && object < state.object_words.size();
  if (!bound) {
    it.set_i32(240, 0);
  } else {
    // Stored plus one so that 0 can stand for no object: object 7 is kept as 8.
    it.set_i32(240, object + 1);
    std::uint64_t& word = state.object_words[object];
    if ((object_flags(word) & kObjectBrokenLink) != 0) {
      word = with_object_flags(word, object_flags(word) | kObjectTriggered);
    }
    // The subtype takes the low byte and the flags lie above it: flags 8 with subtype 21 give
    // 0x0815. The object's type field keeps only the low 16 bits of this.
    const std::int32_t type = static_cast<std::int32_t>(flags) << 8 | subtype;
    std::expected<std::int32_t, std::string> m = register_world_object_motion(
        state, object, type, rec.i16(kRecField56), rec.i16(kRecField58), rec.u8(kRecField53));
    if (!m) return std::move(m.error());
    std::uint64_t& w = state.object_words[object];
    // Clears bits 48 to 63 and leaves the type that the registration may just have put in bits 32
    // to 47.
    w = with_object_high_word(w, 0);
    w = with_object_flags(w, object_flags(w) | kObjectMoved);
  }
  // The high byte comes from the record and is joined with the chosen flags: a record word of
  // 0x1234 with flags 16 gives 0x1210.
  it.set_u16(244, static_cast<std::uint16_t>((rec.u16(kRecField50) & 0xFF00U) | flags));
  Exact x;
  const std::uint8_t quick = rec.u8(kRecField52);
  // The byte counts in halves, so 7 gives 3.5, while 255 is a special value that gives 0.01
  // instead of 127.5.
  it.set_f32(252, quick == kTriggerQuickByte ? kTriggerQuick : x.mul(quick, 0.5F));
  if (x.failed) return domain_text();
  it.set_u8(246, rec.u8(kRecField54));
  it.set_u8(247, rec.u8(kRecField55));
  it.set_f32(248, 0.0F);
  it.set_i16(256, 0);
  it.set_i16(258, -1);
  const std::uint8_t id = it.u8_at(246);
  // This block must stay after the binding above, which sets the high word to 0 and would wipe the
  // special value.
  if (state.setup.cur_world == kTowerWorld && bound &&
      (id == kSpecialTriggerA || id == kSpecialTriggerB) &&
      state.setup.tower_special_triggers != 0) {
    std::uint64_t& w = state.object_words[object];
    w = with_object_high_word(w, kSpecialTriggerWord);
    w = with_object_flags(w, object_flags(w) | kObjectSpecial);
    state.tower_trigger_objects.push_back(object);
  }
  return std::nullopt;
}

StepError init_hazard(ItemState& state, ItemInstance& it, std::size_t d, const Rec& rec) {
  const ItemSetupContext& ctx = state.setup;
  std::int16_t strength = rec.i16(kRecField48);
  // A strength of 0, also what a missing record reads as, falls back to the definition's value.
  if (strength == 0) strength = (*state.defs)[d].i16_at(def_field::kValue);
  it.set_f32(240, static_cast<float>(strength));
  const std::uint16_t timer_word = rec.u16(kRecField50);
  it.set_u16(244, timer_word);
  if (timer_word != 0) {
    // A nonzero timer word is written to the shared definition as minus three times its value, so
    // 20 becomes -60. Later hazards of this definition whose own word is 0 start from that timer.
    state.defs.write()[d].set_i16(
        def_field::kTimer,
        static_cast<std::int16_t>(
            -3 * static_cast<std::int32_t>(static_cast<std::int16_t>(timer_word))));
  }
  Exact x;
  it.set_f32(240, x.mul(it.f32_at(240), ctx.level_values[kLevelHazardStrength]));
  const float hits = x.mul(static_cast<float>(it.u16_at(item_field::kHitPoints)),
                           ctx.level_values[kLevelHitPoints]);
  if (x.failed) return domain_text();
  it.set_u16(item_field::kHitPoints, static_cast<std::uint16_t>(float_to_int(hits)));
  // Read only after the write above, so the record's timer takes effect for this item too. A timer
  // of 0 skips the random draw and leaves the random sequence untouched.
  const std::int32_t n = (*state.defs)[d].i16_at(def_field::kTimer);
  const std::int32_t t = n == 0 ? 0 : random_count(state, 2 * n, 0);
  const float timer = x.mul(static_cast<float>(t), ctx.level_values[kLevelHazardTimer]);
  if (x.failed) return domain_text();
  it.set_i16(item_field::kTimer, static_cast<std::int16_t>(float_to_int(timer)));
  return std::nullopt;
}

void init_exit_gate(const ItemState& state, ItemInstance& it, const Rec& rec) {
  // The target stays -1 if there is no record, if the word at 48 is not 0, or if no world has the
  // letter.
  it.set_i16(240, -1);
  if (rec.present() && rec.i32(kRecField48) == 0) {
    std::uint8_t letter = rec.u8(kRecField52);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<std::uint8_t>(letter - 'a' + 'A');
    const auto& worlds = state.world_tables.worlddatas;
    const auto found = std::find_if(worlds.begin(), worlds.end(),
                                    [&](const WorldDataEntry& e) { return e.letter == letter; });
    if (found != worlds.end() && static_cast<std::int32_t>(found->code) >= 0) {
      // The level is a digit character counted from '1', so '3' gives 2. With world code 4 the
      // target becomes 4 << 8 | 2 = 0x402.
      const std::uint32_t level = (rec.u8(kRecField53) - 49U) & 0xFFU;
      it.set_u32(240, found->code << 8 | level);
    }
  }
  it.set_i32(244, 0);
  const std::uint16_t status = it.u16_at(item_field::kStatus);
  // The net effect is bit 0 cleared and bit 6 set, with the others kept: 0x0005 becomes 0x0044.
  it.set_u16(item_field::kStatus, static_cast<std::uint16_t>((status & 0xFFBE) | 0x40));
}

void init_debris(ItemInstance& it, const ItemDef& def, const Rec& rec) {
  std::uint16_t c = rec.u16(kRecField48);
  // A missing record must count as 1 here, because the number multiplies the hit points of counted
  // debris below.
  const std::uint16_t n = rec.present() ? rec.u16(kRecField50) : 1;
  it.set_u16(240, c);
  it.set_u16(242, n);
  // Code 0 means the record names no debris, and the definition's subtype is used. This has to
  // come before the two tests on the code.
  if (c < 1) {
    c = static_cast<std::uint16_t>(def_subtype(def));
    it.set_u16(240, c);
  }
  if (std::find(kAnimatedDebris.begin(), kAnimatedDebris.end(), c) != kAnimatedDebris.end()) {
    instance_or_u16(it, item_field::kStatus, item_status::kAnimated);
  }
  if (c == kCountedDebris) {
    it.set_u16(item_field::kHitPoints,
               static_cast<std::uint16_t>(it.u16_at(item_field::kHitPoints) * n));
  }
}

StepError init_rotator(const ItemState& state, ItemInstance& it, const Rec& rec) {
  const std::int32_t object = rec.i32(kRecField48);
  // A missing record reads as 0, which is a valid object number, so presence is tested as well as
  // the sign. Unlike for a trigger, an index past the table is an error.
  if (rec.present() && object >= 0) {
    if (static_cast<std::size_t>(object) >= state.object_words.size()) {
      return std::string("type-12 object index outside the world");
    }
    it.set_i32(240, object + 1);
    it.set_f32(244, rec.f32(kRecField52));
  }
  it.set_f32(248, rec.f32(kRecField56));
  it.set_i32(252, 0);
  return std::nullopt;
}

void init_emitter(ItemState& state, ItemInstance& it, std::size_t d, const Rec& rec) {
  instance_or_u16(it, item_field::kStatus, item_status::kAnimated);
  if (!rec.present()) {
    it.set_i32(244, -1);
    return;
  }
  it.set_f32(240, rec.f32(kRecField48));
  it.set_u16(252, rec.u16(kRecField52));
  std::array<std::uint8_t, kRecNameSize> name{};
  std::size_t length = 0;
  // The name ends at a zero byte or after 16 bytes and is put in upper case, since
  // find_level_sound compares letters exactly. The rest of the array stays zero.
  while (length < kRecNameSize && rec.u8(kRecName + length) != 0) {
    std::uint8_t c = rec.u8(kRecName + length);
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    name[length++] = c;
  }
  std::int32_t handle = -1;
  // The sound is looked up only when the first byte of the word just stored at 252 is 0;
  // otherwise, or if no sound matches, the handle stays -1.
  if (it.u8_at(252) == 0) {
    const std::string_view text(reinterpret_cast<const char*>(name.data()),
                                std::min<std::size_t>(length, 15));
    if (const auto* s = find_level_sound(state.setup.sounds, text)) handle = s->second;
  }
  it.set_i32(244, handle);
  // All 16 bytes of the shared definition's name are replaced, with zero padding, so the last
  // emitter set up with this definition decides its name.
  std::span<std::uint8_t> def_name_bytes =
      state.defs.write()[d].range_mut(def_field::kName, kRecNameSize);
  std::copy(name.begin(), name.end(), def_name_bytes.begin());
  it.set_i16(254, 0);
  it.set_u16(256, rec.u16(kRecField56));
  it.set_u16(258, rec.u16(kRecField58));
}

// The definition after random picks, or an error.
std::expected<std::uint32_t, std::string> resolve_def(ItemState& state, std::size_t slot,
                                                      std::uint32_t index) {
  const std::size_t count = state.defs->size();
  if (index >= count) return std::unexpected(std::string("definition index"));
  // A chain of random definitions longer than the table never ends.
  for (std::size_t steps = 0; def_kind((*state.defs)[index]) == item_kind::kRandom; ++steps) {
    if (steps >= count) return std::unexpected(std::string("random definition chain"));
    const ItemDef& def = (*state.defs)[index];
    // Each round asks for one of the alternatives listed in the definition and follows it, until a
    // definition that is not random is reached. A pick or an alternative out of range is an error.
    const std::uint32_t pick =
        random_def_pick(state, slot, static_cast<std::uint32_t>(def_subtype(def)));
    if (pick >= def_field::kMaxAlternatives) return std::unexpected(std::string("random pick"));
    const std::int16_t alt = def.i16_at(def_field::kAlternatives + 2 * pick);
    if (alt < 0 || static_cast<std::size_t>(alt) >= count) {
      return std::unexpected(std::string("random pick"));
    }
    index = static_cast<std::uint32_t>(alt);
  }
  return index;
}

}  // namespace

// An object word packs three fields: flags in bits 0 to 31, a type in bits 32 to 47 and a further
// 16-bit value in bits 48 to 63. Each setter replaces its own field and keeps the other two.
std::uint32_t object_flags(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}

std::uint64_t with_object_flags(std::uint64_t word, std::uint32_t flags) {
  return (word & 0xFFFF'FFFF'0000'0000ULL) | flags;
}

std::int16_t object_type_word(std::uint64_t word) {
  return static_cast<std::int16_t>(word >> 32);
}

std::uint64_t with_object_type_word(std::uint64_t word, std::int16_t value) {
  // Going through uint16_t stops a negative value from spreading its sign: -1 fills just the 16
  // bits of the field.
  return (word & ~0x0000'FFFF'0000'0000ULL) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(value)) << 32;
}

std::uint64_t with_object_high_word(std::uint64_t word, std::int16_t value) {
  return (word & 0x0000'FFFF'FFFF'FFFFULL) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(value)) << 48;
}

// Rounds toward zero, so -1.9 gives -1, and defines the cases a plain cast leaves undefined: NaN
// gives 0 and values out of range stop at the integer limits. 2147483520 is the largest float
// below 2^31.
std::int32_t float_to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483520.0F) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0F) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t enemy_type_for_name(const ItemState& state, std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             const auto up = [](char c) {
               return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
             };
             return up(x) == up(y);
           });
  };
  // BOSSGEN is answered from the set-up before the table is searched, and gives -1 when its type
  // equals the off value. An unknown name also gives -1.
  if (same(name, "BOSSGEN")) {
    return state.setup.bossgen_type == state.setup.bossgen_off ? -1 : state.setup.bossgen_type;
  }
  for (const EnemyTableEntry& e : state.world_tables.enemy_table) {
    if (same(e.name, name)) return e.id;
  }
  return -1;
}

std::expected<std::uint8_t, std::string> enemy_logic_byte(const ItemState& state,
                                                          std::int32_t code) {
  // The code is narrowed to 16 bits before the range check, and the table entry found is cut to a
  // byte.
  const std::int16_t c = static_cast<std::int16_t>(code);
  const std::vector<std::int32_t>& table = state.world_tables.enemy_logic_num;
  if (c < 0 || static_cast<std::size_t>(c) >= table.size()) {
    return std::unexpected("enemy_logic_num[" + std::to_string(c) + "] outside the table");
  }
  return static_cast<std::uint8_t>(table[static_cast<std::size_t>(c)]);
}

std::int32_t replace_enemy_type(const ItemSetupContext& context, std::int32_t code,
                                std::uint8_t form) {
  if (code == 3) return context.type3_enemy;
  if (code != 4 && code != 5) return code;
  // A negative entry means no replacement. With entries -1, 7 and 9, form 2 gives 7 and form 4
  // gives 9; if all three are negative the code stays as it is.
  const auto [a, b, c] = context.type45_enemies;
  if (form >= 4 && c >= 0) return c;
  if (a >= 0) return a;
  if (b >= 0) return b;
  return code;
}

// Only the first 15 characters count, so two longer names that agree that far are the same sound
// and the first in the list wins. The result points into the list and is valid only while the list
// is unchanged; no match gives null.
const std::pair<std::string, std::int32_t>* find_level_sound(
    const std::vector<std::pair<std::string, std::int32_t>>& sounds, std::string_view name) {
  constexpr std::size_t kCompared = 15;
  const std::string_view wanted = name.substr(0, std::min(name.size(), kCompared));
  for (const auto& s : sounds) {
    const std::string_view own =
        std::string_view(s.first).substr(0, std::min(s.first.size(), kCompared));
    if (own == wanted) return &s;
  }
  return nullptr;
}

std::expected<std::int32_t, std::string> register_world_object_motion(
    ItemState& state, std::size_t object, std::int32_t type, std::int16_t c, std::int16_t d,
    std::uint8_t count) {
  Exact x;
  // The record holds tenths, so 25 becomes 2.5.
  const float m = x.mul(static_cast<float>(c), kMotionScale);
  const float dd = x.mul(static_cast<float>(d), kMotionScale);
  if (x.failed) return std::unexpected(domain_text());
  // The byte is taken as signed: 255 becomes -1, which a later registration of the same object may
  // replace.
  const std::int32_t e = static_cast<std::int8_t>(count);
  std::uint64_t& word = state.object_words[object];
  // Each object has at most one motion entry. A second registration fills only the values that are
  // still 0, or a count not above 0, so the first trigger's values win, and it returns -1 in place
  // of an index.
  for (WorldObjectMotion& entry : state.object_motions) {
    if (entry.node != object) continue;
    const std::int32_t low = type & 0xFF;
    const std::int16_t own = object_type_word(word);
    if (low >= 27 && low <= 29 && own >= 27 && own <= 29 && own != low) {
      word = with_object_type_word(word, 27);
    }
    if (entry.travel_a == 0.0F) entry.travel_a = m;
    if (entry.travel_b == 0.0F) entry.travel_b = m;
    if (entry.third == 0.0F) entry.third = dd;
    if (entry.count <= 0) entry.count = e;
    return -1;
  }
  if (state.object_motions.size() >= kMaxMotions) {
    return std::unexpected(std::string("too many item wobjs (FatalErrorC)"));
  }
  // The base height is the y offset of the object's node, or 0 if the object has no node offset.
  const float base = object < state.node_offsets.size() ? state.node_offsets[object][1] : 0.0F;
  state.object_motions.push_back({.node = static_cast<std::uint32_t>(object),
                                  .base_height = base,
                                  .travel_a = m,
                                  .travel_b = m,
                                  .third = dd,
                                  .count = e});
  word = with_object_type_word(word, static_cast<std::int16_t>(type));
  return static_cast<std::int32_t>(state.object_motions.size() - 1);
}

std::expected<Vec3, std::string> collision_center(const ItemInstance& item, const Mat4& m) {
  const Vec3 position{m[12], m[13], m[14]};
  // Each matrix row takes four floats, so elements 3, 7 and 11 are left out of the 3 by 3
  // rotation.
  const Mat3 rotation{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
  const Vec3 offset = instance_vec3(item, item_field::kCentreOffset);
  const std::uint32_t mode = item.u32_at(item_field::kCentreMode);
  std::expected<Vec3, std::string> c =
      player_collision::offset_point(position, offset, mode, rotation);
  if (!c) return std::unexpected("collision: unsupported collision path: " + c.error());
  return *c;
}

// Both fields must hold the same point after a set-up or update, so they are written together.
void set_collision_center(ItemInstance& item, const Vec3& c) {
  item.set_f32s(item_field::kCentre, c);
  item.set_f32s(item_field::kCentreCopy, c);
}

StepError update_collision_center(ItemInstance& item) {
  std::expected<Vec3, std::string> c = collision_center(item, instance_matrix(item));
  if (!c) return std::move(c.error());
  set_collision_center(item, *c);
  return std::nullopt;
}

// The slot must already exist in state.instances. A return of nullopt means success, which
// includes the case where the slot is marked free and holds no item.
StepError init_instance(ItemState& state, std::size_t slot, WorldItemRecord record,
                        std::uint32_t def_index, const Mat3& rotation, const Vec3& position) {
  ZEF_ASSERT(slot < state.instances.size(), "item slot " + std::to_string(slot));
  std::expected<std::uint32_t, std::string> resolved = resolve_def(state, slot, def_index);
  if (!resolved) return std::move(resolved.error());
  std::uint32_t d = *resolved;
  const Rec rec{record};

  // Pickups that change their definition or make no item.
  if (def_kind((*state.defs)[d]) == item_kind::kPickup) {
    const std::int32_t subtype = def_subtype((*state.defs)[d]);
    // Checked here as well as below, because the key test that follows reads byte 48 before the
    // general size check is reached.
    if (rec.present() && record->size() < record_need(item_kind::kPickup, subtype)) {
      return std::string("world record size");
    }
    // A key record with a count of 2 or more uses the KEYRING definition; without a record the
    // count reads as 0 and the plain key stays.
    if (subtype == kKey && rec.u16(kRecField48) >= kKeyRingCount) {
      std::optional<std::size_t> ring = find_def(state, item_kind::kPickup, kKey, "KEYRING");
      if (!ring) return std::string("KEYRING definition missing");
      d = static_cast<std::uint32_t>(*ring);
    }
    const bool removed_crystal = subtype == kCrystal && state.setup.cur_world == kTowerWorld &&
                                 state.setup.tower_crystals_removed != 0;
    if (subtype == kNoItem || removed_crystal) {
      // The slot is marked free and nothing else is written, neither its other fields nor the side
      // tables.
      state.instances[slot].set_u16(item_field::kStatus, item_field::kFree);
      return std::nullopt;
    }
  }
  // Read again because a key may have changed to the key ring definition.
  const std::int32_t kind = def_kind((*state.defs)[d]);
  const std::int32_t subtype = def_subtype((*state.defs)[d]);
  if (rec.present() && record->size() < record_need(kind, subtype)) {
    return std::string("world record size");
  }

  // Side tables.
  if (state.animate_flags.size() <= slot) state.animate_flags.resize(slot + 1, 0);
  if (state.object_names.size() <= slot) state.object_names.resize(slot + 1);
  if (state.record_names.size() <= slot) state.record_names.resize(slot + 1);
  // Names from an earlier item in this slot are cleared first, as the code below sets them only in
  // some cases.
  state.object_names[slot] = std::nullopt;
  state.record_names[slot] = std::nullopt;
  if (rec.present() && rec.u8(kRecName) != 0) {
    state.record_names[slot] = utf8_lossy(cstr_bytes(record->subspan(kRecName, kRecNameSize)));
  }
  // These kinds start without animation whatever their record says. A post that becomes a statue
  // sets the flag again in init_post.
  const bool still = kind == item_kind::kPost || kind == item_kind::kEmitter ||
                     (kind == item_kind::kRotator && subtype != 2);
  state.animate_flags[slot] = !still && animate_by_record(rec) ? 1 : 0;

  // Common fields.
  const ItemDef def = (*state.defs)[d];
  ItemInstance it = state.instances[slot];
  it.set_u32(item_field::kDefIndex, d);
  Exact x;
  const float cx = def.f32_at(def_field::kCentre);
  const float cz = def.f32_at(def_field::kCentre + 8);
  it.set_f32(item_field::kCentreOffset, cx);
  it.set_f32(item_field::kCentreOffset + 4, x.add(def.f32_at(def_field::kCentre + 4), 1.0F));
  it.set_f32(item_field::kCentreOffset + 8, cz);
  const float larger = std::max(def.f32_at(def_field::kRadius), def.f32_at(def_field::kHeight));
  // Twice the larger of radius and height: a radius of 3 and a height of 5 give a reach of 10.
  it.set_f32(item_field::kReach, x.mul(2.0F, larger));
  const float spread = x.add(std::fabs(cx), std::fabs(cz));
  if (x.failed) return domain_text();
  // Mode 2 is for a centre that lies almost on the item's vertical axis. Offsets of 0.004 and
  // -0.005 add up to 0.009, below the limit; 0.02 and 0 give mode 0.
  it.set_i32(item_field::kCentreMode, spread < kCentreModeLimit ? 2 : 0);
  // Without a record the link must be -1, not the 0 that Rec would return.
  it.set_i16(item_field::kLink, rec.present() ? rec.i16(kRecLink) : std::int16_t{-1});
  it.set_i16(item_field::kSecondWord, rec.i16(kRecSecond));
  std::uint16_t status = def.u16_at(def_field::kStatus);
  if ((rec.u8(kRecFlags) & kRecAnimated) != 0) status |= item_status::kAnimated;
  it.set_u16(item_field::kStatus, status);
  it.set_i16(item_field::kTimer, 0);
  it.set_u8(item_field::kStateNow, 0);
  it.set_u8(221, 0);
  it.set_u8(item_field::kStateTarget, 0);
  it.set_i8(item_field::kOwner, -1);
  const std::int8_t need = rec.i8(kRecPlayerNeed);
  it.set_i8(item_field::kPlayerNeed, need);
  it.set_u8(item_field::kAbsent, player_count_present(state.setup, need) ? 0 : 1);
  it.set_u8(226, 0);
  it.set_u8(item_field::kDamageFlags, def.u8_at(def_field::kDamageFlags));
  it.set_u16(item_field::kHitPoints, def.u16_at(def_field::kHitPoints));

  // Per kind.
  StepError e;
  switch (kind) {
    case item_kind::kPickup:
      e = init_pickup(state, slot, it, def, rec, position);
      break;
    case item_kind::kContainer: {
      it.set_i16(240, rec.present() ? rec.i16(kRecField48) : std::int16_t{-1});
      it.set_i16(242, 0);
      it.set_f32(244, yaw_of(rotation, x));
      it.set_u16(256, rec.u16(kRecField52));
      break;
    }
    case item_kind::kGenerator: {
      const float yaw = yaw_of(rotation, x);
      // If the yaw fails, the kind's set-up is skipped, and the check after the switch reports the
      // fault.
      if (!x.failed) e = init_generator(state, it, def, rec, yaw);
      break;
    }
    case item_kind::kPost: {
      const float yaw = yaw_of(rotation, x);
      if (!x.failed) e = init_post(state, slot, it, def, rec, yaw);
      break;
    }
    case item_kind::kTrigger:
      e = init_trigger(state, it, def, rec);
      break;
    case item_kind::kDoor:
      ++state.door_count;
      break;
    case item_kind::kHazard:
      e = init_hazard(state, it, d, rec);
      break;
    case item_kind::kExitGate:
      init_exit_gate(state, it, rec);
      break;
    case item_kind::kDebris:
      init_debris(it, def, rec);
      break;
    case item_kind::kPaired:
      it.set_f32(240, rec.f32(kRecField48));
      it.set_f32(244, rec.f32(kRecField52));
      it.set_f32(248, 0.0F);
      break;
    case item_kind::kRotator:
      e = init_rotator(state, it, rec);
      break;
    case item_kind::kEmitter:
      init_emitter(state, it, d, rec);
      break;
    default:
      break;
  }
  // Covers the yaw steps in the switch, whose faults do not go into e.
  if (x.failed) return domain_text();
  if (e) return e;

  // The matrix and the collision centre.
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 3; ++col) {
      // Spreads the 3 by 3 rotation over rows of 16 bytes: row 1, column 2 goes to byte 24 of the
      // matrix. The fourth column is 0 for these rows and 1 for the position row.
      it.set_f32(item_field::kRotation + row * 16 + col * 4, rotation[row * 3 + col]);
    }
    it.set_f32(item_field::kRotation + row * 16 + 12, 0.0F);
  }
  for (std::size_t i = 0; i < 3; ++i) it.set_f32(item_field::kPosition + 4 * i, position[i]);
  it.set_f32(item_field::kPosition + 12, 1.0F);
  // Needs the matrix written just above and the centre offset and mode from the common fields, so
  // it cannot move further up.
  if (StepError c = update_collision_center(it)) return c;

  if (kind == item_kind::kHazard) {
    it.set_u8(item_field::kRuntimeFlags, it.u8_at(item_field::kRuntimeFlags) | kHazardFlag);
  }
  if (kind == item_kind::kPickup && subtype == kCrystal && state.setup.cur_world == kTowerWorld &&
      state.setup.tower_crystals_tracked != 0) {
    instance_or_u16(it, item_field::kStatus, item_status::kCrystalFade);
    state.tower_crystal_items.push_back(slot);
  }
  // The instance becomes visible in the slot only here, after the last step that can fail.
  state.instances[slot] = std::move(it);
  return std::nullopt;
}

}  // namespace zef::core::items
