// Seeded generators of structures in round numbers of a display system:
// continuous beams, portals, gable frames, trusses, Gerber beams and
// three-hinged arches, frames on a sliding base and frames braced by truss
// members, each drawn in metres and kN or in feet and kip, and
// the methods that take each family.  The worked-solution tests that read
// whole pages back sweep them.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"
#include "units.hpp"

namespace seeded {

namespace ms = model::structure;

// ---------------------------------------------------------------------------
// Structures in round numbers of the display system

// Lengths and loads of one unit system: `length(k)` is k metres or k feet,
// `force(k)` k kN or k kip, `intensity(k)` k kN/m or k kip/ft, all in the
// internal units the model holds.
struct Scale {
    bool us = false;
    double length(double k) const { return us ? k * units::M_PER_FT : k; }
    double force(double k) const { return us ? k * units::KN_PER_KIP : k; }
    double intensity(double k) const { return us ? k * units::KNPM_PER_KIPPFT : k; }
};

struct Generated {
    std::string name;
    ms::StructuralModel model;
};

using Rng = std::mt19937;

inline int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
inline bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }
template <class T>
inline const T& one_of(Rng& rng, const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(v.size()) - 1))];
}

inline ms::Member section_member(int id, int i, int j, bool symbolic, bool rel_j = false) {
    if (symbolic) return ms::Member(id, i, j, "auto", false, rel_j);
    return ms::Member(id, i, j, "auto", false, rel_j, 200e6, 0.01, 1e-4);
}

// A continuous beam of one to three spans, pinned or fixed at its ends,
// sometimes with an overhang; each span carries a uniform, a point or a
// triangular load (or two of them).
inline Generated beam(Rng& rng, const Scale& s) {
    const int spans = pick(rng, 1, 3);
    const bool symbolic = chance(rng, 0.25);
    const bool overhang = chance(rng, 0.25);
    const std::vector<int> metres{4, 5, 6, 7, 8};
    const std::vector<int> feet{12, 15, 16, 20, 24, 25};
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    std::vector<int> lengths;
    double x = 0.0;
    for (int k = 0; k < spans; ++k) {
        lengths.push_back(s.us ? one_of(rng, feet) : one_of(rng, metres));
        x += s.length(lengths.back());
        nodes.emplace_back(k + 2, x, 0.0);
    }
    if (overhang) {
        lengths.push_back(s.us ? pick(rng, 4, 8) : pick(rng, 1, 3));
        x += s.length(lengths.back());
        nodes.emplace_back(spans + 2, x, 0.0);
    }
    std::vector<ms::Member> members;
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        members.push_back(section_member(static_cast<int>(k) + 1, static_cast<int>(k) + 1,
                                         static_cast<int>(k) + 2, symbolic));
    }
    std::vector<ms::Support> supports;
    const bool fixed_left = chance(rng, 0.4);
    const bool fixed_right = !overhang && chance(rng, 0.3);
    supports.emplace_back(1, fixed_left ? "fixed" : "pin");
    for (int k = 1; k <= spans; ++k) {
        supports.emplace_back(k + 1, k == spans && fixed_right ? "fixed" : "roller");
    }
    if (spans == 1 && !fixed_left && !fixed_right && !overhang) supports.back() = ms::Support(2, "fixed");
    std::vector<ms::MemberLoad> loads;
    int id = 1;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const double L = s.length(lengths[k]);
        const int kinds = pick(rng, 1, 3);
        if (kinds & 1) {
            const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0, 1.2, 1.5, 2.0})
                                  : one_of(rng, std::vector<double>{5, 8, 10, 12, 15, 20});
            if (chance(rng, 0.3)) {
                loads.emplace_back(id++, members[k].id(), "linear", 0.0, L, 0.0, -1.0, 0.0, 0.0,
                                   s.intensity(2.0 * w));
            } else {
                loads.emplace_back(id++, members[k].id(), "linear", 0.0, L, 0.0, -1.0, 0.0,
                                   s.intensity(w), s.intensity(w));
            }
        }
        if ((kinds & 2) != 0 && lengths[k] >= 2) {  // a point load between the span's ends
            const double p = s.us ? one_of(rng, std::vector<double>{5, 8, 10, 12, 20})
                                  : one_of(rng, std::vector<double>{10, 15, 20, 25, 40});
            loads.emplace_back(id++, members[k].id(), "point", s.length(pick(rng, 1, lengths[k] - 1)),
                               std::nullopt, 0.0, -1.0, s.force(p));
        }
    }
    std::string name = core::num::integer(spans) + "-span beam" + (overhang ? " with an overhang" : "") +
                       (symbolic ? " without a section" : "");
    return {name, ms::StructuralModel(nodes, members, supports, {}, loads)};
}

