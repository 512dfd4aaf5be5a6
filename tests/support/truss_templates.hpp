// A truss template of the drawing tools laid out as a model's joints and
// bars, for tests that build trusses of a named kind: y up, the joints of
// the template's members in the order they first appear (ends within
// 1e-6 m are one joint), each bar once (a template may list an end panel's
// outer diagonal as chord and as web), and its bearings the lowest joints
// at either end.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "draw/truss_templates.hpp"
#include "model/structure.hpp"

namespace test_support {

struct TemplateTruss {
    std::vector<model::structure::Node> nodes;
    std::vector<std::pair<int, int>> bars;  // joint ids, first end first
    int left = 0, right = 0;                // the bearings
    double lowest = 0.0;                    // the bearings' height
    bool roof = false;
};

inline TemplateTruss template_truss_bars(const std::string& kind, int panels, double span, double height) {
    const auto t = draw::truss::build_template(kind, span / 2.0, 0.0, panels, span, height);
    TemplateTruss out;
    out.roof = t.kind.is_roof;
    const auto id_of = [&out](double x, double y) {
        for (const model::structure::Node& n : out.nodes)
            if (std::hypot(n.x() - x, n.y() - y) < 1e-6) return n.id();
        out.nodes.emplace_back(static_cast<int>(out.nodes.size()) + 1, x, y);
        return out.nodes.back().id();
    };
    for (const auto& e : t.members) {
        const int i = id_of(e.x0, -e.y0), j = id_of(e.x1, -e.y1);
        bool known = false;
        for (const auto& [a, b] : out.bars) known = known || (a == i && b == j) || (a == j && b == i);
        if (!known) out.bars.emplace_back(i, j);
    }
    out.lowest = 1e300;
    for (const model::structure::Node& n : out.nodes) out.lowest = std::min(out.lowest, n.y());
    for (const model::structure::Node& n : out.nodes) {
        if (n.y() > out.lowest + 1e-9) continue;
        if (out.left == 0 || n.x() < out.nodes[static_cast<std::size_t>(out.left - 1)].x()) out.left = n.id();
        if (out.right == 0 || n.x() > out.nodes[static_cast<std::size_t>(out.right - 1)].x()) out.right = n.id();
    }
    return out;
}

}  // namespace test_support
