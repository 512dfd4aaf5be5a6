// The corpus generator's braced frames and knee frames.
#include "figure_corpus_generator.hpp"
#include "figure_corpus_generator_detail.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace figure_test {

namespace {

namespace ms = model::structure;
using namespace corpus;

// A braced frame (generated_braced_frames says what it holds).
GeneratedStructure braced_frame(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const bool single = k % 4 == 0;
    const int bays = single ? 1 : r.integer(1, 3), storeys = single ? 1 : r.integer(1, 3);
    std::vector<double> xs{0.0}, ys{0.0};
    for (int q = 0; q < bays; ++q) xs.push_back(xs.back() + r.stepped(4.0, 8.0, 0.5));
    for (int q = 0; q < storeys; ++q) ys.push_back(ys.back() + r.stepped(3.0, 5.0, 0.5));
    std::vector<std::vector<int>> at(xs.size());
    for (std::size_t c = 0; c < xs.size(); ++c)
        for (double y : ys) at[c].push_back(b.node(xs[c], y));
    for (std::size_t c = 0; c < xs.size(); ++c)
        for (std::size_t f = 0; f + 1 < ys.size(); ++f) b.member(at[c][f], at[c][f + 1]);
    std::vector<int> beams;
    for (std::size_t f = 1; f < ys.size(); ++f)
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) beams.push_back(b.member(at[c][f], at[c + 1][f]));
    // The braces: rigid, pin-ended or axial-only bars, by frame.
    const int style = r.integer(0, 2);
    const char* styles[] = {"rigid", "pin-ended", "bar"};
    const auto brace = [&](int i, int j) {
        if (style == 0) return b.member(i, j);
        if (style == 1) return b.member(i, j, "auto", true, true);
        return b.member(i, j, "truss");
    };
    // Each panel X-braced, braced by one diagonal either way, or open; at
    // least one panel braced.
    int braced = 0;
    for (std::size_t f = 0; f + 1 < ys.size(); ++f)
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
            const int how = single ? 0 : r.integer(0, 3);
            const bool last = f + 2 == ys.size() && c + 2 == xs.size();
            if (how == 3 && !(last && braced == 0)) continue;
            ++braced;
            if (how == 0 || how == 3) {
                brace(at[c][f], at[c + 1][f + 1]);
                brace(at[c + 1][f], at[c][f + 1]);
            } else if (how == 1) {
                brace(at[c][f], at[c + 1][f + 1]);
            } else {
                brace(at[c + 1][f], at[c][f + 1]);
            }
        }
    const bool fixed = single ? k % 8 == 0 : r.chance(0.5);
    for (std::size_t c = 0; c < xs.size(); ++c) b.supports.emplace_back(at[c][0], fixed ? "fixed" : "pin");
    // The predefined frame's load first: a sideways load at a top joint;
    // then sideways loads at the floors, loads on beams, couples.
    const std::size_t top = ys.size() - 1;
    b.load(at[0][top], r.stepped(10.0, 30.0, 5.0), 0.0);
    for (std::size_t f = 1; f < top; ++f)
        if (r.chance(0.5)) b.load(at[r.chance(0.5) ? 0 : xs.size() - 1][f], r.stepped(5.0, 25.0, 5.0), 0.0);
    for (int m : beams) {
        if (!r.chance(single ? 0.4 : 0.45)) continue;
        const double L = b.length(m);
        if (r.chance(0.5)) b.udl(m, r.stepped(5.0, 20.0, 1.0));
        else if (r.chance(0.5)) b.span_load(m, L * r.stepped(0.0, 0.3, 0.1), L * r.stepped(0.6, 1.0, 0.1), 10.0, 10.0);
        if (r.chance(0.5)) b.point(m, L * r.stepped(0.2, 0.8, 0.1), r.stepped(10.0, 40.0, 5.0));
        if (r.chance(0.2)) b.couple(m, L * r.stepped(0.25, 0.75, 0.25), r.chance(0.5) ? 15.0 : -20.0);
    }
    if (r.chance(0.3)) b.load(at[xs.size() - 1][top], 0.0, -r.stepped(10.0, 30.0, 5.0));
    if (r.chance(0.2)) b.load(at[xs.size() / 2][top], 0.0, 0.0, r.chance(0.5) ? 15.0 : -10.0);
    const bool us = k % 5 == 3;
    return {"generated braced frame " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(bays) + " x " + std::to_string(storeys) + ", " + styles[style] + " braces, " +
                (fixed ? "fixed" : "pinned") + " bases" + (us ? ", US" : "") + ")",
            b.model(), us};
}

