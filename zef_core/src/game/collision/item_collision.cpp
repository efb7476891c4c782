// The item grid, the item shape tests and the item name table.

#include "zef/core/game/collision/item_collision.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::item_collision {
namespace {

// ItemInstance fields.
constexpr std::size_t kDefIndex = 0;  // u32
// Row r starts at 16 + 16 * r, so row 2 is at 48, which is kRow2. Each row holds three floats and
// a fourth that row() does not read.
constexpr std::size_t kRow0 = 16;     // f32 x, y, z (w): box axis A
constexpr std::size_t kRowStride = 16;
constexpr std::size_t kRow2 = 48;             // box axis Z
constexpr std::size_t kPosition = 64;         // f32 x3
constexpr std::size_t kCentre = 96;           // f32 x3: collision centre
constexpr std::size_t kFirstTriangle = 212;   // i16, negative = none
constexpr std::size_t kTriangleCount = 214;   // i16
constexpr std::size_t kStatus = 216;          // u16
constexpr std::size_t kCounter = 218;         // i16 (kind 7)
constexpr std::size_t kState = 220;           // i8
constexpr std::size_t kCollisionOff = 225;    // u8
constexpr std::size_t kKind3Byte = 227;       // i8, bit 7
constexpr std::size_t kGridLink = 230;        // i16, -1 = end
constexpr std::size_t kKind5Flags = 244;      // u16
constexpr std::size_t kKind5Value = 246;      // i8 / u8
constexpr std::size_t kRadiusOverride = 252;  // f32

// ItemDef fields.
constexpr std::size_t kKind = 0;     // i32, -1 = a random choice
constexpr std::size_t kSubtype = 4;  // u32
constexpr std::size_t kShape = 8;    // u16
constexpr std::size_t kRadius = 12;  // f32
constexpr std::size_t kHeight = 16;  // f32
constexpr std::size_t kHalfA = 20;   // f32, along row 0
constexpr std::size_t kHalfZ = 24;   // f32, along row 2

constexpr std::uint16_t kFreeSlot = 0xFFFF;
// Either of the two bits is enough to switch collision off, since the test is for a nonzero
// overlap. For kCollides, likewise, one of its two bits is enough.
constexpr std::uint16_t kNoCollision = 0x8100;
constexpr std::uint16_t kCollides = 0x4040;
constexpr std::uint16_t kKind5Off = 0x400;
constexpr std::uint16_t kKind5FlagOff = 0x200;
constexpr std::uint16_t kKind5AskTest = 0x40;
constexpr std::int8_t kKind5TestLimit = 99;
constexpr std::int32_t kRandomChoice = -1;

// collide_item checks a shape by range, from kCylinder to kTriangles, so a new value must keep the
// numbering contiguous.
enum Shape : std::uint16_t { kNone = 0, kCylinder = 1, kSphere = 2, kBox = 3, kTriangles = 4 };

// The longer side of the area is split into 64 cells, so 640 units give a cell size of 10.
constexpr float kGridScale = 0.015625F;  // 1/64
constexpr std::int64_t kLastCell = EnemyGrid::kSide - 1;
constexpr float kKind4Radius = 3.0F;
constexpr float kKind3Height = 3.0F;
constexpr std::int32_t kKind7Counter = 30;
// Keeps the sets made from item lists in their own range: list 3 becomes set 131.
constexpr std::uint8_t kSetBase = 128;

// The name-table collision part's fields.
constexpr std::size_t kPartValue = 52;  // f32
constexpr std::size_t kPartHalf = 56;   // u16

// The default argument is evaluated where the function is called, so the error names the line of
// the failed check and not this helper.
std::unexpected<std::string> numeric_domain(
    std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// Unqualified calls here clear the sign of a float; quick_cell works in double and therefore names
// std::abs.
float abs(float v) {
  return collision::detail::abs(v);
}

Vec3 row(const ByteRecord& it, std::size_t at) {
  return record::read_vec3(it, at);
}

// The definition of a live instance.
const ItemDef& definition(const ItemState& items, const ByteRecord& it) {
  // Callers must skip free slots first, because the index is asserted to be inside the definition
  // table.
  const std::uint32_t d = it.u32_at(kDefIndex);
  ZEF_ASSERT(d < items.defs->size(),
             "item definition " + std::to_string(d) + " of " + std::to_string(items.defs->size()));
  return (*items.defs)[d];
}

// Truncates and clamps to the grid: 5.9 gives 5, and -0.5, -7 and NaN give 0.
std::uint32_t truncated_cell(float q) {
  const std::int32_t n = collision::detail::sat(q);
  if (n <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(n, kLastCell));
}

// Operands below this magnitude cannot overflow the product.
constexpr double kQuickLimit = 0x1p60;

// The cell of `inv · (v - origin)` from the exact value, computed in double,
// where the console steps cannot move it across a cell boundary: each
// truncating step (the alignment of the smaller operand, the sum, the
// product) is off by less than an ulp, so the console's q lies within
// 2^-20 (|inv| max(|v|, |origin|) + |q|) of the exact one. None near a
// boundary, and for operands that are not finite or too large.
std::optional<std::uint32_t> quick_cell(float inv, float v, float origin) {
  const double i = inv;
  const double a = v;
  const double o = origin;
  // Written as a negated conjunction so that a NaN, which fails each comparison, is also turned
  // away.
  if (!(std::abs(i) < kQuickLimit && std::abs(a) < kQuickLimit && std::abs(o) < kQuickLimit))
    return std::nullopt;
  const double q = i * (a - o);
  // Uses twice the error bound given above as a margin, and the tiny constant keeps the slack
  // above zero when the operands are 0.
  const double slack =
      0x1p-19 * (std::abs(i) * std::max(std::abs(a), std::abs(o)) + std::abs(q)) + 0x1p-90;
  // Everything below 1 ends in cell 0 through truncation and clamping, so neither the boundary at
  // 0 nor negative values need the exact path. The next line does the same at the upper end.
  if (q + slack < 1.0) return 0;
  if (q - slack >= static_cast<double>(kLastCell)) return static_cast<std::uint32_t>(kLastCell);
  const double k = std::floor(q);
  // With inv 0.5 and origin 0, v = 11 gives q = 5.5, far from a boundary compared with a slack of
  // about 0.00002, so the cell is 5. v = 12 gives exactly 6, which truncation might leave just
  // below, so the caller has to decide.
  if (q - k > slack && k + 1.0 - q > slack) return static_cast<std::uint32_t>(k);
  return std::nullopt;
}

}  // namespace

// Cells are square and sized by the longer of the x and z extents. An area of 640 by 320 gets
// cells of 10, and its z values reach only about cell 32.
std::expected<EnemyGrid, std::string> new_grid(const Vec3& lo, const Vec3& hi, float enemy_margin,
                                               float item_margin) {
  collision::detail::Exact x;
  const float sx = x.sub(hi[0], lo[0]);
  const float sz = x.sub(hi[2], lo[2]);
  const float size = x.mul(sx > sz ? sx : sz, kGridScale);
  const float inv = x.recip(size);
  if (x.failed) return numeric_domain();
  EnemyGrid g;
  g.origin_x = lo[0];
  g.origin_z = lo[2];
  g.cell_size = size;
  g.inv_cell_size = inv;
  g.enemy_margin = enemy_margin;
  g.item_margin = item_margin;
  return g;
}

// Both paths must give the same cell: the quick one answers only where rounding cannot matter, and
// the exact steps settle the rest.
std::expected<std::uint64_t, std::string> cell_range(float inv_cell_size, float v, float origin) {
  if (const auto cell = quick_cell(inv_cell_size, v, origin)) [[likely]]
    return *cell;
  collision::detail::Exact x;
  const float q = x.mul(inv_cell_size, x.sub(v, origin));
  if (x.failed) return numeric_domain();
  return truncated_cell(q);
}

// Empties both head tables and then links the items into their cells; enemies are not linked here.
// Chains run through the items' own records and end at -1, so moving or removing an item calls for
// another rebuild.
std::expected<void, std::string> rebuild_item_grid(EnemyGrid& grid, ItemState& items) {
  grid.enemy_heads.fill(-1);
  grid.item_heads.fill(-1);
  // Heads and links are signed 16-bit indices with negative values as the end, so the highest
  // index is 32767 and the table may hold 32768 items.
  ZEF_ASSERT(items.instances.size() <= std::size_t{std::numeric_limits<std::int16_t>::max()} + 1,
             "item table of " + std::to_string(items.instances.size()) + " for 16-bit links");
  for (std::size_t i = 0; i < items.instances.size(); ++i) {
    ItemInstance& it = items.instances[i];
    // Has to come before definition(), which asserts a valid definition index.
    if (it.u16_at(kStatus) == kFreeSlot) continue;
    if (definition(items, it).i32_at(kKind) == kRandomChoice) continue;
    const Vec3 p = record::read_vec3(it, kPosition);
    auto cx = cell_range(grid.inv_cell_size, p[0], grid.origin_x);
    if (!cx) return std::unexpected(std::move(cx.error()));
    auto cz = cell_range(grid.inv_cell_size, p[2], grid.origin_z);
    if (!cz) return std::unexpected(std::move(cz.error()));
    const std::size_t cell = *cx + EnemyGrid::kSide * *cz;
    // The old head is saved in the item before the item becomes the head; in the other order it
    // would link to itself. Items 2 and 5 in one cell give head 5, then 2, then -1.
    it.set_i16(kGridLink, grid.item_heads[cell]);
    grid.item_heads[cell] = static_cast<std::int16_t>(i);
  }
  return {};
}

// Returns candidates, not hits: all items linked in the cells that a square around the point
// touches, without a distance test. An item sits in one cell only, so it is listed once.
std::expected<std::vector<std::uint64_t>, std::string> items_in_radius(const EnemyGrid& grid,
                                                                       const Game& game,
                                                                       float radius,
                                                                       const Vec3& point) {
  if (!std::isfinite(radius)) return numeric_domain();
  collision::detail::Exact x;
  // A positive radius is widened by the item margin, while a negative one is used by its size
  // alone: with a margin of 2, a radius of 5 reaches 7 and one of -5 reaches 5.
  const float rr = radius > 0.0F ? x.add(radius, grid.item_margin) : -radius;
  const float xa = x.sub(point[0], rr);
  const float za = x.sub(point[2], rr);
  const float xb = x.add(rr, point[0]);
  const float zb = x.add(rr, point[2]);
  if (x.failed) return numeric_domain();
  const float inv = grid.inv_cell_size;
  auto x0 = cell_range(inv, xa, grid.origin_x);
  if (!x0) return std::unexpected(std::move(x0.error()));
  auto z0 = cell_range(inv, za, grid.origin_z);
  if (!z0) return std::unexpected(std::move(z0.error()));
  auto x1 = cell_range(inv, xb, grid.origin_x);
  if (!x1) return std::unexpected(std::move(x1.error()));
  auto z1 = cell_range(inv, zb, grid.origin_z);
  if (!z1) return std::unexpected(std::move(z1.error()));

  const std::vector<ItemInstance>& items = game.items.instances;
  std::vector<std::uint64_t> out;
  // Both ends are included, so a square inside a single cell still visits that cell.
  for (std::uint64_t z = *z0; z <= *z1; ++z) {
    for (std::uint64_t c = *x0; c <= *x1; ++c) {
      std::size_t chained = 0;
      for (std::int16_t i = grid.item_heads[c + EnemyGrid::kSide * z]; i >= 0;) {
        // A chain cannot be longer than the table unless its links form a loop, so the count turns
        // an endless walk into an error.
        if (++chained > items.size()) return std::unexpected(std::string("item grid cycle"));
        const auto index = static_cast<std::size_t>(i);
        ZEF_ASSERT(index < items.size(), "item grid link " + std::to_string(index) + " of " +
                                             std::to_string(items.size()));
        out.push_back(index);
        i = items[index].i16_at(kGridLink);
      }
    }
  }
  return out;
}

// Flattens v to the ground plane, scales it to length 1 and returns the old length: (3, 7, 4)
// becomes about (0.6, 0, 0.8) and returns 5. A zero length uses the factor 1, so the vector stays
// zero and 0 is returned. On failure v is left unchanged.
std::expected<float, std::string> normalize_xz(Vec3& v) {
  collision::detail::Exact x;
  const float len = x.hypot(v[0], v[2]);
  const float f = len <= 0.0F ? 1.0F : x.recip(len);
  const Vec3 out = {x.mul(v[0], f), 0.0F, x.mul(v[2], f)};
  if (x.failed) return numeric_domain();
  v = out;
  return len;
}

// Pairs x with a and z with b, so each vector is passed as two neighbouring arguments.
std::expected<float, std::string> dot_xz(float x, float z, float a, float b) {
  collision::detail::Exact ex;
  const float d = ex.add(ex.mul(a, x), ex.mul(b, z));
  if (ex.failed) return numeric_domain();
  return d;
}

std::expected<Vec3, std::string> add_scaled(const Vec3& p, float k, const Vec3& v) {
  collision::detail::Exact x;
  const Vec3 out = {x.add(p[0], x.mul(v[0], k)), x.add(p[1], x.mul(v[1], k)),
                    x.add(p[2], x.mul(v[2], k))};
  if (x.failed) return numeric_domain();
  return out;
}

// Sweeps a sphere against the item's own triangles, which are placed by its rows and position. An
// empty optional means no hit; an item without triangles is an error, so the shape has to be
// checked before the call.
std::expected<std::optional<ItemObjectHit>, std::string> item_object_col(CollisionWorld& world,
                                                                         const ByteRecord& item,
                                                                         const Vec3& start,
                                                                         const Vec3& end,
                                                                         float radius) {
  const std::int16_t first = item.i16_at(kFirstTriangle);
  if (first < 0) {
    return std::unexpected(std::string("ItemObjectCol without triangles (FatalErrorC)"));
  }
  Mat3 orientation{};
  for (std::size_t r = 0; r < 3; ++r) {
    const Vec3 v = row(item, kRow0 + kRowStride * r);
    // Packs rows that are four floats apart in the record into the nine consecutive floats of a
    // Mat3.
    for (std::size_t c = 0; c < 3; ++c) orientation[3 * r + c] = v[c];
  }
  auto hit = collision::sweep_item_object(world, radius, first, item.i16_at(kTriangleCount), start,
                                          end, orientation, record::read_vec3(item, kPosition));
  if (!hit) {
    return std::unexpected("collision: " +
                           UnsupportedCollision{std::string(hit.error())}.display());
  }
  return *hit;
}

// Tests a move from base to target against one item, with c as the mover's radius and d as its
// vertical reach. It returns the remaining distance or kNoContact, and writes the corrected
// position to output unless that is null. The stages run from cheap to costly: status and kind,
// circles, height, shape, direction of the move, correction. For a box, base itself may be moved
// as well.
ItemContact collide_item(Game& game, CollisionWorld& world, const ItemContext& ctx,
                         std::uint64_t item, Vec3& base, const Vec3& target, Vec3* output, float c,
                         float d) {
  ZEF_ASSERT(item < game.items.instances.size(),
             "item " + std::to_string(item) + " of " + std::to_string(game.items.instances.size()));
  const ItemInstance& it = game.items.instances[item];
  const ItemDef& def = definition(game.items, it);
  const std::uint16_t status = it.u16_at(kStatus);
  const std::int32_t kind = def.i32_at(kKind);
  std::uint16_t shape = def.u16_at(kShape);
  // One matching condition is enough to leave: a blocking status bit, an undecided kind, the
  // item's own off switch, no collide bit at all, or no shape.
  if ((status & kNoCollision) != 0 || kind == kRandomChoice || it.u8_at(kCollisionOff) != 0 ||
      (status & kCollides) == 0 || shape == kNone) {
    return kNoContact;
  }

  collision::detail::Exact x;
  // The item's effective radius. The kinds below may replace or enlarge it, and some also force
  // the cylinder shape, so the later tests must use l and shape and not the definition.
  float l = def.f32_at(kRadius);
  const std::uint32_t subtype = def.u32_at(kSubtype);
  const std::int8_t state = it.i8_at(kState);
  switch (kind) {
    case 2:
      if (subtype == 43 && state == 2) return kNoContact;
      break;
    case 3:
      // The byte is read as signed, so a negative value means bit 7 is set; such an item stops
      // colliding when its height is 3 or less.
      if (it.i8_at(kKind3Byte) < 0 && kKind3Height >= def.f32_at(kHeight)) return kNoContact;
      break;
    case 4: {
      const float over = it.f32_at(kRadiusOverride);
      l = over >= 0.0F ? over : kKind4Radius;  // NaN too
      shape = kCylinder;
      break;
    }
    case 5: {
      if ((status & kKind5Off) != 0) return kNoContact;
      const float over = it.f32_at(kRadiusOverride);
      // An override above 0 wins over the doubling for subtype 27. The callback below can double
      // the radius again: 2 becomes 4 for subtype 27, and 8 when the test also agrees.
      if (over > 0.0F) {
        l = over;
        shape = kCylinder;
      } else if (subtype == 27) {
        l = x.add(l, l);
        shape = kCylinder;
      }
      if (x.failed) return numeric_domain();
      const std::uint16_t flags = it.u16_at(kKind5Flags);
      if ((flags & kKind5FlagOff) != 0) return kNoContact;
      // The same byte is read as signed for the limit and unsigned for the callback: 200 reads as
      // -56, passes the limit of 99 and is handed over as 200. ctx.test may be empty, so it is
      // checked before the call.
      if ((flags & kKind5AskTest) != 0 && it.i8_at(kKind5Value) <= kKind5TestLimit && ctx.test &&
          ctx.test(it.u8_at(kKind5Value), world, ctx)) {
        l = x.add(l, l);
      }
      break;
    }
    case 7:
      if (state > 1 || (state == 1 && it.i16_at(kCounter) > kKind7Counter)) return kNoContact;
      break;
    case 9:
      // The radius grows by one for each count beyond the first: a count of 4 adds 3, and a count
      // of 1 adds nothing.
      if (subtype != 50) l = x.add(l, x.add(static_cast<float>(ctx.count), -1.0F));
      break;
    case 10:
      if ((subtype == 43 || subtype == 44 || subtype == 45) && state > 0) return kNoContact;
      break;
    case 13:
      return kNoContact;
    default:
      break;
  }
  if (x.failed) return numeric_domain();

  const Vec3 centre = record::read_vec3(it, kCentre);
  const Vec3& p = target;
  const float rr = x.add(c, l);
  const float dx = x.sub(centre[0], p[0]);
  const float dz = x.sub(centre[2], p[2]);
  const float gap = x.add(x.mul(dx, dx), x.mul(dz, dz));
  const float rr2 = x.mul(rr, rr);
  if (x.failed) return numeric_domain();
  // Compares squares, which spares distant items the root: with c = 1 and l = 2 the limit is 9,
  // and an offset of 4 along x gives 16.
  if (gap > rr2) return kNoContact;

  const Vec3 e = {x.sub(p[0], centre[0]), x.sub(p[1], centre[1]), x.sub(p[2], centre[2])};
  if (x.failed) return numeric_domain();
  // A sphere is left out because its height enters the three-dimensional distance further down.
  if (shape != kSphere) {
    const float reach_y = x.add(d, def.f32_at(kHeight));
    if (x.failed) return numeric_domain();
    if (abs(e[1]) > reach_y) return kNoContact;
  }
  const float h = x.hypot(e[0], e[2]);
  if (x.failed) return numeric_domain();
  // The exact root can round differently from the squares, so the circle is tested again. Unknown
  // shape numbers must also leave here, since the switches below would treat them as cylinders.
  if (h > rr || shape < kCylinder || shape > kTriangles) return kNoContact;

  // Box axes and reaches (box items only).
  const Vec3 axis_a = row(it, kRow0);
  const Vec3 axis_z = row(it, kRow2);
  float reach_a = 0.0F;
  float reach_z = 0.0F;
  float pa = 0.0F;
  float pz = 0.0F;
  std::optional<ItemObjectHit> own;
  // Only the target point is tested here. A cylinder needs no case, because the circle and height
  // tests have already covered it.
  switch (shape) {
    case kSphere: {
      const float s = x.hypot(h, e[1]);
      if (x.failed) return numeric_domain();
      if (s > rr) return kNoContact;
      break;
    }
    case kBox:
      // The box is widened by the mover's radius, so the target can be treated as a point. Its
      // offset is projected on the two box axes using x and z only.
      reach_a = x.add(c, def.f32_at(kHalfA));
      reach_z = x.add(c, def.f32_at(kHalfZ));
      pa = x.add(x.mul(axis_a[0], e[0]), x.mul(axis_a[2], e[2]));
      pz = x.add(x.mul(axis_z[0], e[0]), x.mul(axis_z[2], e[2]));
      if (x.failed) return numeric_domain();
      if (abs(pa) > reach_a || abs(pz) > reach_z) return kNoContact;
      break;
    case kTriangles: {
      // Unlike the other shapes, this one looks at the whole move from base to target. The hit is
      // kept because its contact and normal give the correction below.
      auto hit = item_object_col(world, it, base, p, c);
      if (!hit) return std::unexpected(std::move(hit.error()));
      if (!*hit) return kNoContact;
      own = *hit;
      break;
    }
    default:
      break;
  }

  // The distance from the item's radius to the target, not counting c: h = 5 and l = 2 give 3.
  // Inside the radius it is 0.
  float dist = x.sub(h, l);
  if (x.failed) return numeric_domain();
  if (dist < 0.0F) dist = 0.0F;
  // These kinds report contact without blocking, so the target is passed on unchanged.
  if (kind == 5 || kind == 8 || kind == 9 || kind == 11) {
    if (output != nullptr) *output = p;
    return dist;
  }

  const float qx = x.sub(base[0], centre[0]);
  const float qz = x.sub(base[2], centre[2]);
  if (x.failed) return numeric_domain();
  // Says whether the base already touches the item, in which case a move that leads away must be
  // let go. It stays false for triangles, so they skip that test.
  bool overlaps = false;
  switch (shape) {
    case kCylinder:
      overlaps = true;
      break;
    case kSphere: {
      const float q = x.hypot(qx, qz);
      if (x.failed) return numeric_domain();
      overlaps = rr >= q;
      break;
    }
    case kBox: {
      const float qa = x.add(x.mul(axis_a[0], qx), x.mul(axis_a[2], qz));
      const float qz2 = x.add(x.mul(axis_z[0], qx), x.mul(axis_z[2], qz));
      if (x.failed) return numeric_domain();
      // Inside the widened box, with the target no nearer the centre along either axis.
      const auto not_nearer = [](float q, float t) {
        // Compares positions along one axis: for q = 2, a target at 3 passes and one at 1 does
        // not; for q = -2, -3 passes. A base at 0 accepts any target.
        return q < 0.0F ? t <= q : (q > 0.0F ? t >= q : true);
      };
      overlaps =
          abs(qa) <= reach_a && abs(qz2) <= reach_z && not_nearer(qa, pa) && not_nearer(qz2, pz);
      break;
    }
    default:
      break;
  }

  Vec3 m = {x.sub(p[0], base[0]), 0.0F, x.sub(p[2], base[2])};
  Vec3 n = {x.sub(centre[0], base[0]), 0.0F, x.sub(centre[2], base[2])};
  if (x.failed) return numeric_domain();
  if (overlaps) {
    if (auto r = normalize_xz(m); !r) return std::unexpected(std::move(r.error()));
    if (auto r = normalize_xz(n); !r) return std::unexpected(std::move(r.error()));
    // The cosine between the move and the direction to the item's centre. With the centre at +x
    // and a move toward -x it is -1, so there is no contact; a move of zero length gives 0 and
    // stays a contact.
    const float toward = x.add(x.mul(m[0], n[0]), x.mul(m[2], n[2]));
    if (x.failed) return numeric_domain();
    if (toward < 0.0F) return kNoContact;  // the move leads away from the item
  }
  // A caller that passes null wants only the distance, so neither the correction nor the change to
  // base takes place.
  if (output == nullptr) return dist;

  switch (shape) {
    case kBox: {
      // How deep the target lies inside the widened box along each axis. It is pushed out through
      // the nearer face: depths of 1 on A and 3 on Z move it by 1 along A, toward the side it is
      // already on.
      const float da = x.sub(reach_a, abs(pa));
      const float dz2 = x.sub(reach_z, abs(pz));
      if (x.failed) return numeric_domain();
      std::optional<std::pair<float, Vec3>> push;
      if (da > 0.0F && dz2 > da) {
        push = {{pa > 0.0F ? da : -da, axis_a}};
      } else if (dz2 > 0.0F && da > dz2) {
        push = {{pz > 0.0F ? dz2 : -dz2, axis_z}};
      }
      if (push) {
        auto pushed = add_scaled(p, push->first, push->second);
        if (!pushed) return std::unexpected(std::move(pushed.error()));
        base = *pushed;
      }
      *output = base;
      break;
    }
    case kTriangles: {
      // own is set whenever this case runs, because a triangle item without a hit has already
      // returned.
      const Vec3& k = own->contact;
      const Vec3& nn = own->normal;
      const float depth =
          x.add(x.add(x.mul(x.sub(k[0], p[0]), nn[0]), x.mul(x.sub(k[2], p[2]), nn[2])), c);
      Vec3 o = p;
      // A positive depth is how far the target must move along the normal to stand c away from the
      // surface. With the contact at x = 10, normal +x, the target at 9.5 and c = 1, the depth is
      // 0.5 + 1 = 1.5 and the result is x = 11. Height is not changed.
      if (depth > 0.0F) {
        o[0] = x.add(x.mul(depth, nn[0]), p[0]);
        o[2] = x.add(x.mul(depth, nn[2]), p[2]);
      }
      if (x.failed) return numeric_domain();
      *output = o;
      break;
    }
    default: {
      // Cylinder and sphere: slide the base along the item's tangent by the
      // move's share along it.
      const float cr = x.add(x.mul(m[2], n[0]), -x.mul(m[0], n[2]));
      if (x.failed) return numeric_domain();
      // The two tangents are opposite, and the sign of cr picks the one that points along the
      // move, so s is not negative. A move (0, 0, 1) past an item at (1, 0, 0) gives cr = 1 and
      // the tangent (0, 0, 1).
      Vec3 t = cr > 0.0F ? Vec3{-n[2], 0.0F, n[0]} : Vec3{n[2], 0.0F, -n[0]};
      if (auto r = normalize_xz(t); !r) return std::unexpected(std::move(r.error()));
      const float s = x.add(x.mul(m[0], t[0]), x.mul(m[2], t[2]));
      const Vec3 o = {x.add(x.mul(s, t[0]), base[0]), x.add(x.mul(s, 0.0F), base[1]),
                      x.add(x.mul(s, t[2]), base[2])};
      if (x.failed) return numeric_domain();
      *output = o;
      break;
    }
  }
  return dist;
}

// Appends one entry per item to the name table and leaves existing entries alone, so calling it
// twice for a list stores its names twice. An item without a collision part keeps the default
// values.
void list_item_objects(Game& game, std::uint8_t list, std::span<const LevelItem> items) {
  std::vector<ItemNameEntry>& table = game.collision.item_names;
  for (std::size_t j = 0; j < items.size(); ++j) {
    ItemNameValue v{.item_index = j, .set = static_cast<std::uint8_t>(kSetBase + list)};
    if (const auto& part = items[j].collision_part) {
      // The two fields are guarded separately, because a part may end between them: 56 bytes are
      // enough for the value, while the half needs 58.
      if (part->size() >= kPartValue + 4) {
        const ByteRecord bytes(std::span<const std::uint8_t>(*part).first(kPartValue + 4));
        v.collision_value = bytes.f32_at(kPartValue);
      }
      if (part->size() >= kPartHalf + 2) {
        const ByteRecord bytes(std::span<const std::uint8_t>(*part).first(kPartHalf + 2));
        v.collision_half = bytes.u16_at(kPartHalf);
      }
    }
    table.push_back(ItemNameEntry{items[j].name, v});
  }
}

// Scans in the order of insertion, so the first of several equal names wins, whichever set it
// belongs to.
std::optional<ItemNameValue> find_item_def(const Game& game, std::string_view name) {
  for (const ItemNameEntry& e : game.collision.item_names) {
    if (e.name == name) return e.value;
  }
  return std::nullopt;
}

// Restricts the lookup to the set loaded in the given world slot, which tells apart equal names
// from different lists. A slot out of range or without a set gives no result, as an unknown name
// does.
std::optional<ItemNameValue> find_item_def_in_set(const Game& game, std::size_t slot,
                                                  std::string_view name) {
  if (slot >= game.collision.world_sets.size() || !game.collision.world_sets[slot]) {
    return std::nullopt;
  }
  const std::uint8_t set = *game.collision.world_sets[slot];
  for (const ItemNameEntry& e : game.collision.item_names) {
    if (e.value.set == set && e.name == name) return e.value;
  }
  return std::nullopt;
}

}  // namespace zef::core::item_collision
