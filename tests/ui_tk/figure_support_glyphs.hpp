// What a support's symbol reads as on a recorded figure, and what it must
// read as: the reactions a support keeps once those its scene record names
// "released" are taken away, worked out here from the support kinds alone.
// The primary-structure tests and the figure corpus both use it.
#pragma once

#include "figure_recording.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace figure_test {

// The symbol drawn at joint J (px) at scale s, as a reader tells them
// apart: "fixed" (a thick wall through the joint), "slide" (that wall on
// wheels), "roller" (a white triangle with its apex on the joint, on
// wheels), "pin" (the triangle alone), "cable" (a stub from the joint with
// no triangle or wall) or "none".
inline std::string support_glyph_at(const std::vector<Op>& ops, Pt J, double s) {
    const auto near = [&](Pt p, double r) { return std::hypot(p.x - J.x, p.y - J.y) <= r; };
    bool wall = false, triangle = false;
    int wheels = 0;
    for (const Op& op : ops) {
        if (op.kind == "line" && op.pts.size() == 2 && op.width == std::trunc(3.0 * s)) {
            const Pt mid{(op.pts[0].x + op.pts[1].x) / 2.0, (op.pts[0].y + op.pts[1].y) / 2.0};
            const double len = std::hypot(op.pts[1].x - op.pts[0].x, op.pts[1].y - op.pts[0].y);
            if (near(mid, 0.5) && std::fabs(len - 26.0 * s) <= 0.5) wall = true;
        } else if (op.kind == "polygon" && op.fill && *op.fill == Rgb{255, 255, 255} && op.pts.size() == 3 &&
                   op.alpha == 1.0 && near(op.pts[0], 0.5)) {
            triangle = true;
        } else if (op.kind == "ellipse" && !op.fill && std::fabs(op.box.x1 - op.box.x0 - 6.4 * s) <= 0.01) {
            const Pt c{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
            if (near(c, 24.0 * s)) ++wheels;
        }
    }
    if (wall) return wheels >= 2 ? "slide" : "fixed";
    if (triangle) return wheels >= 2 ? "roller" : "pin";
    return "none";
}

// The symbol a support of `kind` must be drawn as once `released` is taken
// from it: by the translations and the moment it keeps.
inline std::string kept_glyph(const std::string& kind, const std::set<std::string>& released) {
    if (kind != "fixed" && kind != "pin") return released.count("Rn") != 0 ? "none" : kind == "link" ? "roller" : kind;
    const bool x = released.count("Rx") == 0, y = released.count("Ry") == 0;
    const bool m = kind == "fixed" && released.count("Mz") == 0;
    if (!x && !y) return "none";
    if (x && y) return m ? "fixed" : "pin";
    return m ? "slide" : "roller";
}

}  // namespace figure_test
