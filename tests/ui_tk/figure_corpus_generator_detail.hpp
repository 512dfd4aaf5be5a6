// What the corpus generator's families share: a seeded random source, a
// model builder that finds joints by place, the members' section, and
// loads on a member at random.
#pragma once

#include "figure_corpus_generator.hpp"

#include "core/numtext.hpp"
#include "support/rng.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace figure_test::corpus {

namespace ms = model::structure;

using test_support::Rng;

inline ms::Member bar(int id, int i, int j, std::string role = "auto", bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, std::move(role), rel_i, rel_j, 200e6, 0.01, 80e-6);
}

inline std::string num(double v) { return core::num::general(v, 4); }

// A family's `count` structures, the k-th made by make(r, seed, k) from one
// random source, started from the seed by the family's own `mul` and `add`.
template <class Make>
inline std::vector<GeneratedStructure> family(std::uint64_t seed, std::uint64_t mul, std::uint64_t add, int count, Make make) {
    std::vector<GeneratedStructure> out;
    Rng r(seed * mul + add);
    for (int k = 0; k < count; ++k) out.push_back(make(r, seed, k));
    return out;
}

// A model being built: joints found by place, members, supports, loads.
struct Builder {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::NodalLoad> nodal;
    std::vector<ms::MemberLoad> member_loads;

    int node(double x, double y) {
        for (const ms::Node& n : nodes)
            if (std::fabs(n.x() - x) < 1e-9 && std::fabs(n.y() - y) < 1e-9) return n.id();
        nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, y);
        return nodes.back().id();
    }
    int member(int i, int j, std::string role = "auto", bool rel_i = false, bool rel_j = false) {
        // A template may give one bar twice: it is one member.
        for (const ms::Member& m : members)
            if ((m.i() == i && m.j() == j) || (m.i() == j && m.j() == i)) return m.id();
        members.push_back(bar(static_cast<int>(members.size()) + 1, i, j, std::move(role), rel_i, rel_j));
        return members.back().id();
    }
    double length(int member_id) const {
        const ms::Member& m = members[static_cast<std::size_t>(member_id - 1)];
        const ms::Node &a = nodes[static_cast<std::size_t>(m.i() - 1)], &b = nodes[static_cast<std::size_t>(m.j() - 1)];
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    void load(int node_id, double fx, double fy, double mz = 0.0) {
        nodal.emplace_back(static_cast<int>(nodal.size()) + 1, node_id, fx, fy, mz);
    }
    void udl(int m, double w) { span_load(m, 0.0, length(m), w, w); }
    void span_load(int m, double a, double b, double w1, double w2) {
        member_loads.emplace_back(static_cast<int>(member_loads.size()) + 1, m, "linear", a, b, 0.0, -1.0, 0.0, w1, w2);
    }
    void point(int m, double a, double p, double dx = 0.0, double dy = -1.0) {
        member_loads.emplace_back(static_cast<int>(member_loads.size()) + 1, m, "point", a, std::nullopt, dx, dy, p);
    }
    void couple(int m, double a, double c) {
        member_loads.emplace_back(static_cast<int>(member_loads.size()) + 1, m, "moment", a, std::nullopt, 0.0, -1.0, c);
    }
    ms::StructuralModel model() const { return ms::StructuralModel(nodes, members, supports, nodal, member_loads); }
};

// Loads on a member at random: uniform, triangular (rising either way),
// trapezoidal, over part of the span; a point, upright or inclined; a
// couple either way.
inline void member_loads(Rng& r, Builder& b, int m, double scale = 1.0) {
    const double L = b.length(m);
    if (r.chance(0.45)) {
        b.udl(m, scale * r.stepped(5.0, 25.0, 1.0));
    } else if (r.chance(0.5)) {
        const double w = scale * r.stepped(5.0, 30.0, 1.0);
        if (r.chance(0.5)) b.span_load(m, 0.0, L, 0.0, w);
        else b.span_load(m, 0.0, L, w, 0.0);
    } else if (r.chance(0.5)) {
        const double w1 = scale * r.stepped(4.0, 15.0, 1.0), w2 = scale * r.stepped(16.0, 30.0, 1.0);
        if (r.chance(0.5)) b.span_load(m, 0.0, L, w1, w2);
        else b.span_load(m, 0.0, L, w2, w1);
    } else if (r.chance(0.5)) {
        // Over part of the span.
        const double a = L * r.stepped(0.0, 0.4, 0.1), e = L * r.stepped(0.6, 1.0, 0.1);
        b.span_load(m, a, e, scale * r.stepped(5.0, 20.0, 1.0), scale * r.stepped(5.0, 20.0, 1.0));
    }
    if (r.chance(0.4)) {
        const double a = L * r.stepped(0.2, 0.8, 0.05), p = scale * r.stepped(5.0, 60.0, 5.0);
        if (r.chance(0.3)) {
            // Inclined, leaning either way.
            const double th = r.pick(std::vector<double>{30.0, 45.0, 60.0, 120.0, 135.0}) * std::numbers::pi / 180.0;
            b.point(m, a, p, std::cos(th), -std::sin(th));
        } else {
            b.point(m, a, p);
        }
    }
    if (r.chance(0.2)) b.couple(m, L * r.stepped(0.25, 0.75, 0.05), r.chance(0.5) ? 20.0 : -15.0);
}

}  // namespace figure_test::corpus
