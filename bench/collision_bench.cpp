// Sweeps per second on a builder-made level of about 20,000 triangles on a
// 128 x 128 static grid: a player's wall contact (a short segment), floor
// probes, a long sphere sweep as effects make, and a player body step. The
// sweeps come each with a "HostFloat" twin that runs plain host-float triangle tests (plane frame,
// crossing point, edge sides) over exactly the triangles the real sweeps
// examined, as the reference for the ratio; the "triangles" counter of both is
// the rate of examined triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/testkit/collision_world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zef::core::CollisionTriangle;
using zef::core::CollisionWorld;
using zef::core::SweepQuery;
using zef::core::Vec3;
namespace collision = zef::core::collision;

constexpr int kQuads = 100;         // per side: 2 x 100 x 100 terrain triangles
constexpr float kQuadSize = 2.52F;  // 252 units, with a cell of margin 128 cells of 2
constexpr float kCellSize = 2.0F;
// Must divide kQuads evenly: make_level gives each node kQuads / kNodesPerSide = 50 quads per
// side, and a remainder would leave a strip without terrain.
constexpr int kNodesPerSide = 2;  // the terrain in four nodes
constexpr int kWallsPerSide = 10;
constexpr float kLevelSize = kQuads * kQuadSize;

// Stays between -2 and 2, with a slope of at most 0.2 along x and 0.154 along z. The wall bases,
// the sweep heights and the normal limits below rely on this range.
float terrain_height(float x, float z) {
  return 2.0F * std::sin(x * 0.1F) * std::cos(z * 0.077F);
}

struct Level {
  CollisionWorld world;
  std::size_t triangles = 0;
};

// Lays the terrain node by node and then puts all walls into a fifth node of their own.
Level make_level() {
  zef::testkit::CollisionWorldBuilder b(kCellSize);
  const int per_node = kQuads / kNodesPerSide;
  for (int nz = 0; nz < kNodesPerSide; ++nz) {
    for (int nx = 0; nx < kNodesPerSide; ++nx) {
      const std::size_t node = b.node();
      for (int i = nx * per_node; i < (nx + 1) * per_node; ++i) {
        for (int k = nz * per_node; k < (nz + 1) * per_node; ++k) {
          const float x0 = static_cast<float>(i) * kQuadSize;
          const float z0 = static_cast<float>(k) * kQuadSize;
          const float x1 = x0 + kQuadSize;
          const float z1 = z0 + kQuadSize;
          // Taken in this order, the corners give an upward normal by the right-hand rule.
          // Reversing it would turn the terrain over, and floor probes ask for a normal y of at
          // least 0.5.
          b.quad(node, {x0, terrain_height(x0, z0), z0}, {x0, terrain_height(x0, z1), z1},
                 {x1, terrain_height(x1, z1), z1}, {x1, terrain_height(x1, z0), z0});
        }
      }
    }
  }
  // Walls facing -z across the level, 4 units wide and 6 tall.
  const std::size_t walls = b.node();
  for (int i = 0; i < kWallsPerSide; ++i) {
    for (int k = 0; k < kWallsPerSide; ++k) {
      const float x = 12.0F + 24.0F * static_cast<float>(i);
      const float z = 12.0F + 24.0F * static_cast<float>(k);
      // The base at -3 lies below the lowest terrain and the top is at 3, so a wall leaves no gap
      // under it. Centres run from 12 to 228 on both axes, inside the 252-unit level.
      b.wall(walls, {x + 2, -3, z}, {x - 2, -3, z}, 6.0F);
    }
  }
  return {b.world(), b.triangle_count()};
}

// Built once, on first use, and then shared. The benchmarks reach it before their timed loops, so
// construction is not measured, and those that sweep work on a copy of its world.
const Level& level() {
  static const Level l = make_level();
  return l;
}

