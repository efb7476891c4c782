// Small collision worlds made in code: floors, walls, steps, slopes and
// moving nodes, written as a WORLDS file (through WorldBuilder), parsed and
// built into a CollisionWorld.
//
// Triangles are given by their world corners, counter-clockwise seen from the
// side they face; the builder stores each in its plane frame (corners snapped
// to 1/64 of a unit in plane coordinates, so keep test geometry on such
// values where exact answers matter) and lists it in every static grid cell
// its x-z box touches. Triangles of moving nodes (flags 0x1000 or 0x1000000)
// are in the node's own frame and stay out of the static grid.
//
//   CollisionWorldBuilder b;
//   const std::size_t ground = b.node();
//   b.floor(ground, -8, -8, 8, 8, 0.0F).wall(ground, {0, 0, 4}, {4, 0, 4}, 3.0F);
//   core::CollisionWorld world = b.world();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/collision/world.hpp"
#include "zef/formats/world.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit {

// Flags of a plain static node: met by the probes' node mask (572) and by the
// wall contact mask (314).
inline constexpr std::uint32_t kStaticNodeFlags = 0x08;

struct CollisionNodeSpec {
  std::string name;
  std::optional<std::size_t> parent;
  std::uint32_t flags = kStaticNodeFlags;
  Float3 position{};
  std::optional<float> radius;  // default: a sphere around the node's triangles
  std::uint8_t flag_byte = 0;
  std::uint32_t word40 = 0;
  std::uint32_t draw_word = 0;  // node byte 24
};

// The parsed form of a builder-made WORLDS file; a failing parse is a fault
// of the test.
std::shared_ptr<const formats::World> parse_world(const WorldBuilder& file);

class CollisionWorldBuilder {
 public:
  explicit CollisionWorldBuilder(float cell_size = 4.0F) : cell_size_(cell_size) {}

  // Adds a node and returns its index.
  std::size_t node(CollisionNodeSpec spec = {});

  CollisionWorldBuilder& triangle(std::size_t node, Float3 a, Float3 b, Float3 c);
  // Two triangles a-b-c and a-c-d.
  CollisionWorldBuilder& quad(std::size_t node, Float3 a, Float3 b, Float3 c, Float3 d);
  // An upward face over [x0, x1] x [z0, z1] at height y.
  CollisionWorldBuilder& floor(std::size_t node, float x0, float z0, float x1, float z1, float y);
  // An upward face over [x0, x1] x [z0, z1] rising along x from y0 to y1.
  CollisionWorldBuilder& slope(std::size_t node, float x0, float z0, float x1, float z1, float y0,
                               float y1);
  // A vertical face from `from` to `to` (their y is the bottom), `height`
  // tall, facing the side of (to - from) x up.
  CollisionWorldBuilder& wall(std::size_t node, Float3 from, Float3 to, float height);
  // A step up along +x at x = `edge`: the riser from y0 to y1 facing -x, and
  // the tread at y1 from `edge` to `edge` + depth, over [z0, z1].
  CollisionWorldBuilder& step(std::size_t node, float edge, float z0, float z1, float y0, float y1,
                              float depth);
  // The world bounds; by default the triangles' box widened by one cell.
  CollisionWorldBuilder& bounds(Float3 min, Float3 max);

  std::size_t triangle_count() const;
  // The index in the world's triangle table of triangle k of `node`.
  std::size_t triangle_index(std::size_t node, std::size_t k) const;

  // The file's builder, for records the collision world does not hold
  // (items, transmitters, particle systems).
  WorldBuilder file() const;
  std::vector<std::uint8_t> bytes() const { return file().build(); }
  std::shared_ptr<const formats::World> parsed() const;
  // The built world; a failing parse or build is a fault of the test.
  core::CollisionWorld world() const;

 private:
  struct Node {
    CollisionNodeSpec spec;
    std::vector<std::array<Float3, 3>> triangles;
  };
  bool moving(const Node& n) const;
  std::vector<Node> nodes_;
  float cell_size_;
  std::optional<std::array<Float3, 2>> bounds_;
};

}  // namespace zef::testkit