// A portal of one or two bays on fixed or pinned bases, its columns of equal
// or unequal height (the bases at different levels), a sideways load at the
// top left and a uniform load on a beam.
inline Generated portal(Rng& rng, const Scale& s) {
    const int bays = pick(rng, 1, 2);
    const bool symbolic = chance(rng, 0.25);
    const bool pinned = chance(rng, 0.3);
    const bool hinge = !pinned && chance(rng, 0.3);
    const int h = s.us ? one_of(rng, std::vector<int>{12, 15, 16}) : pick(rng, 3, 5);
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    double x = 0.0;
    std::vector<double> xs{0.0};
    for (int b = 0; b < bays; ++b) {
        x += s.length(s.us ? one_of(rng, std::vector<int>{15, 20, 24}) : pick(rng, 4, 7));
        xs.push_back(x);
    }
    const double top = s.length(h);
    for (int c = 0; c <= bays; ++c) {
        const double base = c == bays && chance(rng, 0.5) ? s.length(s.us ? 4 : 1) : 0.0;
        nodes.emplace_back(c + 1, xs[static_cast<std::size_t>(c)], base);
        supports.emplace_back(c + 1, pinned ? "pin" : "fixed");
    }
    for (int c = 0; c <= bays; ++c) nodes.emplace_back(bays + 2 + c, xs[static_cast<std::size_t>(c)], top);
    int id = 1;
    for (int c = 0; c <= bays; ++c) members.push_back(section_member(id++, c + 1, bays + 2 + c, symbolic));
    // A hinge at the far end of the first beam, on fixed bases only.
    for (int b = 0; b < bays; ++b) {
        members.push_back(section_member(id++, bays + 2 + b, bays + 3 + b, symbolic, hinge && b == 0));
    }
    const double w = s.us ? one_of(rng, std::vector<double>{1.0, 1.5, 2.0}) : one_of(rng, std::vector<double>{10, 12, 15});
    const int loaded = id - 1 - pick(rng, 0, bays - 1);
    const double L = xs[static_cast<std::size_t>(loaded - (bays + 1))] - xs[static_cast<std::size_t>(loaded - (bays + 2))];
    const double p = s.us ? one_of(rng, std::vector<double>{2, 5, 10}) : one_of(rng, std::vector<double>{10, 20});
    std::string name = core::num::integer(bays) + "-bay portal on " + (pinned ? "pins" : "fixed bases") +
                       (hinge ? " with a hinge" : "") + (symbolic ? " without a section" : "");
    return {name, ms::StructuralModel(nodes, members, supports, {ms::NodalLoad(1, bays + 2, s.force(p), 0.0)},
                                      {ms::MemberLoad(1, loaded, "linear", 0.0, L, 0.0, -1.0, 0.0,
                                                      s.intensity(w), s.intensity(w))})};
}

// A gable frame: two columns, of equal or unequal height, and two sloping
// rafters meeting at a crown, on fixed or pinned feet; on fixed feet the
// crown is sometimes a hinge (the rafter ends there are free to turn, so
// their moments are zero), and sometimes a cantilever runs on from the
// right knee with a load at its tip.  A sideways load at the left knee and
// a uniform load down on each rafter.
inline Generated gable(Rng& rng, const Scale& s) {
    const bool symbolic = chance(rng, 0.2);
    const bool pinned = chance(rng, 0.25);
    const bool hinge = !pinned && chance(rng, 0.5);
    const bool overhang = chance(rng, 0.35);
    const int span = s.us ? one_of(rng, std::vector<int>{20, 24, 30}) : one_of(rng, std::vector<int>{6, 8, 10});
    const int left = s.us ? one_of(rng, std::vector<int>{12, 15, 16}) : pick(rng, 3, 5);
    const int right = chance(rng, 0.5) ? left : left + (s.us ? 4 : 1);
    const int rise = s.us ? one_of(rng, std::vector<int>{4, 5, 6}) : pick(rng, 1, 2);
    const double crown = std::max(left, right) + rise;
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, s.length(left)),
                                ms::Node(3, s.length(span / 2.0), s.length(crown)),
                                ms::Node(4, s.length(span), s.length(right)), ms::Node(5, s.length(span), 0.0)};
    std::vector<ms::Member> members{section_member(1, 1, 2, symbolic), section_member(2, 2, 3, symbolic, hinge),
                                    section_member(3, 3, 4, symbolic), section_member(4, 5, 4, symbolic)};
    std::vector<ms::NodalLoad> joint_loads{
        ms::NodalLoad(1, 2, s.force(s.us ? one_of(rng, std::vector<double>{2, 5}) : one_of(rng, std::vector<double>{5, 10})), 0.0)};
    if (overhang) {
        nodes.emplace_back(6, s.length(span + (s.us ? 5 : 2)), s.length(right));
        members.push_back(section_member(5, 4, 6, symbolic));
        joint_loads.emplace_back(2, 6, 0.0, -s.force(s.us ? 2 : 10));
    }
    const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0}) : one_of(rng, std::vector<double>{5, 8});
    std::vector<ms::MemberLoad> loads;
    for (const int m : {2, 3}) {
        const auto& a = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(m - 1)].i() - 1)];
        const auto& b = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(m - 1)].j() - 1)];
        const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
        loads.emplace_back(m, m, "linear", 0.0, L, 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
    }
    std::string name = std::string("gable frame on ") + (pinned ? "pins" : "fixed feet") +
                       (hinge ? " with a crown hinge" : "") + (overhang ? " and an overhang" : "") +
                       (left != right ? ", columns unequal" : "") + (symbolic ? " without a section" : "");
    return {name, ms::StructuralModel(nodes, members,
                                      {ms::Support(1, pinned ? "pin" : "fixed"), ms::Support(5, pinned ? "pin" : "fixed")},
                                      joint_loads, loads)};
}