std::vector<SweepQuery> wall_sweeps() {
  std::vector<SweepQuery> out;
  for (int i = 0; i < kWallsPerSide; ++i) {
    for (int k = 0; k < kWallsPerSide; ++k) {
      // Shifts the crossing point sideways from wall to wall by up to 7 * 0.25 = 1.75. That is
      // less than the half width of 2, so the segment's line still meets the wall.
      const float x = 12.0F + 24.0F * static_cast<float>(i) + 0.25F * static_cast<float>(k % 8);
      const float z = 12.0F + 24.0F * static_cast<float>(k);
      out.push_back({.radius = 0.1F,
                     .start = {x, 1.0F, z - 1.0F},
                     .end = {x, 1.0F, z + 0.5F},
                     .surface_mask = 32,
                     .normal_y_min = -0.866F,
                     .normal_y_max = 0.866F,
                     .node_mask = 314});
    }
  }
  return out;
}

std::vector<Vec3> probe_points() {
  std::vector<Vec3> out;
  for (int i = 0; i < 32; ++i) {
    for (int k = 0; k < 32; ++k) {
      // The last points are at x = 241.8 and z = 247.2, still on the terrain. The steps are not
      // multiples of the quad size, so the points fall at varying places within the quads.
      const float x = 3.1F + 7.7F * static_cast<float>(i);
      const float z = 2.3F + 7.9F * static_cast<float>(k);
      out.push_back({x, terrain_height(x, z) + 1.0F, z});
    }
  }
  return out;
}

std::vector<SweepQuery> effect_sweeps() {
  std::vector<SweepQuery> out;
  for (int i = 0; i < 16; ++i) {
    const float t = static_cast<float>(i);
    // The segments shorten as t grows: the first spans 237 by 227 units in x and z, the last 117
    // by 92. Both ends lie above the highest terrain.
    out.push_back({.radius = 0.5F,
                   .start = {5.0F + 3.0F * t, 4.0F, 5.0F + 7.0F * t},
                   .end = {kLevelSize - 10.0F - 5.0F * t, 3.0F, kLevelSize - 20.0F - 2.0F * t},
                   .normal_y_min = -2.0F,
                   .normal_y_max = 2.0F,
                   .node_mask = 572});
  }
  return out;
}

// For a point from probe_points, one unit above the terrain, the segment runs from 5 units above
// the ground to 9 below. A unit normal's y cannot exceed 1, so the upper limit of 2 excludes
// nothing.
SweepQuery probe_query(const Vec3& p) {
  return {.radius = 0.2F,
          .start = {p[0], p[1] + 4.0F, p[2]},
          .end = {p[0], p[1] - 10.0F, p[2]},
          .surface_mask = 23,
          .normal_y_min = 0.5F,
          .normal_y_max = 2.0F,
          .node_mask = 572};
}

// Runs each query once and lists, per query, the triangles it examined.
std::vector<std::vector<std::uint32_t>> examined(const std::vector<SweepQuery>& queries) {
  // Sweeping writes stamps into the world, hence a copy of the shared one.
  CollisionWorld w = level().world;
  std::vector<std::vector<std::uint32_t>> out;
  for (const SweepQuery& q : queries) {
    auto r = collision::sweep_static_grid(w, q);
    std::vector<std::uint32_t> list;
    if (r) {
      // The triangles a sweep looked at carry its stamp. They must be collected before the next
      // query runs, since that may stamp the same triangles again.
      for (std::size_t i = 0; i < w.triangle_stamps.size(); ++i) {
        if (w.triangle_stamps[i] == r->stamp) list.push_back(static_cast<std::uint32_t>(i));
      }
    }
    // A failed query still adds an empty list, so that list i belongs to query i; run_host_float
    // indexes both with the same i.
    out.push_back(std::move(list));
  }
  return out;
}

std::size_t total(const std::vector<std::vector<std::uint32_t>>& lists) {
  std::size_t n = 0;
  for (const auto& l : lists) n += l.size();
  return n;
}

