// The console's rotation matrix of three angles from their sines and cosines,
// shared by the skeletal poses and the world object animations.
#pragma once

#include "../collision/exact.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core::animation::detail {

using collision::detail::Exact;

// Sines and cosines of the three angles.
struct AngleTrig {
  float cx, sx, cy, sy, cz, sz;
};

// The 3 x 3 orientation; every product and sum one console step in the
// console's grouping. The caller checks `x.failed`.
inline Mat3 rotation_entries(Exact& x, const AngleTrig& a, bool order) {
  const auto [cx, sx, cy, sy, cz, sz] = a;
  if (order) {
    return {x.mul(cy, cz),
            x.add(x.mul(-x.mul(sx, sy), cz), x.mul(cx, -sz)),
            x.add(x.mul(x.mul(cx, -sy), cz), x.mul(-sx, -sz)),
            x.mul(-cy, -sz),
            x.add(x.mul(x.mul(sx, sy), -sz), x.mul(cx, cz)),
            x.add(x.mul(x.mul(cx, -sy), sz), x.mul(-sx, cz)),
            sy,
            x.mul(sx, cy),
            x.mul(cx, cy)};
  }
  return {x.mul(cz, cy),
          x.mul(-sz, cy),
          -sy,
          x.add(x.mul(sz, cx), x.mul(x.mul(-cz, -sy), -sx)),
          x.add(x.mul(cz, cx), x.mul(x.mul(sz, -sy), -sx)),
          x.mul(cy, -sx),
          x.add(x.mul(-sz, -sx), x.mul(x.mul(-cz, -sy), cx)),
          x.add(x.mul(-cz, -sx), x.mul(x.mul(sz, -sy), cx)),
          x.mul(cy, cx)};
}

// The orientation rows of `m` set from `r`, column 3 of those rows 0.
inline void set_orientation(Mat4& m, const Mat3& r) {
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m[row * 4 + c] = r[row * 3 + c];
    m[row * 4 + 3] = 0.0F;
  }
}

}  // namespace zef::core::animation::detail