// A Pratt or Warren truss of four or six panels on a pin and a roller, a
// load at every inner bottom joint; sometimes a second diagonal in the first
// panel makes it indeterminate.
inline Generated truss(Rng& rng, const Scale& s) {
    const int panels = one_of(rng, std::vector<int>{4, 6});
    const bool warren = chance(rng, 0.4);
    const bool redundant = !warren && chance(rng, 0.3);
    const double w = s.length(s.us ? one_of(rng, std::vector<int>{8, 10, 12}) : pick(rng, 2, 4));
    const double h = s.length(s.us ? one_of(rng, std::vector<int>{6, 8, 10}) : pick(rng, 2, 4));
    const double p = s.force(s.us ? one_of(rng, std::vector<double>{5, 10}) : one_of(rng, std::vector<double>{10, 20, 30}));
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::NodalLoad> loads;
    const auto bottom = [](int k) { return k + 1; };
    const auto top = [panels](int k) { return panels + 2 + k; };
    int id = 1;
    const auto bar = [&](int i, int j) {
        members.emplace_back(id++, i, j, "truss", false, false, 200e6, 0.002, std::nullopt);
    };
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(bottom(k), k * w, 0.0);
    if (warren) {
        for (int k = 0; k < panels; ++k) nodes.emplace_back(top(k), (k + 0.5) * w, h);
        for (int k = 0; k < panels; ++k) bar(bottom(k), bottom(k + 1));
        for (int k = 0; k + 1 < panels; ++k) bar(top(k), top(k + 1));
        for (int k = 0; k < panels; ++k) {
            bar(bottom(k), top(k));
            bar(top(k), bottom(k + 1));
        }
    } else {
        for (int k = 1; k < panels; ++k) nodes.emplace_back(top(k), k * w, h);
        for (int k = 0; k < panels; ++k) bar(bottom(k), bottom(k + 1));
        for (int k = 1; k + 1 < panels; ++k) bar(top(k), top(k + 1));
        bar(bottom(0), top(1));
        bar(top(panels - 1), bottom(panels));
        for (int k = 1; k < panels; ++k) bar(bottom(k), top(k));
        for (int k = 1; k + 1 < panels; ++k) {
            if (k < panels / 2) bar(top(k), bottom(k + 1));
            else bar(bottom(k), top(k + 1));
        }
        if (redundant) bar(bottom(2), top(1));
    }
    for (int k = 1; k < panels; ++k) loads.emplace_back(k, bottom(k), 0.0, -p);
    std::string name = std::string(warren ? "Warren" : "Pratt") + " truss of " + core::num::integer(panels) +
                       " panels" + (redundant ? " with a redundant diagonal" : "");
    return {name, ms::StructuralModel(nodes, members, {ms::Support(bottom(0), "pin"), ms::Support(bottom(panels), "roller")},
                                      loads)};
}