void run_sweeps(benchmark::State& state, const std::vector<SweepQuery>& queries) {
  CollisionWorld w = level().world;
  // Counted before the timed loop, because examined scans every triangle's stamp once per query.
  // It uses its own copy of the world, so `w` is unaffected.
  const std::size_t tested = total(examined(queries));
  std::size_t hits = 0;
  for (auto _ : state) {
    for (const SweepQuery& q : queries) {
      auto r = collision::sweep_static_grid(w, q);
      if (!r) {
        // The message is copied into a std::string to get a terminated C string; the temporary
        // lives until the call returns.
        state.SkipWithError(std::string(r.error()).c_str());
        return;
      }
      // Counts queries whose first hit is static geometry. The sum mainly gives the loop a result
      // that is used afterwards.
      hits += r->hits[0].kind == zef::core::SweepHit::kStatic ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["sweeps"] = benchmark::Counter(iterations * static_cast<double>(queries.size()),
                                                benchmark::Counter::kIsRate);
  // `tested` covers one pass over all queries, so multiplying by the iterations gives the total:
  // 500 triangles per pass and 1000 iterations make 500,000, which the library divides by the
  // time.
  state.counters["triangles"] =
      benchmark::Counter(iterations * static_cast<double>(tested), benchmark::Counter::kIsRate);
  state.counters["level_triangles"] = static_cast<double>(level().triangles);
  state.counters["grid_cells"] =
      static_cast<double>(level().world.grid->columns * level().world.grid->row_count);
}

// The host-float reference: one triangle against one segment in the plane
// frame, the same shape of work as the console-exact query's crossing case.
bool host_triangle_test(const CollisionTriangle& t, const Vec3& s, const Vec3& e) {
  const Vec3& n = t.normal;
  const float f = t.normal_scale * n[0];
  const float m = t.normal_scale * n[2];
  // For a unit normal this equals nx² + nz², the squared length of its horizontal part. With
  // normal_scale as the inverse of that length, the three rows of `frame` are perpendicular unit
  // axes.
  const float q = 1.0F - n[1] * n[1];
  // Moves a point into the triangle's frame: element 1 is the signed distance from the plane,
  // elements 0 and 2 are coordinates within it. For a wall with normal (0, 0, -1) and scale 1, an
  // offset (x, y, z) becomes (x, -z, y).
  const auto frame = [&](const Vec3& p) {
    const float x = p[0] - t.origin[0], y = p[1] - t.origin[1], z = p[2] - t.origin[2];
    return Vec3{m * -x + f * z, x * n[0] + y * n[1] + z * n[2],
                -x * f * n[1] + y * q * t.normal_scale - z * n[1] * m};
  };
  const Vec3 ps = frame(s);
  // A start behind the plane is no hit, so triangles are one-sided. The test comes before the end
  // point is transformed, which saves that work.
  if (ps[1] < 0.0F) return false;
  const Vec3 pe = frame(e);
  if (pe[1] > ps[1]) return false;
  const float sum = std::fabs(ps[1]) + std::fabs(pe[1]);
  // The share of the segment before the crossing. A start 1 in front and an end 0.5 behind give 1
  // / 1.5 = 0.667. When both distances are zero the segment lies in the plane, and the start is
  // used instead of dividing by zero.
  const float k = sum != 0.0F ? std::fabs(ps[1]) / sum : 0.0F;
  const float u = ps[0] + (pe[0] - ps[0]) * k;
  const float w = ps[2] + (pe[2] - ps[2]) * k;
  // The first corner is the frame's origin; c holds the second and third as pairs. Each e is a
  // cross product whose sign tells the side of one edge. With corners (0, 2) and (2, 0), the point
  // (0.5, 0.5) gives -1, -2 and -1, so it is inside. Zero, a point on an edge, counts as inside
  // too.
  const auto& c = t.corners;
  const float e0 = c[0] * w - c[1] * u;
  const float e1 = (w - c[1]) * (c[2] - c[0]) - (c[3] - c[1]) * (u - c[0]);
  const float e2 = (w - c[3]) * -c[2] - (u - c[2]) * -c[3];
  return e0 <= 0.0F && e1 <= 0.0F && e2 <= 0.0F;
}

void run_host_float(benchmark::State& state, const std::vector<SweepQuery>& queries) {
  const auto lists = examined(queries);
  // Refers into the static level, which outlives the run, so no copy is needed; this test writes
  // no stamps.
  const std::vector<CollisionTriangle>& triangles = *level().world.triangles;
  std::size_t hits = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < queries.size(); ++i) {
      for (const std::uint32_t t : lists[i]) {
        // Uses the segment alone: the query's radius, masks and normal limits play no part in the
        // reference.
        hits += host_triangle_test(triangles[t], queries[i].start, queries[i].end) ? 1 : 0;
      }
    }
    // Inside the loop, unlike in run_sweeps, so that the compiler cannot drop or merge passes of
    // this plain arithmetic.
    benchmark::DoNotOptimize(hits);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["sweeps"] = benchmark::Counter(iterations * static_cast<double>(queries.size()),
                                                benchmark::Counter::kIsRate);
  state.counters["triangles"] = benchmark::Counter(iterations * static_cast<double>(total(lists)),
                                                   benchmark::Counter::kIsRate);
}

std::vector<SweepQuery> probe_sweeps() {
  std::vector<SweepQuery> out;
  for (const Vec3& p : probe_points()) out.push_back(probe_query(p));
  return out;
}

void BM_PlayerWallSweep(benchmark::State& state) {
  run_sweeps(state, wall_sweeps());
}
void BM_PlayerWallSweep_HostFloat(benchmark::State& state) {
  run_host_float(state, wall_sweeps());
}
void BM_FloorProbe(benchmark::State& state) {
  run_sweeps(state, probe_sweeps());
}
void BM_FloorProbe_HostFloat(benchmark::State& state) {
  run_host_float(state, probe_sweeps());
}
void BM_LongEffectSweep(benchmark::State& state) {
  run_sweeps(state, effect_sweeps());
}
void BM_LongEffectSweep_HostFloat(benchmark::State& state) {
  run_host_float(state, effect_sweeps());
}

// The public floor query itself, for its overhead over the bare sweep.
void BM_FloorBelow(benchmark::State& state) {
  CollisionWorld w = level().world;
  const std::vector<Vec3> points = probe_points();
  float sum = 0.0F;
  for (auto _ : state) {
    for (const Vec3& p : points) {
      auto hit = collision::floor_below(w, 0.0F, 0.2F, p, 0);
      // A probe without a hit adds nothing and is not reported, so a drop in hits would not show
      // in the counter.
      if (hit) sum += hit->height;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["probes"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(points.size()),
      benchmark::Counter::kIsRate);
}

// One player body step per call, as the motion step makes it: the wall
// sweep with its slide, then the ground following under the target. Bodies
// on the terrain walk diagonally, some of them into the walls.
void BM_MoveBody(benchmark::State& state) {
  namespace pc = zef::core::player_collision;
  CollisionWorld w = level().world;
  const std::vector<Vec3> starts = probe_points();
  std::size_t failed = 0;
  float sum = 0.0F;
  for (auto _ : state) {
    for (const Vec3& p : starts) {
      // probe_points lie one unit above the terrain, so this puts the feet on the ground; the
      // centre is then 3 units above them.
      const Vec3 feet{p[0], p[1] - 1.0F, p[2]};
      const Vec3 centre{feet[0], feet[1] + 3.0F, feet[2]};
      // The motion and the contact are made anew for each body, so whatever a step writes to them
      // does not carry over to the next body or pass.
      Vec3 d{0.2F, 0, 0.3F};
      pc::GroundContact s{.rest_y = feet[1], .body_y = feet[1]};
      auto swept = pc::sweep_move(w, 0.5F, 0, centre, d);
      if (!swept) {
        ++failed;
        // The ground step needs the sweep's outcome and hit, so it is skipped when the sweep
        // fails.
        continue;
      }
      const Vec3 at{centre[0], centre[1] - 1.0F, centre[2]};
      auto ground =
          pc::collide_walls(w, 0.5F, 4.0F, s, at, d, swept->outcome, swept->hit, -50.0F);
      if (ground) {
        sum += d[1] + s.rest_y;
      } else {
        ++failed;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  // Failures are counted in the loop and reported once after it, so a single failed step in any
  // pass marks the whole benchmark as failed.
  if (failed != 0) state.SkipWithError("body step failed");
  state.counters["moves"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(starts.size()),
      benchmark::Counter::kIsRate);
}

// Benchmarks run in the order of registration by default, which puts each sweep's result directly
// above its reference.
BENCHMARK(BM_PlayerWallSweep);
BENCHMARK(BM_PlayerWallSweep_HostFloat);
BENCHMARK(BM_FloorProbe);
BENCHMARK(BM_FloorProbe_HostFloat);
BENCHMARK(BM_FloorBelow);
BENCHMARK(BM_LongEffectSweep);
BENCHMARK(BM_LongEffectSweep_HostFloat);
BENCHMARK(BM_MoveBody);

}  // namespace