// A frame whose knees meet at unequal angles, one kind after another: a
// gable of one bay, its ridge off the middle; a gable of two bays, each
// ridge off its bay's middle; a mono-pitch roof, its one rafter sloping
// from a low column to a high one (a middle column under it at every
// other frame); a two-storey frame whose first floor is a transfer beam
// carrying a column of the storey above at a point of its span, under a
// mono-pitch roof.  The bases stand at different heights (a stepped
// footing), fixed or pinned; gravity on the rafters and beams, wind
// square to a rafter, sideways loads at the eaves; some in US units.
GeneratedStructure knee_frame(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int kind = k % 4;
    const char* kinds[] = {"unsymmetric gable", "two-bay unsymmetric gable", "mono-pitch frame",
                           "transfer-beam frame"};
    // The bays' widths and the bases' heights (each column's foot).
    const int bays = kind == 1 || (kind == 2 && k % 8 == 6) ? 2 : 1;
    std::vector<double> xs{0.0}, feet;
    for (int q = 0; q < bays; ++q) xs.push_back(xs.back() + r.stepped(kind == 3 ? 6.0 : 5.0, kind == 3 ? 10.0 : 9.0, 0.5));
    for (std::size_t c = 0; c < xs.size(); ++c) feet.push_back(r.chance(0.6) ? r.stepped(0.0, 2.0, 0.5) : 0.0);
    const double eaves = r.stepped(3.5, 5.5, 0.5);
    // The column tops: a gable's eaves at one height, give or take a
    // step; a mono-pitch roof's rising from the first to the last.
    const double rise = r.stepped(1.0, 3.0, 0.5);
    std::vector<double> tops;
    for (std::size_t c = 0; c < xs.size(); ++c) {
        if (kind >= 2) tops.push_back(eaves + rise * xs[c] / xs.back());
        else tops.push_back(eaves + (r.chance(0.5) ? r.stepped(0.0, 1.5, 0.5) : 0.0));
    }
    std::vector<int> columns, rafters, beams;
    std::vector<int> top_joint;
    if (kind == 3) {
        // The transfer beam at the first floor over the outer columns; the
        // upper storey's columns at its ends and at a point of its span.
        const double floor = eaves - r.stepped(0.0, 1.0, 0.5);
        const double span = xs.back();
        const double at = span * r.pick(std::vector<double>{0.35, 0.4, 0.6, 0.65});
        const int a = b.node(0.0, feet.front()), e = b.node(span, feet.back());
        const int c0 = b.node(0.0, floor), cm = b.node(at, floor), c1 = b.node(span, floor);
        columns.push_back(b.member(a, c0));
        columns.push_back(b.member(e, c1));
        beams.push_back(b.member(c0, cm));
        beams.push_back(b.member(cm, c1));
        const double up = r.stepped(3.0, 4.0, 0.5);
        const auto roof = [&](double x) { return floor + up + rise * x / span; };
        const int u0 = b.node(0.0, roof(0.0)), um = b.node(at, roof(at)), u1 = b.node(span, roof(span));
        columns.push_back(b.member(c0, u0));
        columns.push_back(b.member(cm, um));
        columns.push_back(b.member(c1, u1));
        rafters.push_back(b.member(u0, um));
        rafters.push_back(b.member(um, u1));
        top_joint = {u0, um, u1};
        b.supports.emplace_back(a, r.chance(0.7) ? "fixed" : "pin");
        b.supports.emplace_back(e, "fixed");
    } else {
        for (std::size_t c = 0; c < xs.size(); ++c) {
            const int foot = b.node(xs[c], feet[c]), top = b.node(xs[c], tops[c]);
            columns.push_back(b.member(foot, top));
            top_joint.push_back(top);
            b.supports.emplace_back(foot, c == 0 || r.chance(0.6) ? "fixed" : "pin");
        }
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
            if (kind == 2) {
                rafters.push_back(b.member(top_joint[c], top_joint[c + 1]));
                continue;
            }
            // The ridge a quarter to two fifths of the bay from either end.
            const double f = r.pick(std::vector<double>{0.25, 0.3, 0.35, 0.4, 0.6, 0.65, 0.7, 0.75});
            const double x = xs[c] + f * (xs[c + 1] - xs[c]);
            const int ridge = b.node(x, std::max(tops[c], tops[c + 1]) + rise);
            rafters.push_back(b.member(top_joint[c], ridge));
            rafters.push_back(b.member(ridge, top_joint[c + 1]));
        }
    }
    // Gravity on the rafters and beams; wind square to one rafter; a
    // sideways load at the first eaves; a point load on a beam.
    for (int m : rafters)
        if (r.chance(0.7)) b.udl(m, r.stepped(5.0, 20.0, 1.0));
    for (int m : beams)
        if (r.chance(0.8)) b.udl(m, r.stepped(10.0, 25.0, 1.0));
    if (!rafters.empty() && r.chance(0.4)) {
        const int m = rafters.front();
        const ms::Member& mm = b.members[static_cast<std::size_t>(m - 1)];
        const ms::Node &ni = b.nodes[static_cast<std::size_t>(mm.i() - 1)], &nj = b.nodes[static_cast<std::size_t>(mm.j() - 1)];
        const double L = b.length(m), dx = (nj.x() - ni.x()) / L, dy = (nj.y() - ni.y()) / L;
        const double w = r.stepped(3.0, 8.0, 1.0);
        // Pressing on the rafter: square to it, toward its underside.
        b.member_loads.emplace_back(static_cast<int>(b.member_loads.size()) + 1, m, "linear", 0.0, L, dy, -dx, 0.0, w,
                                    w);
    }
    if (r.chance(0.7)) b.load(top_joint.front(), r.stepped(5.0, 25.0, 5.0) * (r.chance(0.8) ? 1.0 : -1.0), 0.0);
    if (!beams.empty() && r.chance(0.4)) b.point(beams.back(), 0.5 * b.length(beams.back()), r.stepped(10.0, 40.0, 5.0));
    const bool us = k % 5 == 2;
    std::string feet_text;
    for (double y : feet) feet_text += (feet_text.empty() ? "" : ", ") + num(y);
    return {"generated knee frame " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + kinds[kind] +
                ", bases at " + feet_text + (us ? ", US" : "") + ")",
            b.model(), us};
}

}  // namespace

std::vector<GeneratedStructure> generated_braced_frames(std::uint64_t seed, int count) {
    return family(seed, 0x9FB21C651E98DF25ULL, 88, count, braced_frame);
}

std::vector<GeneratedStructure> generated_knee_frames(std::uint64_t seed, int count) {
    return family(seed, 0xD1B54A32D192ED03ULL, 91, count, knee_frame);
}

}  // namespace figure_test