// A Gerber beam: a fixed end and a hinge, then a roller and an overhang
// (the hinge carried by the part beyond it), or a pin and two rollers with
// the hinge in the second span; uniform loads on some members and a point
// load at the free end or in a span.
inline Generated gerber(Rng& rng, const Scale& s) {
    const bool symbolic = chance(rng, 0.25);
    const bool cantilevered = chance(rng, 0.5);
    const auto len = [&](int si_lo, int si_hi) {
        return s.us ? one_of(rng, std::vector<int>{si_lo * 3, si_lo * 3 + 2, si_hi * 3}) : pick(rng, si_lo, si_hi);
    };
    std::vector<int> lengths;
    std::vector<std::string> kinds;  // the support at each joint, "" for none
    if (cantilevered) {
        lengths = {len(2, 5), len(4, 7), len(1, 3)};
        kinds = {"fixed", "", "roller", ""};
    } else {
        lengths = {len(4, 7), len(1, 3), len(3, 6)};
        kinds = {"pin", "roller", "", "roller"};
    }
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    double x = 0.0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        x += s.length(lengths[k]);
        nodes.emplace_back(static_cast<int>(k) + 2, x, 0.0);
    }
    const int hinge = cantilevered ? 2 : 3;  // the joint where a member end is released
    std::vector<ms::Member> members;
    for (int k = 1; k <= 3; ++k) members.push_back(section_member(k, k, k + 1, symbolic, k + 1 == hinge));
    std::vector<ms::Support> supports;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!kinds[k].empty()) supports.emplace_back(static_cast<int>(k) + 1, kinds[k]);
    }
    std::vector<ms::MemberLoad> loads;
    std::vector<ms::NodalLoad> joint_loads;
    int id = 1;
    const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0, 1.5}) : one_of(rng, std::vector<double>{6, 10, 12});
    for (int k = 1; k <= 3; ++k) {
        if (k == 1 || chance(rng, 0.6)) {
            const double L = s.length(lengths[static_cast<std::size_t>(k - 1)]);
            loads.emplace_back(id++, k, "linear", 0.0, L, 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
        }
    }
    const double p = s.us ? one_of(rng, std::vector<double>{5, 8, 10}) : one_of(rng, std::vector<double>{20, 30});
    if (cantilevered) {
        joint_loads.emplace_back(1, 4, 0.0, -s.force(p));
    } else if (lengths[2] >= 2) {
        loads.emplace_back(id++, 3, "point", s.length(pick(rng, 1, lengths[2] - 1)), std::nullopt, 0.0, -1.0, s.force(p));
    }
    std::string name = std::string("Gerber beam ") + (cantilevered ? "on a fixed end and a roller" : "on a pin and two rollers") +
                       (symbolic ? " without a section" : "");
    return {name, ms::StructuralModel(nodes, members, supports, joint_loads, loads)};
}

// A Gerber beam: either a fixed end, an internal hinge and a roller, or a
// pin, a roller, a hinge in the second span and a roller; sometimes an
// overhang with a load at its tip; a uniform or a point load on each
// member.  The hinge is a released member end.
inline Generated gerber_spans(Rng& rng, const Scale& s) {
    const bool fixed = chance(rng, 0.5);
    const bool overhang = chance(rng, 0.4);
    std::vector<int> spans;  // the members' lengths, in display units
    const auto span = [&](int lo_si, int hi_si, int lo_us, int hi_us) {
        spans.push_back(s.us ? pick(rng, lo_us, hi_us) : pick(rng, lo_si, hi_si));
    };
    std::vector<std::string> kinds;  // the support at the start of each member's far end
    if (fixed) {
        span(2, 5, 8, 16);  // to the hinge
        span(4, 8, 12, 25);  // to the roller
    } else {
        span(4, 7, 12, 24);  // to the first roller
        span(1, 3, 4, 10);  // to the hinge
        span(4, 7, 12, 24);  // to the last roller
    }
    if (overhang) span(1, 3, 4, 8);
    const std::size_t hinge_member = fixed ? 0 : 1;  // released at its far end
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    double x = 0.0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        x += s.length(spans[k]);
        nodes.emplace_back(static_cast<int>(k) + 2, x, 0.0);
    }
    std::vector<ms::Member> members;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        members.push_back(ms::Member(static_cast<int>(k) + 1, static_cast<int>(k) + 1, static_cast<int>(k) + 2,
                                     "auto", false, k == hinge_member, 200e6, 0.01, 1e-4));
    }
    std::vector<ms::Support> supports{ms::Support(1, fixed ? "fixed" : "pin")};
    if (fixed) {
        supports.emplace_back(3, "roller");
    } else {
        supports.emplace_back(2, "roller");
        supports.emplace_back(4, "roller");
    }
    std::vector<ms::MemberLoad> loads;
    std::vector<ms::NodalLoad> joint_loads;
    int id = 1;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const double L = s.length(spans[k]);
        if (overhang && k + 1 == spans.size()) {
            joint_loads.emplace_back(1, static_cast<int>(nodes.size()), 0.0,
                                     -s.force(s.us ? one_of(rng, std::vector<double>{2, 5, 6}) : one_of(rng, std::vector<double>{10, 20, 30})));
            continue;
        }
        if (spans[k] >= 2 && chance(rng, 0.4)) {
            const double p = s.us ? one_of(rng, std::vector<double>{4, 5, 8, 10}) : one_of(rng, std::vector<double>{15, 20, 25});
            loads.emplace_back(id++, members[k].id(), "point", s.length(pick(rng, 1, spans[k] - 1)), std::nullopt, 0.0,
                               -1.0, s.force(p));
        } else {
            const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0, 1.2, 2.0}) : one_of(rng, std::vector<double>{6, 10, 12});
            loads.emplace_back(id++, members[k].id(), "linear", 0.0, L, 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
        }
    }
    std::string name = std::string("Gerber beam ") + (fixed ? "from a fixed end" : "of two spans") +
                       (overhang ? " with an overhang" : "");
    return {name, ms::StructuralModel(nodes, members, supports, joint_loads, loads)};
}

