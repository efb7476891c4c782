/*
 * Builds small collision worlds for tests from nodes, triangles and simple shapes. The shape calls
 * end in triangle, which only stores corners under a node; file then turns the collected nodes
 * into triangle records, node links, radii and a grid that lists static triangles by cell. parsed
 * and world send the resulting bytes through the formats parser, and world goes on to build_world.
 * Static triangles hold world coordinates, while those of moving nodes are relative to the node.
 */
#include "zef/testkit/collision_world_builder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "zef/base/fault.hpp"
#include "zef/core/game/collision/world.hpp"

namespace zef::testkit {
namespace {

constexpr float kFixedFrameLimit = std::bit_cast<float>(0x3F7F'FFEFU);  // 0.999999
constexpr double kUnitsPerCoordinate = 64.0;
constexpr float kRadiusMargin = 0.5F;

using D3 = std::array<double, 3>;

D3 widen(const Float3& v) {
  return {v[0], v[1], v[2]};
}
D3 minus(const D3& a, const D3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot3(const D3& a, const D3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
D3 cross3(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Fixed-point conversion with rounding: 1.5 becomes 96. The check allows -512 up to just under
// 512.
std::int16_t units(double v, std::string_view what) {
  const double u = std::round(v * kUnitsPerCoordinate);
  ZEF_ASSERT(u >= -32768.0 && u <= 32767.0,
             std::string(what) + " beyond the 1/64-unit range of a triangle record");
  return static_cast<std::int16_t>(u);
}

// The file record of a triangle with world (or node-local) corners a, b, c.
WorldCollisionFields triangle_record(const std::array<Float3, 3>& t) {
  const D3 a = widen(t[0]);
  const D3 e1 = minus(widen(t[1]), a);
  const D3 e2 = minus(widen(t[2]), a);
  // The order of the corners decides which side the normal points to, so swapping two corners
  // flips the triangle.
  D3 n = cross3(e1, e2);
  const double len = std::sqrt(dot3(n, n));
  ZEF_ASSERT(len > 0.0, "a collision triangle without area");
  for (double& c : n) c /= len;

  const float ny = static_cast<float>(n[1]);
  double s = 1.0;
  D3 u_axis, w_axis;
  // u_axis is horizontal and w_axis lies at right angles to it in the triangle's plane. For a
  // nearly level triangle 1 - n[1] * n[1] approaches zero and s would blow up, so fixed axes along
  // x and z are used.
  if (ny > kFixedFrameLimit) {
    u_axis = {1, 0, 0};
    w_axis = {0, 0, 1};
  } else if (ny < -kFixedFrameLimit) {
    u_axis = {1, 0, 0};
    w_axis = {0, 0, -1};
  } else {
    // The horizontal part of the normal has length sqrt(1 - n[1] * n[1]), so s brings u_axis to
    // length one. A normal of (0.6, 0.8, 0) gives s = 1 / 0.6 and the axes (0, 0, 1) and (-0.8,
    // 0.6, 0).
    s = 1.0 / std::sqrt(1.0 - n[1] * n[1]);
    u_axis = {-s * n[2], 0.0, s * n[0]};
    w_axis = {-s * n[0] * n[1], s * (1.0 - n[1] * n[1]), -s * n[2] * n[1]};
  }

  WorldCollisionFields f;
  f.normal_scale = static_cast<float>(s);
  f.first_vector = {static_cast<float>(n[0]), ny, static_cast<float>(n[2])};
  f.second_vector = t[0];
  // The first corner is kept in full; the other two are stored as in-plane offsets from it.
  f.indices = {units(dot3(e1, u_axis), "corner"), units(dot3(e1, w_axis), "corner"),
               units(dot3(e2, u_axis), "corner"), units(dot3(e2, w_axis), "corner")};
  const double lo = std::min({t[0][1], t[1][1], t[2][1]});
  const double hi = std::max({t[0][1], t[1][1], t[2][1]});
  // The lowest height is rounded down and the highest up, so the stored range covers the triangle:
  // a level one at 0.51 gets 32 and 33.
  f.word0 = units(std::floor(lo * kUnitsPerCoordinate) / kUnitsPerCoordinate, "height");
  f.word1 = units(std::ceil(hi * kUnitsPerCoordinate) / kUnitsPerCoordinate, "height");
  return f;
}

std::shared_ptr<const formats::World> parse_bytes(const std::vector<std::uint8_t>& data) {
  auto world = formats::world::parse(data);
  ZEF_ASSERT(world.has_value(), "builder-made WORLDS file: " + world.error().reason);
  return std::make_shared<const formats::World>(std::move(*world));
}

}  // namespace

bool CollisionWorldBuilder::moving(const Node& n) const {
  return (n.spec.flags & core::node_flag::kMoving) != 0;
}

// Returns the node's index, which the shape calls take. A parent must already have its index, so
// parents come before their children, and file relies on that when it adds up positions.
std::size_t CollisionWorldBuilder::node(CollisionNodeSpec spec) {
  ZEF_ASSERT(!spec.parent || *spec.parent < nodes_.size(), "a parent node is added first");
  ZEF_ASSERT(nodes_.size() < 0x7FFF, "too many nodes for 16-bit links");
  if (spec.name.empty()) spec.name = "node" + std::to_string(nodes_.size());
  nodes_.push_back(Node{std::move(spec), {}});
  return nodes_.size() - 1;
}

CollisionWorldBuilder& CollisionWorldBuilder::triangle(std::size_t node, Float3 a, Float3 b,
                                                       Float3 c) {
  ZEF_ASSERT(node < nodes_.size(), "triangle of an unknown node");
  nodes_[node].triangles.push_back({a, b, c});
  return *this;
}

// Splits along the a-c diagonal. The corners run counter-clockwise seen from the side the normals
// face.
CollisionWorldBuilder& CollisionWorldBuilder::quad(std::size_t node, Float3 a, Float3 b, Float3 c,
                                                   Float3 d) {
  return triangle(node, a, b, c).triangle(node, a, c, d);
}

CollisionWorldBuilder& CollisionWorldBuilder::floor(std::size_t node, float x0, float z0, float x1,
                                                    float z1, float y) {
  return slope(node, x0, z0, x1, z1, y, y);
}

// Height y0 belongs to the x0 edge and y1 to the x1 edge. With x0 < x1 and z0 < z1 the normals
// point upward.
CollisionWorldBuilder& CollisionWorldBuilder::slope(std::size_t node, float x0, float z0, float x1,
                                                    float z1, float y0, float y1) {
  return quad(node, {x0, y0, z0}, {x0, y0, z1}, {x1, y1, z1}, {x1, y1, z0});
}

CollisionWorldBuilder& CollisionWorldBuilder::wall(std::size_t node, Float3 from, Float3 to,
                                                   float height) {
  return quad(node, from, to, {to[0], to[1] + height, to[2]}, {from[0], from[1] + height, from[2]});
}

// With z0 < z1 and y0 < y1 the wall faces towards lower x, and a positive depth runs the upper
// floor towards higher x.
CollisionWorldBuilder& CollisionWorldBuilder::step(std::size_t node, float edge, float z0, float z1,
                                                   float y0, float y1, float depth) {
  wall(node, {edge, y0, z0}, {edge, y0, z1}, y1 - y0);
  return floor(node, edge, z0, edge + depth, z1, y1);
}

CollisionWorldBuilder& CollisionWorldBuilder::bounds(Float3 min, Float3 max) {
  bounds_ = std::array<Float3, 2>{min, max};
  return *this;
}

std::size_t CollisionWorldBuilder::triangle_count() const {
  std::size_t n = 0;
  for (const Node& node : nodes_) n += node.triangles.size();
  return n;
}

// Counts the triangles of the earlier nodes, the same order in which file writes the records.
// After a node with 2 triangles, the next node's first one is 2; adding another to the earlier
// node shifts it to 3.
std::size_t CollisionWorldBuilder::triangle_index(std::size_t node, std::size_t k) const {
  ZEF_ASSERT(node < nodes_.size() && k < nodes_[node].triangles.size(), "unknown triangle");
  std::size_t first = 0;
  for (std::size_t i = 0; i < node; ++i) first += nodes_[i].triangles.size();
  return first + k;
}

WorldBuilder CollisionWorldBuilder::file() const {
  // Bounds: the static triangles' box widened by one cell.
  Float3 lo{0, 0, 0}, hi{0, 0, 0};
  if (bounds_) {
    lo = (*bounds_)[0];
    hi = (*bounds_)[1];
  } else {
    bool any = false;
    for (const Node& n : nodes_) {
      if (moving(n)) continue;
      for (const auto& t : n.triangles) {
        for (const Float3& v : t) {
          for (std::size_t a = 0; a < 3; ++a) {
            // The first corner replaces the zeros, or the origin would be pulled into the box.
            lo[a] = any ? std::min(lo[a], v[a]) : v[a];
            hi[a] = any ? std::max(hi[a], v[a]) : v[a];
          }
          any = true;
        }
      }
    }
    for (std::size_t a = 0; a < 3; ++a) {
      lo[a] -= cell_size_;
      hi[a] += cell_size_;
    }
  }
  // Rounds up so a partial cell still counts: a width of 18 with cells of 4 gives 5.
  const auto cells_along = [this](float from, float to) {
    const auto n = static_cast<std::uint32_t>(std::ceil((to - from) / cell_size_));
    return std::clamp<std::uint32_t>(n, 1, formats::kGridDimensionLimit);
  };
  const std::uint32_t columns = cells_along(lo[0], hi[0]);
  const std::uint32_t rows = cells_along(lo[2], hi[2]);
  // Clamping puts a point beyond the bounds into the nearest edge cell. With the origin at -4 and
  // cells of 4, x = 10 gives 14 / 4 = 3.5, so column 3.
  const auto cell_of = [this](float v, float origin, std::uint32_t count) {
    const auto c = static_cast<std::int64_t>(std::floor((v - origin) / cell_size_));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(c, 0, count - 1));
  };

  // Cell -> node -> triangle offsets, then one group per node in node order.
  std::map<std::size_t, std::map<std::size_t, std::vector<std::int16_t>>> listed;
  WorldBuilder w;
  std::uint32_t first = 0;
  std::vector<std::vector<std::size_t>> children(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].spec.parent) children[*nodes_[i].spec.parent].push_back(i);
  }
  std::vector<Float3> centres(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    Float3 centre = n.spec.position;
    // A static node's position is relative to its parent, whose centre is already known because
    // parents have lower indices.
    if (!moving(n) && n.spec.parent) {
      for (std::size_t a = 0; a < 3; ++a) centre[a] += centres[*n.spec.parent][a];
    }
    centres[i] = centre;
    const Float3 around = moving(n) ? Float3{0, 0, 0} : centre;
    float radius = 0.0F;
    for (std::size_t k = 0; k < n.triangles.size(); ++k) {
      const auto& t = n.triangles[k];
      w.collision(triangle_record(t));
      for (const Float3& v : t) {
        const D3 d = minus(widen(v), widen(around));
        radius = std::max(radius, static_cast<float>(std::sqrt(dot3(d, d))));
      }
      // Moving nodes need the records and radius above too, but the grid holds only triangles that
      // stay in place.
      if (moving(n)) continue;
      ZEF_ASSERT(k < 0x8000, "too many triangles in one node");
      const float x0 = std::min({t[0][0], t[1][0], t[2][0]});
      const float x1 = std::max({t[0][0], t[1][0], t[2][0]});
      const float z0 = std::min({t[0][2], t[1][2], t[2][2]});
      const float z1 = std::max({t[0][2], t[1][2], t[2][2]});
      // Lists the triangle in each cell its x-z bounding box touches, even where the triangle
      // itself only comes near.
      for (std::uint32_t r = cell_of(z0, lo[2], rows); r <= cell_of(z1, lo[2], rows); ++r) {
        for (std::uint32_t c = cell_of(x0, lo[0], columns); c <= cell_of(x1, lo[0], columns); ++c) {
          listed[std::size_t{r} * columns + c][i].push_back(static_cast<std::int16_t>(k));
        }
      }
    }
    WorldNodeFields f;
    f.name = n.spec.name;
    f.flags = static_cast<std::int32_t>(n.spec.flags);
    f.flags2 = static_cast<std::int32_t>(n.spec.draw_word);
    f.position = n.spec.position;
    f.word40 = n.spec.word40;
    f.node_scalar = n.spec.radius.value_or(radius + kRadiusMargin);
    f.collision_count = static_cast<std::uint16_t>(n.triangles.size());
    // A node without triangles gets all ones, as first would name a later node's triangle.
    f.collision_start = n.triangles.empty() ? 0xFFFF'FFFFU : first;
    // Children form a chain in index order: for parent 0 with children 1 and 3, first_child is 1
    // and node 1 has next_sibling 3.
    if (!children[i].empty()) f.first_child = static_cast<std::int16_t>(children[i][0]);
    if (n.spec.parent) {
      const std::vector<std::size_t>& siblings = children[*n.spec.parent];
      const auto at = std::find(siblings.begin(), siblings.end(), i);
      if (at + 1 != siblings.end()) f.next_sibling = static_cast<std::int16_t>(*(at + 1));
    }
    f.patches.push_back(BytePatch::u8(53, n.spec.flag_byte));
    w.node(std::move(f));
    // Moving nodes count as well, since their records are in the same list.
    first += static_cast<std::uint32_t>(n.triangles.size());
  }

  WorldGrid grid = WorldGrid::dense(columns, rows, cell_size_);
  for (const auto& [cell, by_node] : listed) {
    std::vector<GridTriangleList> lists;
    for (const auto& [node, offsets] : by_node) {
      lists.push_back({static_cast<std::int16_t>(node), offsets});
    }
    grid.set_cell(cell, lists);
  }
  w.grid(std::move(grid)).bounds(lo, hi);
  return w;
}

std::shared_ptr<const formats::World> parse_world(const WorldBuilder& file) {
  return parse_bytes(file.build());
}

std::shared_ptr<const formats::World> CollisionWorldBuilder::parsed() const {
  return parse_bytes(bytes());
}

core::CollisionWorld CollisionWorldBuilder::world() const {
  auto world = core::collision::build_world(parsed());
  ZEF_ASSERT(world.has_value(), "builder-made collision world: " + world.error());
  return std::move(*world);
}

}  // namespace zef::testkit