// A three-hinged arch: two pinned feet, of equal or unequal level, and a
// crown hinge (a released member end), sometimes with a knee on the left
// leg; a load at the crown, down and sometimes sideways, and a uniform load
// on a leg.
inline Generated arch(Rng& rng, const Scale& s) {
    const int span = s.us ? one_of(rng, std::vector<int>{24, 30, 32}) : one_of(rng, std::vector<int>{8, 10, 12});
    const int crown_x = s.us ? pick(rng, 10, span - 10) : pick(rng, 3, span - 3);
    const int rise = s.us ? one_of(rng, std::vector<int>{10, 12, 15}) : pick(rng, 3, 5);
    const int right_y = chance(rng, 0.5) ? 0 : (s.us ? 3 : 1);
    const bool knee = chance(rng, 0.4);
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, s.length(crown_x), s.length(rise)),
                                ms::Node(3, s.length(span), s.length(right_y))};
    std::vector<ms::Member> members;
    const auto mem = [](int id, int i, int j, bool rel_j) {
        return ms::Member(id, i, j, "auto", false, rel_j, 200e6, 0.01, 1e-4);
    };
    if (knee) {
        nodes.emplace_back(4, 0.0, s.length(rise - (s.us ? 4 : 1)));
        members = {mem(1, 1, 4, false), mem(2, 4, 2, true), mem(3, 2, 3, false)};
    } else {
        members = {mem(1, 1, 2, true), mem(2, 2, 3, false)};
    }
    const double p = s.force(s.us ? one_of(rng, std::vector<double>{4, 5, 10}) : one_of(rng, std::vector<double>{10, 20, 25}));
    const double h = chance(rng, 0.5) ? s.force(s.us ? 2 : 8) : 0.0;
    const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0}) : one_of(rng, std::vector<double>{4, 6});
    const ms::Member& leg = members.back();
    const auto& a = nodes[static_cast<std::size_t>(leg.i() - 1)];
    const auto& b = nodes[static_cast<std::size_t>(leg.j() - 1)];
    const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
    std::string name = std::string("three-hinged arch") + (knee ? " with a knee" : "") +
                       (right_y != 0 ? ", feet at two levels" : "") + (h != 0.0 ? ", pushed sideways" : "");
    return {name, ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(3, "pin")},
                                      {ms::NodalLoad(1, 2, h, -p)},
                                      {ms::MemberLoad(1, leg.id(), "linear", 0.0, L, 0.0, -1.0, 0.0, s.intensity(w),
                                                      s.intensity(w))})};
}

// A beam whose EI changes along it: one or two spans on a pin and rollers,
// each span of two members, the second of twice (or half) the first's second
// moment of area, with a uniform load on a member and a point load at a
// joint inside a span; sometimes a fixed left end.
inline Generated stepped_beam(Rng& rng, const Scale& s) {
    const int spans = pick(rng, 1, 2);
    const bool fixed = chance(rng, 0.3);
    std::vector<ms::Node> nodes{ms::Node(1, 0, 0)};
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports{ms::Support(1, fixed ? "fixed" : "pin")};
    std::vector<ms::MemberLoad> loads;
    std::vector<ms::NodalLoad> joint_loads;
    double x = 0.0;
    int id = 1;
    for (int k = 0; k < spans; ++k) {
        for (int half = 0; half < 2; ++half) {
            const int L = s.us ? one_of(rng, std::vector<int>{8, 10, 12}) : pick(rng, 2, 4);
            x += s.length(L);
            nodes.emplace_back(id + 1, x, 0.0);
            const double I = half == 0 ? 1e-4 : one_of(rng, std::vector<double>{2e-4, 0.5e-4});
            members.emplace_back(id, id, id + 1, "auto", false, false, 200e6, 0.01, I);
            if (chance(rng, 0.6)) {
                const double w = s.us ? one_of(rng, std::vector<double>{0.5, 1.0, 1.5}) : one_of(rng, std::vector<double>{5, 10, 12});
                loads.emplace_back(id, id, "linear", 0.0, s.length(L), 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
            }
            ++id;
        }
        supports.emplace_back(id, "roller");
        const double p = s.us ? one_of(rng, std::vector<double>{5, 8, 10}) : one_of(rng, std::vector<double>{10, 20, 25});
        joint_loads.emplace_back(k + 1, id - 1, 0.0, -s.force(p));
    }
    std::string name = core::num::integer(spans) + "-span beam of stepped EI" + (fixed ? " from a fixed end" : "");
    return {name, ms::StructuralModel(nodes, members, supports, joint_loads, loads)};
}

// A frame of two or three bays and one or two storeys whose bases are fixed
// or pinned but for one, an inner or the last, on a roller on an incline
// (its reaction at 45°, 60°, 120° or 135°) or on a level roller: that base
// slides.  A sideways load at the top left and a uniform load on a beam.
inline Generated inclined_roller_frame(Rng& rng, const Scale& s) {
    const int bays = pick(rng, 2, 3);
    const int storeys = pick(rng, 1, 2);
    const bool symbolic = chance(rng, 0.25);
    const bool pinned = chance(rng, 0.3);
    const int roller = pick(rng, 2, bays + 1);  // the sliding base's column, counted from 1
    const double angle = one_of(rng, std::vector<double>{45.0, 60.0, 90.0, 120.0, 135.0});
    const int h = s.us ? one_of(rng, std::vector<int>{12, 13, 15}) : pick(rng, 3, 4);
    std::vector<double> xs{0.0};
    for (int b = 0; b < bays; ++b) xs.push_back(xs.back() + s.length(s.us ? one_of(rng, std::vector<int>{15, 20}) : pick(rng, 4, 6)));
    const int cols = bays + 1;
    const auto node_id = [&](int level, int c) { return level * cols + c + 1; };
    std::vector<ms::Node> nodes;
    for (int level = 0; level <= storeys; ++level) {
        for (int c = 0; c < cols; ++c) nodes.emplace_back(node_id(level, c), xs[static_cast<std::size_t>(c)], s.length(h * level));
    }
    std::vector<ms::Support> supports;
    for (int c = 0; c < cols; ++c) {
        if (c + 1 == roller) supports.emplace_back(node_id(0, c), "roller", angle);
        else supports.emplace_back(node_id(0, c), pinned ? "pin" : "fixed");
    }
    std::vector<ms::Member> members;
    int id = 1;
    for (int level = 0; level < storeys; ++level) {
        for (int c = 0; c < cols; ++c) members.push_back(section_member(id++, node_id(level, c), node_id(level + 1, c), symbolic));
    }
    const int first_beam = id;
    for (int level = 1; level <= storeys; ++level) {
        for (int c = 0; c + 1 < cols; ++c) members.push_back(section_member(id++, node_id(level, c), node_id(level, c + 1), symbolic));
    }
    const int loaded = first_beam + pick(rng, 0, bays - 1);
    const auto& a = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(loaded - 1)].i() - 1)];
    const auto& b = nodes[static_cast<std::size_t>(members[static_cast<std::size_t>(loaded - 1)].j() - 1)];
    const double w = s.us ? one_of(rng, std::vector<double>{1.0, 2.0}) : one_of(rng, std::vector<double>{10, 15});
    const double p = s.us ? one_of(rng, std::vector<double>{5, 10}) : one_of(rng, std::vector<double>{10, 20});
    std::string name = core::num::integer(bays) + "-bay " + core::num::integer(storeys) + "-storey frame on " +
                       (pinned ? "pins" : "fixed bases") + ", base " + core::num::integer(roller) + " on a roller at " +
                       core::num::integer(static_cast<int>(angle)) + "\u00b0" + (symbolic ? " without a section" : "");
    return {name, ms::StructuralModel(nodes, members, supports, {ms::NodalLoad(1, node_id(storeys, 0), s.force(p), 0.0)},
                                      {ms::MemberLoad(1, loaded, "linear", 0.0, b.x() - a.x(), 0.0, -1.0, 0.0,
                                                      s.intensity(w), s.intensity(w))})};
}

// A frame with a truss member in it (E and A, no I): a bracket beam from a
// wall (pinned or fixed there) propped at its tip, or at a point along it,
// by a strut from a pin lower down the wall; a load at the tip and a
// uniform load on the beam.  The beam has E, A and I.
inline Generated strut_bracket(Rng& rng, const Scale& s) {
    const bool fixed = chance(rng, 0.4);
    const bool inner = chance(rng, 0.4);  // the strut props a point short of the tip
    const int L = s.us ? one_of(rng, std::vector<int>{12, 16}) : pick(rng, 3, 5);
    const int drop = s.us ? one_of(rng, std::vector<int>{9, 12}) : pick(rng, 2, 3);
    const int prop = inner ? L - (s.us ? 4 : 1) : L;
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, s.length(drop)),
                                ms::Node(3, s.length(prop), s.length(drop))};
    std::vector<ms::Member> members{ms::Member(1, 1, 3, "truss", false, false, 200e6, 0.002, std::nullopt),
                                    ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, 1e-4)};
    int tip = 3;
    if (inner) {
        nodes.emplace_back(4, s.length(L), s.length(drop));
        members.emplace_back(3, 3, 4, "auto", false, false, 200e6, 0.01, 1e-4);
        tip = 4;
    }
    const double p = s.us ? one_of(rng, std::vector<double>{5, 10}) : one_of(rng, std::vector<double>{10, 20});
    const double w = s.us ? one_of(rng, std::vector<double>{1.0, 2.0}) : one_of(rng, std::vector<double>{5, 10});
    std::string name = std::string("bracket ") + (fixed ? "fixed" : "pinned") + " at the wall, propped by a strut" +
                       (inner ? " short of its tip" : " at its tip");
    return {name, ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(2, fixed ? "fixed" : "pin")},
                                      {ms::NodalLoad(1, tip, 0.0, -s.force(p))},
                                      {ms::MemberLoad(1, 2, "linear", 0.0, s.length(prop), 0.0, -1.0, 0.0,
                                                      s.intensity(w), s.intensity(w))})};
}

// A frame braced by truss members (pinned at both ends, axial force only):
// a bracket propped by a strut (strut_bracket), a portal on pinned bases
// with a diagonal brace from a base to the far knee, or a knee-braced
// portal whose short braces run from each column, a little below its top,
// to the beam.  A sideways load at the top left and a uniform load down on
// the beam.  Now and then without E, A and I on any member, so that the
// values are written over EI and EA.
inline Generated strut_frame(Rng& rng, const Scale& s) {
    const int kind = pick(rng, 0, 2);
    const bool symbolic = chance(rng, 0.3);
    if (kind == 0) {
        Generated g = strut_bracket(rng, s);
        if (!symbolic) return g;
        return {g.name + " without a section", test_support::without_properties(g.model)};
    }
    const auto strut = [&](int id, int i, int j) {
        if (symbolic) return ms::Member(id, i, j, "truss", false, false);
        return ms::Member(id, i, j, "truss", false, false, 200e6, 0.002, std::nullopt);
    };
    const int h = s.us ? one_of(rng, std::vector<int>{12, 15, 16}) : pick(rng, 3, 5);
    const int span = s.us ? one_of(rng, std::vector<int>{16, 20, 24}) : pick(rng, 4, 6);
    const double p = s.force(s.us ? one_of(rng, std::vector<double>{2, 5, 10}) : one_of(rng, std::vector<double>{10, 20}));
    const double w = s.us ? one_of(rng, std::vector<double>{1.0, 1.5}) : one_of(rng, std::vector<double>{10, 15});
    std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, s.length(span), 0.0),
                                ms::Node(3, 0.0, s.length(h)), ms::Node(4, s.length(span), s.length(h))};
    std::vector<ms::Member> members;
    std::vector<ms::MemberLoad> loads;
    std::string name;
    if (kind == 1) {
        // A, B pinned; columns AC, BD, beam CD, brace AD.
        const bool fixed = chance(rng, 0.3);
        members = {section_member(1, 1, 3, symbolic), section_member(2, 2, 4, symbolic),
                   section_member(3, 3, 4, symbolic), strut(4, 1, 4)};
        loads.emplace_back(1, 3, "linear", 0.0, s.length(span), 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
        name = std::string("portal on ") + (fixed ? "fixed bases" : "pins") + " with a diagonal brace";
        return {name + (symbolic ? " without a section" : ""),
                ms::StructuralModel(nodes, members,
                                    {ms::Support(1, fixed ? "fixed" : "pin"), ms::Support(2, fixed ? "fixed" : "pin")},
                                    {ms::NodalLoad(1, 3, p, 0.0)}, loads)};
    }
    // Knee braces: E on AC and F on BD a knee below the top, G and H on the
    // beam a knee in from each end; braces EG and FH.
    const bool fixed = chance(rng, 0.5);
    const int knee = s.us ? 4 : 1;
    nodes.emplace_back(5, 0.0, s.length(h - knee));
    nodes.emplace_back(6, s.length(span), s.length(h - knee));
    nodes.emplace_back(7, s.length(knee), s.length(h));
    nodes.emplace_back(8, s.length(span - knee), s.length(h));
    members = {section_member(1, 1, 5, symbolic), section_member(2, 5, 3, symbolic),
               section_member(3, 2, 6, symbolic), section_member(4, 6, 4, symbolic),
               section_member(5, 3, 7, symbolic), section_member(6, 7, 8, symbolic),
               section_member(7, 8, 4, symbolic), strut(8, 5, 7), strut(9, 6, 8)};
    loads.emplace_back(1, 6, "linear", 0.0, s.length(span - 2 * knee), 0.0, -1.0, 0.0, s.intensity(w), s.intensity(w));
    name = std::string("knee-braced portal on ") + (fixed ? "fixed bases" : "pins");
    return {name + (symbolic ? " without a section" : ""),
            ms::StructuralModel(nodes, members,
                                {ms::Support(1, fixed ? "fixed" : "pin"), ms::Support(2, fixed ? "fixed" : "pin")},
                                {ms::NodalLoad(1, 3, p, 0.0)}, loads)};
}

// The structure with sections but no material: no member keeps its E, and
// each member that bends takes A and an I of 1, 2 or 1.5 × 10⁻⁴ m⁴ in turn
// along the members, so that neighbours differ and the working carries each
// member's rigidity as a multiple of EI (that of the least I).
inline Generated with_I_alone(Generated g) {
    const std::vector<double> ratios{1.0, 2.0, 1.5};
    std::vector<ms::Member> members;
    std::size_t k = 0;
    for (const auto& m : g.model.members()) {
        const bool bends = !m.axial_only();
        const double I = 1e-4 * ratios[k % ratios.size()];
        if (bends) ++k;
        members.push_back(m.with([&](ms::Member::Fields& f) {
            f.E.reset();
            f.A = bends ? 0.01 : 0.002;
            if (bends) f.I = I;
        }));
    }
    ms::ModelChanges changes;
    changes.members = std::move(members);
    std::string name = g.name;
    if (const std::size_t at = name.find(" without a section"); at != std::string::npos) name.erase(at);
    return {name + " with I alone", *g.model.replace(changes)};
}

// The structure with an area of 1,000 m² on every member that has one:
// near rigid axially, its members shorten by N·L/EA, some 10⁻⁹ m, a
// millionth of the sway beside them, and still hold their axial forces.
inline Generated near_rigid(const Generated& g) {
    std::vector<ms::Member> members;
    for (const ms::Member& m : g.model.members()) {
        members.push_back(m.A() ? m.with([](ms::Member::Fields& f) { f.A = 1000.0; }) : m);
    }
    return {g.name + " of near-rigid area",
            ms::StructuralModel(g.model.nodes(), members, g.model.supports(), g.model.nodal_loads(), g.model.member_loads())};
}
inline Generated near_rigid_portal(Rng& rng, const Scale& s) { return near_rigid(portal(rng, s)); }
inline Generated near_rigid_gable(Rng& rng, const Scale& s) { return near_rigid(gable(rng, s)); }
inline Generated near_rigid_storeys(Rng& rng, const Scale& s) { return near_rigid(inclined_roller_frame(rng, s)); }
inline Generated near_rigid_strut_frame(Rng& rng, const Scale& s) { return near_rigid(strut_frame(rng, s)); }

inline const std::vector<std::string> BEAM_METHODS{"classical_equilibrium", "three_moment", "force_method",
                                            "flexibility_matrix", "castigliano", "slope_deflection",
                                            "moment_distribution", "kani", "direct_stiffness"};
// The frame methods take the portals, gable frames, frames on a sliding
// base and the frames braced by truss members (strut_frame) alike.
inline const std::vector<std::string> FRAME_METHODS{"classical_equilibrium", "force_method", "flexibility_matrix",
                                             "slope_deflection", "moment_distribution", "kani",
                                             "direct_stiffness", "portal_method", "cantilever_method"};
inline const std::vector<std::string> TRUSS_METHODS{"method_of_joints", "method_of_sections", "tension_coefficients",
                                             "equilibrium_matrix", "force_method", "direct_stiffness"};
inline const std::vector<std::string> BEAM_DEFLECTIONS{"double_integration", "moment_area", "conjugate_beam",
                                                "unit_load", "castigliano_deflection", "from_displacement_method"};
// The deflection methods of a beam with a hinge between supports (the
// elastic curve carries the hinge's slope jump as an unknown).
inline const std::vector<std::string> GERBER_SPAN_DEFLECTIONS{"double_integration", "unit_load", "castigliano_deflection",
                                                       "conjugate_beam", "from_displacement_method"};
inline const std::vector<std::string> FRAME_DEFLECTIONS{"unit_load", "castigliano_deflection", "from_displacement_method"};

}  // namespace seeded
