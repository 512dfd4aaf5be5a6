#include "figure_corpus_generator.hpp"
#include "figure_corpus_generator_detail.hpp"

#include "core/numtext.hpp"
#include "draw/truss_templates.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace figure_test {

namespace {

namespace ms = model::structure;
using namespace corpus;

// A beam; with `hinge_load`, of two spans or more with a hinge and a
// triangular load ending at it.
GeneratedStructure beam_made(Rng& r, std::uint64_t seed, int k, bool hinge_load) {
    Builder b;
    // Every fourth beam, from the third, has a couple at a support, of a
    // source of its own, so that the other structures of the seed stay as
    // they were.
    Rng own(seed * 0x9E3779B97F4A7C15ULL + 1000 + static_cast<std::uint64_t>(k));
    const bool support_couple = k % 4 == 2;
    const int drawn = r.integer(1, 6);
    const int spans = hinge_load ? std::max(drawn, 2) : drawn;
    // Every fourth beam overhangs at both ends.
    const bool both = k % 4 == 1;
    const double left = both || r.chance(0.3) ? r.stepped(1.0, 3.0, 0.5) : 0.0;
    const double right = both || r.chance(0.35) ? r.stepped(1.0, 3.0, 0.5) : 0.0;
    std::vector<double> xs{0.0};
    if (left > 0.0) xs.push_back(left);
    for (int s = 0; s < spans; ++s) xs.push_back(xs.back() + r.stepped(2.5, 8.0, 0.5));
    if (right > 0.0) xs.push_back(xs.back() + right);
    // A hinge inside an inner span of a continuous beam.
    std::optional<double> hinge;
    if (spans >= 2 && (r.chance(0.35) || hinge_load)) {
        const std::size_t first = left > 0.0 ? 1 : 0;
        const std::size_t s = first + static_cast<std::size_t>(r.integer(0, spans - 1));
        hinge = xs[s] + (xs[s + 1] - xs[s]) * r.stepped(0.3, 0.7, 0.1);
        xs.push_back(*hinge);
        std::sort(xs.begin(), xs.end());
    }
    std::vector<int> ids;
    for (double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m) {
        const bool at_hinge = hinge && std::fabs(xs[m + 1] - *hinge) < 1e-9;
        b.member(ids[m], ids[m + 1], "auto", false, at_hinge);
    }
    // Supports: the first pinned or fixed, the others rollers, the last
    // perhaps fixed.
    std::vector<int> supported;
    for (std::size_t n = 0; n < xs.size(); ++n) {
        if (xs[n] < left - 1e-9 || xs[n] > xs.back() - right + 1e-9) continue;
        if (hinge && std::fabs(xs[n] - *hinge) < 1e-9) continue;
        supported.push_back(static_cast<int>(n));
    }
    const bool fixed_left = r.chance(0.35);
    // A roller on an incline, its reaction leaning (every third beam).
    const bool inclined = k % 3 == 2 && supported.size() >= 2;
    const double angle = r.pick(std::vector<double>{60.0, 75.0, 105.0, 120.0});
    for (std::size_t q = 0; q < supported.size(); ++q) {
        const bool last = q + 1 == supported.size();
        const std::string kind = q == 0 ? (fixed_left ? "fixed" : "pin")
                                 : last && right == 0.0 && !inclined && r.chance(0.25) ? "fixed"
                                                                                        : "roller";
        b.supports.emplace_back(ids[static_cast<std::size_t>(supported[q])], kind,
                                inclined && last ? angle : 90.0);
    }
    // A few loads, as a problem gives them: on some members, at most six.
    for (const ms::Member& m : std::vector<ms::Member>(b.members))
        if (b.member_loads.size() < 6 && (r.chance(0.5) || m.id() == 1)) member_loads(r, b, m.id());
    if (right > 0.0 && r.chance(0.7)) b.load(ids.back(), 0.0, -r.stepped(5.0, 30.0, 5.0));
    if (left > 0.0 && r.chance(0.5)) b.load(ids.front(), 0.0, -r.stepped(5.0, 30.0, 5.0));
    if (r.chance(0.2)) b.load(ids[ids.size() / 2], 0.0, -r.stepped(5.0, 40.0, 5.0));
    if (r.chance(0.15)) b.load(ids.front(), r.stepped(5.0, 20.0, 5.0), 0.0);
    // A load right over a support, at the hinge, an inclined one at a
    // joint, a couple at a joint.
    if (r.chance(0.3)) {
        const int at = ids[static_cast<std::size_t>(supported[static_cast<std::size_t>(r.integer(0, static_cast<int>(supported.size()) - 1))])];
        b.load(at, 0.0, -r.stepped(5.0, 30.0, 5.0));
    }
    if (hinge && r.chance(0.5))
        for (std::size_t n = 0; n < xs.size(); ++n)
            if (std::fabs(xs[n] - *hinge) < 1e-9) b.load(ids[n], 0.0, -r.stepped(5.0, 30.0, 5.0));
    if (r.chance(0.2)) {
        const double p = r.stepped(10.0, 30.0, 5.0);
        b.load(ids[static_cast<std::size_t>(r.integer(1, static_cast<int>(ids.size()) - 1))], 0.6 * p, -0.8 * p);
    }
    if (r.chance(0.25))
        b.load(ids[static_cast<std::size_t>(r.integer(0, static_cast<int>(ids.size()) - 1))], 0.0, 0.0,
               r.chance(0.5) ? 25.0 : -10.0);
    // A triangular load over a member beside the hinge, rising to it or
    // falling from it, ending there.
    if (hinge && hinge_load)
        for (std::size_t n = 0; n < xs.size(); ++n) {
            if (std::fabs(xs[n] - *hinge) >= 1e-9) continue;
            const bool before = own.chance(0.5);
            const int m = before ? static_cast<int>(n) : static_cast<int>(n) + 1;
            const double w = own.stepped(5.0, 25.0, 1.0), L = b.length(m);
            if (before) own.chance(0.5) ? b.span_load(m, 0.0, L, 0.0, w) : b.span_load(m, 0.0, L, w, 0.0);
            else own.chance(0.5) ? b.span_load(m, 0.0, L, w, 0.0) : b.span_load(m, 0.0, L, 0.0, w);
        }
    // A couple at a support, turning either way.
    if (support_couple) {
        const int at = ids[static_cast<std::size_t>(supported[static_cast<std::size_t>(
            own.integer(0, static_cast<int>(supported.size()) - 1))])];
        b.load(at, 0.0, 0.0, (own.chance(0.5) ? 1.0 : -1.0) * own.stepped(10.0, 30.0, 5.0));
    }
    const bool us = k % 5 == 3 || r.chance(0.15);
    return {"generated beam " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(spans) + " spans" + (hinge ? ", a hinge" : "") +
                (left > 0.0 && right > 0.0 ? ", overhangs at both ends" : left + right > 0.0 ? ", overhang" : "") +
                (inclined ? ", roller at " + num(angle) : "") + (us ? ", US" : "") + ")",
            b.model(), us};
}

// Every sixth beam, from the fifth, has a hinge with a triangular load
// ending at it, drawn from a source of its own: the beam the seed's source
// would have made is made and set aside, so that the structures after it
// stay as they were.
GeneratedStructure beam(Rng& r, std::uint64_t seed, int k) {
    if (k % 6 != 4) return beam_made(r, seed, k, false);
    (void)beam_made(r, seed, k, false);
    Rng own(seed * 0xD6E8FEB86659FD93ULL + 4000 + static_cast<std::uint64_t>(k));
    return beam_made(own, seed, k, true);
}

GeneratedStructure frame(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int bays = r.integer(1, 4), storeys = r.integer(1, 4);
    std::vector<double> xs{0.0}, ys{0.0};
    for (int q = 0; q < bays; ++q) xs.push_back(xs.back() + r.stepped(3.0, 8.0, 0.5));
    for (int q = 0; q < storeys; ++q) ys.push_back(ys.back() + r.stepped(3.0, 5.0, 0.5));
    const bool gable = r.chance(0.3);
    const double rise = r.stepped(1.0, 3.0, 0.5);
    // The first base a little higher (a stepped footing).
    const double step = r.chance(0.15) ? 1.0 : 0.0;
    std::vector<std::vector<int>> at(xs.size());
    for (std::size_t c = 0; c < xs.size(); ++c)
        for (std::size_t f = 0; f < ys.size(); ++f) at[c].push_back(b.node(xs[c], c == 0 && f == 0 ? step : ys[f]));
    for (std::size_t c = 0; c < xs.size(); ++c)
        for (std::size_t f = 0; f + 1 < ys.size(); ++f) b.member(at[c][f], at[c][f + 1]);
    std::vector<int> beams, rafters;
    // A hinge in one beam, at its middle.
    const std::size_t hinge_floor = static_cast<std::size_t>(r.integer(1, storeys));
    const std::size_t hinge_bay = static_cast<std::size_t>(r.integer(0, bays - 1));
    const bool hinged = r.chance(0.3);
    for (std::size_t f = 1; f < ys.size(); ++f)
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
            if (gable && f + 1 == ys.size()) {
                const int ridge = b.node((xs[c] + xs[c + 1]) / 2.0, ys[f] + rise);
                rafters.push_back(b.member(at[c][f], ridge));
                rafters.push_back(b.member(ridge, at[c + 1][f]));
                continue;
            }
            if (hinged && f == hinge_floor && c == hinge_bay) {
                const int mid = b.node((xs[c] + xs[c + 1]) / 2.0, ys[f]);
                beams.push_back(b.member(at[c][f], mid, "auto", false, true));
                beams.push_back(b.member(mid, at[c + 1][f]));
                continue;
            }
            beams.push_back(b.member(at[c][f], at[c + 1][f]));
        }
    // Bases: fixed or pinned; the last perhaps a roller on an incline.
    const bool fixed = r.chance(0.6);
    const bool inclined = r.chance(0.3);
    const double angle = r.pick(std::vector<double>{60.0, 75.0, 105.0, 120.0, 135.0});
    for (std::size_t c = 0; c < xs.size(); ++c) {
        if (inclined && c + 1 == xs.size() && xs.size() > 1)
            b.supports.emplace_back(at[c][0], "roller", angle);
        else
            b.supports.emplace_back(at[c][0], fixed ? "fixed" : "pin");
    }
    // Sideways loads at the floors of the first column, loads on beams and
    // rafters, loads at joints.
    for (std::size_t f = 1; f < ys.size(); ++f)
        if (r.chance(0.6)) b.load(at[0][f], r.stepped(5.0, 25.0, 5.0) * (r.chance(0.85) ? 1.0 : -1.0), 0.0);
    for (int m : beams)
        if (b.member_loads.size() < 8 && r.chance(0.5)) member_loads(r, b, m);
    for (int m : rafters)
        if (b.member_loads.size() < 8 && r.chance(0.6)) member_loads(r, b, m);
    if (r.chance(0.25)) b.load(at[xs.size() / 2][ys.size() - 1], 0.0, -r.stepped(10.0, 40.0, 5.0));
    if (r.chance(0.2)) b.load(at[xs.size() - 1][ys.size() - 1], 0.0, 0.0, r.chance(0.5) ? 15.0 : -20.0);
    // An inclined load at a joint of the top floor; a load at the hinge.
    if (r.chance(0.2)) {
        const double p = r.stepped(10.0, 30.0, 5.0);
        b.load(at[0][ys.size() - 1], 0.8 * p, -0.6 * p);
    }
    if (hinged && r.chance(0.5)) {
        const std::size_t c = hinge_bay, f = hinge_floor;
        b.load(b.node((xs[c] + xs[c + 1]) / 2.0, ys[f]), 0.0, -r.stepped(10.0, 30.0, 5.0));
    }
    const bool us = k % 5 == 2 || r.chance(0.1);
    return {"generated frame " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + std::to_string(bays) +
                " x " + std::to_string(storeys) + (gable ? ", gable" : "") + (hinged ? ", a hinge" : "") +
                (inclined ? ", roller at " + num(angle) : "") + (step > 0.0 ? ", stepped base" : "") +
                (us ? ", US" : "") + ")",
            b.model(), us};
}

const std::vector<std::string>& truss_kinds() {
    static const std::vector<std::string> kinds{
        "Bridge:Pratt",     "Bridge:Howe",      "Bridge:Warren",       "Bridge:Parker", "Bridge:Camelback",
        "Bridge:K-Truss",   "Bridge:Baltimore", "Bridge:Bowstring",    "Bridge:Lenticular", "Bridge:Bailey",
        "Roof:King Post",   "Roof:Queen Post",  "Roof:Fink",           "Roof:Howe Roof", "Roof:Pratt Roof",
        "Roof:Fan",         "Roof:North Light", "Roof:Bowstring Roof", "Roof:Scissor",  "Roof:Saw-Tooth"};
    return kinds;
}

GeneratedStructure template_truss(Rng& r, std::uint64_t seed, int k) {
    const std::string& kind = truss_kinds()[static_cast<std::size_t>(k) % truss_kinds().size()];
    const int panels = 2 * r.integer(2, 6);
    const double span = r.stepped(8.0, 30.0, 1.0), height = r.stepped(2.0, 5.0, 0.5);
    const auto t = draw::truss::build_template(kind, span / 2.0, 0.0, panels, span, height);
    Builder b;
    for (const auto& e : t.members) b.member(b.node(e.x0, -e.y0), b.node(e.x1, -e.y1), "truss");
    // The bearings: the lowest joints at either end; where one joint alone
    // is lowest (the middle of a lenticular truss's sagging chord), the
    // lowest joints at the truss's two ends.  The joints above the
    // bearings' level are the upper chord's.
    int left = 0, right = 0;
    double ymin = 1e300, xmin = 1e300, xmax = -1e300;
    for (const ms::Node& n : b.nodes) ymin = std::min(ymin, n.y());
    for (const ms::Node& n : b.nodes) {
        if (n.y() > ymin + 1e-9) continue;
        if (n.x() < xmin) xmin = n.x(), left = n.id();
        if (n.x() > xmax) xmax = n.x(), right = n.id();
    }
    if (left == right) {
        for (const ms::Node& n : b.nodes) xmin = std::min(xmin, n.x()), xmax = std::max(xmax, n.x());
        double yl = 1e300, yr = 1e300;
        for (const ms::Node& n : b.nodes) {
            if (std::fabs(n.x() - xmin) < 1e-9 && n.y() < yl) yl = n.y(), left = n.id();
            if (std::fabs(n.x() - xmax) < 1e-9 && n.y() < yr) yr = n.y(), right = n.id();
        }
        ymin = std::min(yl, yr);
    }
    b.supports.emplace_back(left, "pin");
    b.supports.emplace_back(right, "roller", r.chance(0.15) ? 75.0 : 90.0);
    // Loads at random joints, mostly downward.
    const bool top = t.kind.is_roof || r.chance(0.4);
    for (const ms::Node& n : std::vector<ms::Node>(b.nodes)) {
        if (n.id() == left || n.id() == right) continue;
        const bool on_top = n.y() > ymin + 1e-9;
        if (on_top != top || !r.chance(0.6)) continue;
        b.load(n.id(), 0.0, -r.stepped(5.0, 40.0, 5.0));
    }
    if (r.chance(0.25)) {
        int highest = left;
        for (const ms::Node& n : b.nodes)
            if (n.y() > b.nodes[static_cast<std::size_t>(highest - 1)].y()) highest = n.id();
        b.load(highest, r.stepped(5.0, 20.0, 5.0), 0.0);
    }
    if (b.nodal.empty()) b.load(b.nodes[b.nodes.size() / 2].id(), 0.0, -20.0);
    // An inclined load at a joint (wind on a roof), a load right over a
    // bearing.
    if (r.chance(0.3)) {
        std::vector<int> free;
        for (const ms::Node& n : b.nodes)
            if (n.id() != left && n.id() != right &&
                std::none_of(b.nodal.begin(), b.nodal.end(), [&](const ms::NodalLoad& ld) { return ld.node() == n.id(); }))
                free.push_back(n.id());
        const double p = r.stepped(5.0, 20.0, 5.0);
        if (!free.empty()) b.load(r.pick(free), 0.6 * p, -0.8 * p);
    }
    if (r.chance(0.25)) b.load(r.chance(0.5) ? left : right, 0.0, -r.stepped(5.0, 20.0, 5.0));
    const bool us = k % 4 == 1 || r.chance(0.1);
    return {"generated truss " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + kind + ", " +
                std::to_string(panels) + " panels" + (us ? ", US" : "") + ")",
            b.model(), us};
}

// Hand-made trusses: a three-hinged truss arch, a K-truss bridge, a truss
// on three supports, a truss on a slope (its bearings at different
// heights).
GeneratedStructure shaped_truss(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    std::string what;
    // The sideways loads and the leaning roller come from a source of
    // their own (the arches and cables after them stay as they were).
    Rng own(seed * 0xBF58476D1CE4E5B9ULL + 2000 + static_cast<std::uint64_t>(k));
    // A sideways load at the highest joint of the top chord, either way.
    const auto sideways = [&] {
        int highest = b.nodes.front().id();
        for (const ms::Node& n : b.nodes)
            if (n.y() > b.nodes[static_cast<std::size_t>(highest - 1)].y() + 1e-9) highest = n.id();
        b.load(highest, (own.chance(0.75) ? 1.0 : -1.0) * own.stepped(5.0, 20.0, 5.0), 0.0);
    };
    switch (k % 4) {
        case 0: {
            // Two curved trusses of `half` panels on pins, meeting only at
            // the crown.
            const int half = r.integer(2, 5);
            const double span = r.stepped(12.0, 30.0, 2.0), rise = span * r.stepped(0.2, 0.4, 0.05);
            const double depth = r.stepped(1.0, 2.5, 0.5), panel = span / (2.0 * half);
            const auto lower = [&](double x) { return 4.0 * rise * x * (span - x) / (span * span); };
            std::vector<int> lo, up;
            for (int q = 0; q <= 2 * half; ++q) {
                if (q == half) continue;
                lo.push_back(b.node(q * panel, lower(q * panel)));
            }
            for (int q = 1; q < 2 * half; ++q) up.push_back(b.node(q * panel, lower(q * panel) + depth));
            // lo: 0..half-1 left, half.. right; up: 0..2half-2, the crown at half-1.
            const int crown = up[static_cast<std::size_t>(half - 1)];
            for (int q = 0; q + 1 < half; ++q) b.member(lo[q], lo[q + 1], "truss");
            for (int q = half; q + 1 < 2 * half; ++q) b.member(lo[q], lo[q + 1], "truss");
            for (std::size_t q = 0; q + 1 < up.size(); ++q) b.member(up[q], up[q + 1], "truss");
            b.member(lo[0], up[0], "truss");
            b.member(lo.back(), up.back(), "truss");
            for (int q = 1; q < half; ++q) {
                b.member(lo[q], up[q - 1], "truss");
                b.member(lo[q], up[q], "truss");
            }
            for (int q = half; q < 2 * half - 1; ++q) {
                b.member(lo[q], up[q], "truss");
                b.member(lo[q], up[q - 1], "truss");
            }
            (void)crown;
            b.supports.emplace_back(lo.front(), "pin");
            b.supports.emplace_back(lo.back(), "pin");
            for (std::size_t q = 0; q < up.size(); ++q)
                if (r.chance(0.4)) b.load(up[q], 0.0, -r.stepped(10.0, 50.0, 10.0));
            if (b.nodal.empty()) b.load(up[up.size() / 3], 0.0, -20.0);
            what = "three-hinged truss arch, " + std::to_string(2 * half) + " panels";
            break;
        }
        case 1: {
            const int panels = 2 * r.integer(2, 4);
            const auto t = draw::truss::build_template("Bridge:K-Truss", 0.0, 0.0, panels,
                                                       panels * r.stepped(2.0, 4.0, 0.5), r.stepped(3.0, 5.0, 0.5));
            for (const auto& e : t.members) b.member(b.node(e.x0, -e.y0), b.node(e.x1, -e.y1), "truss");
            int left = 0, right = 0;
            double xmin = 1e300, xmax = -1e300;
            for (const ms::Node& n : b.nodes) {
                if (std::fabs(n.y()) > 1e-9) continue;
                if (n.x() < xmin) xmin = n.x(), left = n.id();
                if (n.x() > xmax) xmax = n.x(), right = n.id();
            }
            b.supports.emplace_back(left, "pin");
            b.supports.emplace_back(right, "roller");
            for (const ms::Node& n : std::vector<ms::Node>(b.nodes))
                if (std::fabs(n.y()) < 1e-9 && n.id() != left && n.id() != right) b.load(n.id(), 0.0, -30.0);
            if (k % 8 == 5) sideways();
            what = "K-truss, " + std::to_string(panels) + " panels" + (k % 8 == 5 ? ", a sideways load" : "");
            break;
        }
        default: {
            // A Pratt truss over two spans, on a pin and two rollers.
            const int panels = 2 * r.integer(3, 5);
            const double span = panels * r.stepped(2.0, 3.0, 0.5);
            const auto t = draw::truss::build_template("Bridge:Pratt", 0.0, 0.0, panels, span, r.stepped(2.0, 4.0, 0.5));
            for (const auto& e : t.members) b.member(b.node(e.x0, -e.y0), b.node(e.x1, -e.y1), "truss");
            std::vector<std::pair<double, int>> bottom;
            for (const ms::Node& n : b.nodes)
                if (std::fabs(n.y()) < 1e-9) bottom.push_back({n.x(), n.id()});
            std::sort(bottom.begin(), bottom.end());
            b.supports.emplace_back(bottom.front().second, "pin");
            b.supports.emplace_back(bottom[bottom.size() / 2].second, "roller");
            b.supports.emplace_back(bottom.back().second, "roller");
            for (std::size_t q = 1; q + 1 < bottom.size(); ++q)
                if (q != bottom.size() / 2 && r.chance(0.7)) b.load(bottom[q].second, 0.0, -r.stepped(10.0, 30.0, 5.0));
            if (b.nodal.empty()) b.load(bottom[1].second, 0.0, -20.0);
            sideways();
            what = "truss on three supports, " + std::to_string(panels) + " panels, a sideways load";
            break;
        }
        case 3: {
            // A Pratt or Howe truss whose chords climb at 1 in 4 to 1 in 8,
            // on a pin at the low end and a roller at the high one.
            const int panels = 2 * r.integer(2, 4);
            const double span = panels * r.stepped(2.0, 3.0, 0.5), slope = 1.0 / r.stepped(4.0, 8.0, 1.0);
            const std::string kind = r.chance(0.5) ? "Bridge:Pratt" : "Bridge:Howe";
            const auto t = draw::truss::build_template(kind, 0.0, 0.0, panels, span, r.stepped(2.0, 3.5, 0.5));
            for (const auto& e : t.members)
                b.member(b.node(e.x0, -e.y0 + slope * e.x0), b.node(e.x1, -e.y1 + slope * e.x1), "truss");
            int low = 0, high = 0;
            double xmin = 1e300, xmax = -1e300;
            for (const ms::Node& n : b.nodes) {
                if (std::fabs(n.y() - slope * n.x()) > 1e-9) continue;
                if (n.x() < xmin) xmin = n.x(), low = n.id();
                if (n.x() > xmax) xmax = n.x(), high = n.id();
            }
            // Every other one on a roller leaning off the upright (square to
            // the chord, or steeper).
            const bool leaning = k % 8 == 3;
            const double angle =
                leaning ? own.pick(std::vector<double>{90.0 - std::atan(slope) * 180.0 / std::numbers::pi, 60.0, 75.0, 105.0})
                        : 90.0;
            b.supports.emplace_back(low, "pin");
            b.supports.emplace_back(high, "roller", angle);
            for (const ms::Node& n : std::vector<ms::Node>(b.nodes))
                if (std::fabs(n.y() - slope * n.x()) > 1e-9 && r.chance(0.6)) b.load(n.id(), 0.0, -r.stepped(5.0, 25.0, 5.0));
            if (b.nodal.empty()) b.load(b.nodes[b.nodes.size() / 2].id(), 0.0, -20.0);
            what = kind.substr(7) + " truss on a slope, " + std::to_string(panels) + " panels" +
                   (leaning ? ", roller at " + num(angle) : "");
            break;
        }
    }
    // Every third solved in US units, from the second.
    const bool us = k % 3 == 1;
    return {"generated truss " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + what +
                (us ? ", US" : "") + ")",
            b.model(), us};
}

// A parabolic arch of 6 to 12 straight members on pins or fixed ends,
// its springings level or one higher: three-hinged (a hinge at the
// crown), two-hinged or fixed; a uniform load on some members, loads at
// some joints, perhaps a sideways one.
GeneratedStructure arch(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int segments = 2 * r.integer(3, 6);
    const double span = r.stepped(12.0, 30.0, 2.0), rise = span * r.stepped(0.2, 0.4, 0.05);
    const double step = r.chance(0.3) ? r.stepped(1.0, 3.0, 0.5) : 0.0;
    const int kind = k % 3;  // three-hinged, two-hinged, fixed
    std::vector<int> chain;
    for (int q = 0; q <= segments; ++q) {
        const double x = span * q / segments;
        chain.push_back(b.node(x, 4.0 * rise * x * (span - x) / (span * span) + step * x / span));
        if (q > 0)
            b.member(chain[static_cast<std::size_t>(q - 1)], chain.back(), "auto", false,
                     kind == 0 && q == segments / 2);
    }
    const std::string support = kind == 2 ? "fixed" : "pin";
    b.supports.emplace_back(chain.front(), support);
    b.supports.emplace_back(chain.back(), support);
    for (const ms::Member& m : std::vector<ms::Member>(b.members))
        if (b.member_loads.size() < 4 && r.chance(0.35)) b.udl(m.id(), r.stepped(5.0, 20.0, 1.0));
    for (std::size_t q = 1; q + 1 < chain.size(); ++q)
        if (r.chance(0.3)) b.load(chain[q], 0.0, -r.stepped(10.0, 50.0, 5.0));
    if (b.nodal.empty() && b.member_loads.empty()) b.load(chain[chain.size() / 3], 0.0, -30.0);
    if (r.chance(0.3)) b.load(chain[chain.size() / 4], r.stepped(5.0, 20.0, 5.0), 0.0);
    const bool us = k % 4 == 3;
    static const char* const kinds[] = {"three-hinged", "two-hinged", "fixed"};
    return {"generated arch " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + kinds[kind] + ", " +
                std::to_string(segments) + " members" + (step > 0.0 ? ", B higher" : "") + (us ? ", US" : "") + ")",
            b.model(), us};
}

// A cable hung between two pins through 4 to 12 joints, its chord level
// or sloping either way, in turn: a parabolic cable under a uniform load
// per horizontal metre, its sag given at the middle joint (at mid-span for
// an even number of segments); a cable carrying point
// loads at some of its inner joints on a sloping chord, its sag given at
// a loaded joint off the middle; a parabolic cable under a uniform load
// and point loads together, its sag given at a joint off the middle; a
// catenary (its weight per metre of cable).
GeneratedStructure cable(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    // The turns' own choices come from a source of their own.
    Rng own(seed * 0x94D049BB133111EBULL + 3000 + static_cast<std::uint64_t>(k));
    const int turn = k % 4;
    const int segments = r.integer(4, 12);
    const double span = r.stepped(12.0, 60.0, 2.0);
    double rise = r.chance(0.4) ? 0.0 : (r.chance(0.5) ? 1.0 : -1.0) * r.stepped(0.5, 0.15 * span, 0.5);
    if (turn == 1 && rise == 0.0) rise = (own.chance(0.5) ? 1.0 : -1.0) * own.stepped(0.5, 0.15 * span, 0.5);
    const double sag = std::max(1.0, r.stepped(0.05, 0.15, 0.01) * span);
    const bool uniform = turn != 1, points = turn == 1 || turn == 2;
    const std::string kind = turn == 3 ? "catenary" : "parabolic";
    // The joint the sag is given at: the middle one, or one a quarter to
    // a third of the way from either end.
    int at = segments / 2;
    if (turn == 1 || turn == 2) {
        const int off = std::max(1, segments / own.integer(3, 4));
        at = own.chance(0.5) ? off : segments - off;
        if (2 * at == segments) at = std::max(1, at - 1);
    }
    const double sag_x = span * at / segments;
    // The joints on the parabola through both supports and the sag point.
    const double c = sag / (sag_x * (span - sag_x));
    std::vector<int> chain;
    for (int q = 0; q <= segments; ++q) {
        const double x = span * q / segments;
        chain.push_back(b.node(x, rise * x / span - c * x * (span - x)));
        if (q > 0) b.member(chain[static_cast<std::size_t>(q - 1)], chain.back());
    }
    b.supports.emplace_back(chain.front(), "pin");
    b.supports.emplace_back(chain.back(), "pin");
    const double w = uniform ? r.stepped(2.0, 30.0, 1.0) : 0.0;
    if (points) {
        for (std::size_t q = 1; q + 1 < chain.size(); ++q)
            if (static_cast<int>(q) != at && own.chance(0.5)) b.load(chain[q], 0.0, -own.stepped(5.0, 40.0, 1.0));
        // The sag point loaded (a cable with point loads only), or not.
        if (turn == 1 || own.chance(0.5))
            b.load(chain[static_cast<std::size_t>(at)], 0.0, -own.stepped(5.0, 40.0, 1.0));
        if (b.nodal.empty()) b.load(chain[chain.size() / 2], 0.0, -20.0);
    }
    const bool us = k % 4 == 3 || r.chance(0.15);
    ms::StructuralModel m(b.nodes, b.members, b.supports, b.nodal, {}, std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                          ms::CableSpec(kind, chain, sag, sag_x, w));
    const std::string loads = !points ? "uniform load" : uniform ? "uniform and point loads" : "point loads";
    return {"generated cable " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(segments) + " segments, " + (kind == "catenary" ? "catenary, " : "") + loads +
                (2 * at == segments ? "" : ", sag at joint " + std::to_string(at)) +
                (rise == 0.0 ? ", level" : rise > 0.0 ? ", B higher" : ", B lower") + (us ? ", US" : "") + ")",
            std::move(m), us};
}

// A place on a member `off` m from `a`, kept 0.1 m inside its ends.
double along(double a, double off, double L) { return std::clamp(a + off, 0.1, L - 0.1); }

// How far from a force a couple stands by it: at its place, or a little
// either way.
double near_offset(Rng& r) {
    return r.pick(std::vector<double>{0.0, 0.25, -0.25, 0.5, -0.5, 0.75, -0.75, 1.0, -1.0, 1.5, -1.5});
}

double couple_value(Rng& r) { return (r.chance(0.5) ? 1.0 : -1.0) * r.stepped(10.0, 30.0, 5.0); }

// A point load on member `m`, upright or leaning, and a couple by it.
void force_and_couple(Rng& r, Builder& b, int m) {
    const double L = b.length(m), a = L * r.stepped(0.2, 0.8, 0.05), p = r.stepped(10.0, 40.0, 5.0);
    if (r.chance(0.3)) {
        const double th = r.pick(std::vector<double>{45.0, 60.0, 120.0, 135.0}) * std::numbers::pi / 180.0;
        b.point(m, a, p, std::cos(th), -std::sin(th));
    } else {
        b.point(m, a, p);
    }
    b.couple(m, along(a, near_offset(r), L), couple_value(r));
}

GeneratedStructure beam_with_couples(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int spans = r.integer(1, 3);
    const double right = r.chance(0.4) ? r.stepped(1.5, 3.0, 0.5) : 0.0;
    std::vector<double> xs{0.0};
    for (int q = 0; q < spans; ++q) xs.push_back(xs.back() + r.stepped(3.0, 7.0, 0.5));
    if (right > 0.0) xs.push_back(xs.back() + right);
    std::vector<int> ids;
    for (double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m) b.member(ids[m], ids[m + 1]);
    const bool fixed = r.chance(0.25);
    for (int q = 0; q <= spans; ++q)
        b.supports.emplace_back(ids[static_cast<std::size_t>(q)], q == 0 ? (fixed ? "fixed" : "pin") : "roller");
    const int members = static_cast<int>(b.members.size());
    force_and_couple(r, b, r.integer(1, members));
    // By the middle of a distributed load.
    if (r.chance(0.5)) {
        const int m = r.integer(1, members);
        const double L = b.length(m);
        b.udl(m, r.stepped(5.0, 20.0, 1.0));
        b.couple(m, along(L / 2.0, near_offset(r), L), couple_value(r));
    }
    // At a loaded joint (the tip of the overhang, a support), or a little
    // along a member from it.
    if (r.chance(0.5)) {
        const std::size_t j = right > 0.0 && r.chance(0.5) ? ids.size() - 1 : static_cast<std::size_t>(r.integer(0, spans));
        b.load(ids[j], r.chance(0.25) ? r.stepped(5.0, 15.0, 5.0) : 0.0, -r.stepped(10.0, 30.0, 5.0));
        if (r.chance(0.5)) {
            b.load(ids[j], 0.0, 0.0, couple_value(r));
        } else {
            const int m = j == 0 ? 1 : static_cast<int>(j);  // the member ending there (or starting, at the first)
            const double L = b.length(m), off = r.stepped(0.3, 1.0, 0.1);
            b.couple(m, j == 0 ? off : L - off, couple_value(r));
        }
    }
    // Between two point loads a metre or two apart.
    if (r.chance(0.3)) {
        const int m = r.integer(1, members);
        const double L = b.length(m);
        if (L >= 3.0) {
            const double a = L * r.stepped(0.2, 0.5, 0.05), gap = r.stepped(1.0, 2.0, 0.5);
            b.point(m, a, r.stepped(10.0, 30.0, 5.0));
            b.point(m, std::min(a + gap, L - 0.2), r.stepped(10.0, 30.0, 5.0));
            b.couple(m, std::min(a + gap / 2.0, L - 0.2), couple_value(r));
        }
    }
    return {"beam with couples by forces " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(spans) + " spans" + (right > 0.0 ? ", overhang" : "") + ")",
            b.model(), false};
}

GeneratedStructure frame_with_couples(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int bays = r.integer(1, 2);
    std::vector<double> xs{0.0};
    for (int q = 0; q < bays; ++q) xs.push_back(xs.back() + r.stepped(4.0, 8.0, 0.5));
    const double h = r.stepped(3.0, 5.0, 0.5);
    std::vector<int> base, top;
    for (double x : xs) {
        base.push_back(b.node(x, 0.0));
        top.push_back(b.node(x, h));
    }
    std::vector<int> columns, beams;
    for (std::size_t c = 0; c < xs.size(); ++c) columns.push_back(b.member(base[c], top[c]));
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) beams.push_back(b.member(top[c], top[c + 1]));
    const bool fixed = r.chance(0.6);
    for (int n : base) b.supports.emplace_back(n, fixed ? "fixed" : "pin");
    // A sideways load at the eaves and a couple at the joint, on the beam
    // or down the column a little from it.
    if (r.chance(0.7)) {
        b.load(top[0], r.stepped(5.0, 25.0, 5.0), 0.0);
        const double off = r.stepped(0.3, 1.0, 0.1);
        const int where = r.integer(0, 2);
        if (where == 0) b.load(top[0], 0.0, 0.0, couple_value(r));
        else if (where == 1) b.couple(beams[0], off, couple_value(r));
        else b.couple(columns[0], b.length(columns[0]) - off, couple_value(r));
    }
    force_and_couple(r, b, r.pick(beams));
    if (r.chance(0.4)) {
        const int m = r.pick(beams);
        const double L = b.length(m);
        b.udl(m, r.stepped(5.0, 20.0, 1.0));
        b.couple(m, along(L / 2.0, near_offset(r), L), couple_value(r));
    }
    // A leaning load at the far eaves, a couple there.
    if (r.chance(0.4)) {
        const double p = r.stepped(10.0, 30.0, 5.0);
        b.load(top.back(), -0.6 * p, -0.8 * p, r.chance(0.6) ? couple_value(r) : 0.0);
    }
    return {"frame with couples by forces " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(bays) + " bays" + (fixed ? ", fixed" : ", pinned") + ")",
            b.model(), false};
}

// A beam whose point loads stand at and near the places its worked
// solution cuts (the middle of each region between load points): two
// forces a short way apart (a region of 0.6 to 1.2 m between them, its
// cut where the moment's arc would first stand, a few tenths of a metre
// from each), upright or leaning either way, one as far from a support;
// couples by them, at a support and at the hinge of a Gerber beam; an
// overhang with a force at or near its tip.
GeneratedStructure beam_with_loads_by_cuts(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    // (Short enough, at most 13 m, that a region of half a metre is a
    // score of pixels wide on the figure.)
    const bool gerber = k % 3 == 1;
    const int spans = gerber ? 2 : r.integer(1, 2);
    const double left = k % 4 == 2 || r.chance(0.25) ? r.stepped(1.0, 2.0, 0.5) : 0.0;
    const double right = k % 4 == 0 || r.chance(0.3) ? r.stepped(1.0, 2.0, 0.5) : 0.0;
    std::vector<double> xs{0.0};
    if (left > 0.0) xs.push_back(left);
    for (int q = 0; q < spans; ++q) xs.push_back(xs.back() + r.stepped(3.0, 4.5, 0.5));
    if (right > 0.0) xs.push_back(xs.back() + right);
    std::vector<double> supported(xs.begin() + (left > 0.0 ? 1 : 0), xs.end() - (right > 0.0 ? 1 : 0));
    // The hinge of a Gerber beam a little past its first inner support.
    std::optional<double> hinge;
    if (gerber) {
        const double at = supported[1], next = supported[2];
        hinge = at + (next - at) * r.stepped(0.2, 0.35, 0.05);
        xs.push_back(*hinge);
        std::sort(xs.begin(), xs.end());
    }
    std::vector<int> ids;
    for (double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m)
        b.member(ids[m], ids[m + 1], "auto", false, hinge && std::fabs(xs[m + 1] - *hinge) < 1e-9);
    const auto id_at = [&](double x) {
        for (std::size_t n = 0; n < xs.size(); ++n)
            if (std::fabs(xs[n] - x) < 1e-9) return ids[n];
        return ids.front();
    };
    const bool fixed = !gerber && r.chance(0.25);
    for (std::size_t q = 0; q < supported.size(); ++q)
        b.supports.emplace_back(id_at(supported[q]), q == 0 ? (fixed ? "fixed" : "pin") : "roller");
    // The places of the loads along the beam: one closer than 0.45 m to
    // another joins it (a region of a few pixels draws nothing clearly).
    std::vector<double> at_x(xs);
    const auto place = [&](int m, double a) {
        const double from = xs[static_cast<std::size_t>(m - 1)], L = b.length(m);
        double x = from + a;
        for (const double o : at_x)
            if (std::fabs(x - o) < 0.45 && std::fabs(x - o) > 1e-9) x = o;
        at_x.push_back(x);
        return std::clamp(x - from, 0.0, L);
    };
    const auto leaning = [&](int m, double a0, double p) {
        const double a = place(m, a0);
        if (r.chance(0.45)) {
            const double th = r.pick(std::vector<double>{30.0, 45.0, 60.0, 120.0, 135.0, 150.0}) * std::numbers::pi / 180.0;
            b.point(m, a, p, std::cos(th), -std::sin(th));
        } else {
            b.point(m, a, p);
        }
    };
    const int members = static_cast<int>(b.members.size());
    // Two forces a short way apart on one member, a couple by them.
    {
        const int m = r.integer(1, members);
        const double L = b.length(m);
        const double gap = std::min(r.stepped(0.6, 1.2, 0.1), 0.5 * L);
        const double a = std::clamp(L * r.stepped(0.2, 0.7, 0.05), 0.1, L - gap - 0.1);
        leaning(m, a, r.stepped(5.0, 40.0, 5.0));
        leaning(m, a + gap, r.stepped(5.0, 40.0, 5.0));
        // (At one of them, or as far again beyond it.)
        if (r.chance(0.5))
            b.couple(m, place(m, along(a + gap * r.pick(std::vector<double>{0.0, 1.0, -1.0, 2.0}), 0.0, L)), couple_value(r));
    }
    // A force a short way from a support, along a member from it.
    if (r.chance(0.6)) {
        const int m = r.integer(1, members);
        const double L = b.length(m), off = std::min(r.stepped(0.5, 1.0, 0.1), 0.4 * L);
        leaning(m, r.chance(0.5) ? off : L - off, r.stepped(5.0, 30.0, 5.0));
    }
    // A couple at a support, at the hinge (with a force there), on a span.
    if (r.chance(0.5)) b.load(id_at(r.pick(supported)), 0.0, 0.0, couple_value(r));
    if (hinge && r.chance(0.7)) b.load(id_at(*hinge), 0.0, -r.stepped(5.0, 20.0, 5.0), r.chance(0.3) ? couple_value(r) : 0.0);
    if (r.chance(0.4)) {
        const int m = r.integer(1, members);
        b.couple(m, place(m, b.length(m) * r.stepped(0.2, 0.8, 0.05)), couple_value(r));
    }
    // A uniform load on a span, under the forces.
    if (r.chance(0.4)) b.udl(r.integer(1, members), r.stepped(4.0, 15.0, 1.0));
    // At or near an overhang's tip.
    for (const bool at_left : {true, false}) {
        const double over = at_left ? left : right;
        if (over <= 0.0) continue;
        const int m = at_left ? 1 : members;
        if (r.chance(0.5)) b.load(at_left ? ids.front() : ids.back(), 0.0, -r.stepped(5.0, 25.0, 5.0));
        else leaning(m, at_left ? r.stepped(0.4, 0.8, 0.1) : over - r.stepped(0.4, 0.8, 0.1), r.stepped(5.0, 25.0, 5.0));
    }
    return {"beam with loads by its cuts " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(spans) + " spans" + (gerber ? ", Gerber" : "") + (fixed ? ", fixed" : "") +
                (left > 0.0 && right > 0.0 ? ", overhangs at both ends" : left + right > 0.0 ? ", overhang" : "") + ")",
            b.model(), false};
}

// A Gerber beam whose loads, of every kind, stand at and near its hinges
// and the places its worked solution cuts (the middle of each region
// between load points): two spans on a pin and rollers with a hinge a
// little past the inner support; three spans with two hinges, both in the
// middle span or one in each of the last two; or a fixed end with a hinge
// in its span before a roller.  Every fourth overhangs past its last
// support.  At or a short way from a hinge a force (upright or leaning
// either way); over a member beside it a distributed load (uniform,
// triangular rising either way, trapezoidal) ending at the hinge, or
// partial, ending a short way before or past it; two forces a short way
// apart; couples at a hinge's member end, by a force or at a support.
// A level beam's joints at `xs` and the hinges among them (added to `xs`,
// which ends sorted), its members from joint to joint, each released at
// its end on a hinge: the joints' ids, from the left.
std::vector<int> hinged_beam(Builder& b, std::vector<double>& xs, const std::vector<double>& hinges) {
    for (const double h : hinges) xs.push_back(h);
    std::sort(xs.begin(), xs.end());
    const auto is_hinge = [&](double x) {
        return std::any_of(hinges.begin(), hinges.end(), [&](double h) { return std::fabs(h - x) < 1e-9; });
    };
    std::vector<int> ids;
    for (const double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m) b.member(ids[m], ids[m + 1], "auto", false, is_hinge(xs[m + 1]));
    return ids;
}

GeneratedStructure gerber_with_loads_by_cuts(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int kind = k % 3;
    const int spans = kind == 1 ? 3 : kind == 0 ? 2 : 1;
    std::vector<double> xs{0.0};
    for (int q = 0; q < spans; ++q) xs.push_back(xs.back() + r.stepped(3.0, 4.5, 0.5));
    const double right = k % 4 == 3 || kind == 2 ? r.stepped(1.0, 2.0, 0.5) : 0.0;
    const std::vector<double> supported(xs);
    if (right > 0.0) xs.push_back(xs.back() + right);
    // The hinges, each at least 0.6 m from a support.
    std::vector<double> hinges;
    const auto in_span = [&](int q, double f) { return supported[q] + (supported[q + 1] - supported[q]) * f; };
    if (kind == 0) {
        hinges.push_back(in_span(1, r.stepped(0.2, 0.4, 0.05)));
    } else if (kind == 1) {
        if (r.chance(0.5)) {
            hinges.push_back(in_span(1, r.stepped(0.2, 0.3, 0.05)));
            hinges.push_back(in_span(1, r.stepped(0.7, 0.8, 0.05)));
        } else {
            hinges.push_back(in_span(1, r.stepped(0.2, 0.35, 0.05)));
            hinges.push_back(in_span(2, r.stepped(0.2, 0.35, 0.05)));
        }
    } else {
        hinges.push_back(in_span(0, r.stepped(0.6, 0.8, 0.05)));
    }
    const std::vector<int> ids = hinged_beam(b, xs, hinges);
    const auto index_at = [&](double x) {
        for (std::size_t n = 0; n < xs.size(); ++n)
            if (std::fabs(xs[n] - x) < 1e-9) return n;
        return std::size_t{0};
    };
    const bool fixed = kind == 2;
    for (std::size_t q = 0; q < supported.size(); ++q)
        b.supports.emplace_back(ids[index_at(supported[q])], q == 0 ? (fixed ? "fixed" : "pin") : "roller");
    const int members = static_cast<int>(b.members.size());
    // The places of the loads along the beam: one closer than 0.45 m to
    // another joins it (a region of a few pixels draws nothing clearly).
    std::vector<double> at_x(xs);
    const auto place = [&](int m, double a) {
        const double from = xs[static_cast<std::size_t>(m - 1)], L = b.length(m);
        double x = from + std::clamp(a, 0.0, L);
        for (const double o : at_x)
            if (std::fabs(x - o) < 0.45 && std::fabs(x - o) > 1e-9) x = o;
        at_x.push_back(x);
        return std::clamp(x - from, 0.0, L);
    };
    const auto force = [&](int m, double a0, double p) {
        const double a = place(m, a0);
        if (r.chance(0.45)) {
            const double th = r.pick(std::vector<double>{30.0, 45.0, 60.0, 120.0, 135.0, 150.0}) * std::numbers::pi / 180.0;
            b.point(m, a, p, std::cos(th), -std::sin(th));
        } else {
            b.point(m, a, p);
        }
    };
    // A distributed load from a to e on member m, of a kind at random.
    const auto spread = [&](int m, double a, double e) {
        a = place(m, a);
        e = place(m, e);
        if (e - a < 0.3) return;
        const double w = r.stepped(5.0, 20.0, 1.0), low = r.stepped(2.0, 0.5 * w, 1.0);
        switch (r.integer(0, 3)) {
            case 0: b.span_load(m, a, e, w, w); break;
            case 1: b.span_load(m, a, e, 0.0, w); break;
            case 2: b.span_load(m, a, e, w, 0.0); break;
            default: r.chance(0.5) ? b.span_load(m, a, e, low, w) : b.span_load(m, a, e, w, low); break;
        }
    };
    // The members before and after a hinge (member m runs from node m - 1
    // to node m, counted from 1).
    const double h = r.pick(hinges);
    const int before = static_cast<int>(index_at(h)), after = before + 1;
    // At the hinge or a short way from it.
    const double p_h = r.stepped(5.0, 30.0, 5.0);
    switch (r.integer(0, 2)) {
        case 0: b.load(ids[index_at(h)], 0.0, -p_h); break;
        case 1: force(before, b.length(before) - r.stepped(0.5, 0.9, 0.1), p_h); break;
        default: force(after, r.stepped(0.5, 0.9, 0.1), p_h); break;
    }
    // A distributed load over a member beside it: ending at the hinge, or
    // partial, a short way before or past it.
    {
        const bool on_before = r.chance(0.5);
        const int m = on_before ? before : after;
        const double L = b.length(m);
        const int end = r.integer(0, 2);
        const double off = end == 0 ? 0.0 : r.stepped(0.5, 0.9, 0.1);
        if (on_before) spread(m, end == 2 ? 0.3 * L : 0.0, L - off);
        else spread(m, off, end == 2 ? 0.7 * L : L);
        // (Past the hinge too, on the member beyond it.)
        if (end == 0 && r.chance(0.4)) {
            const int o = on_before ? after : before;
            if (o >= 1 && o <= members) spread(o, 0.0, b.length(o));
        }
    }
    // Two forces a short way apart on one member.
    {
        const int m = r.integer(1, members);
        const double L = b.length(m);
        const double gap = std::min(r.stepped(0.6, 1.2, 0.1), 0.5 * L);
        const double a = std::clamp(L * r.stepped(0.2, 0.7, 0.05), 0.1, std::max(0.1, L - gap - 0.1));
        force(m, a, r.stepped(5.0, 40.0, 5.0));
        force(m, a + gap, r.stepped(5.0, 40.0, 5.0));
    }
    // A couple at a hinge's member end (the one not released), by a force,
    // or at a support.
    switch (r.integer(0, 3)) {
        case 0: b.couple(after, 0.0, couple_value(r)); break;
        case 1: {
            const int m = r.integer(1, members);
            b.couple(m, place(m, b.length(m) * r.stepped(0.2, 0.8, 0.05)), couple_value(r));
            break;
        }
        case 2: b.load(ids[index_at(r.pick(supported))], 0.0, 0.0, couple_value(r)); break;
        default: break;
    }
    // Every other beam crowded: a force at or by each hinge, and two more
    // a short way apart (the figure narrows its stretches below their
    // usual width, the loads nearer the cut).
    if (k % 2 == 1) {
        for (const double x : hinges) {
            const std::size_t n = index_at(x);
            const int m = r.chance(0.5) ? static_cast<int>(n) : static_cast<int>(n) + 1;
            force(m, m == static_cast<int>(n) ? b.length(m) - r.stepped(0.0, 0.9, 0.1) : r.stepped(0.0, 0.9, 0.1),
                  r.stepped(5.0, 30.0, 5.0));
        }
        const int m = r.integer(1, members);
        const double L = b.length(m), gap = std::min(r.stepped(0.5, 1.0, 0.1), 0.5 * L);
        const double a = std::clamp(L * r.stepped(0.1, 0.8, 0.05), 0.1, std::max(0.1, L - gap - 0.1));
        force(m, a, r.stepped(5.0, 40.0, 5.0));
        force(m, a + gap, r.stepped(5.0, 40.0, 5.0));
    }
    // Another distributed load, anywhere.
    if (r.chance(0.5)) {
        const int m = r.integer(1, members);
        const double L = b.length(m);
        r.chance(0.5) ? spread(m, 0.0, L) : spread(m, L * r.stepped(0.0, 0.4, 0.1), L * r.stepped(0.6, 1.0, 0.1));
    }
    // At or near the overhang's tip.
    if (right > 0.0 && r.chance(0.6)) force(members, right - r.stepped(0.0, 0.6, 0.2), r.stepped(5.0, 25.0, 5.0));
    return {"Gerber beam with loads by its cuts and hinges " + std::to_string(k) + " of seed " + std::to_string(seed) +
                " (" + std::to_string(spans) + (spans == 1 ? " span" : " spans") + ", " + std::to_string(hinges.size()) +
                (hinges.size() == 1 ? " hinge" : " hinges") + (fixed ? ", fixed" : "") + (right > 0.0 ? ", overhang" : "") + ")",
            b.model(), false};
}

// A beam of 1 to 3 spans, pinned or fixed at its first support, whose
// distributed load (uniform, triangular peaking at the support, trapezoidal,
// over part of the span) ends at a support where a couple acts on the joint,
// either way; sometimes a point load on another span.
GeneratedStructure beam_with_couple_at_support(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int spans = r.integer(1, 3);
    std::vector<double> xs{0.0};
    for (int q = 0; q < spans; ++q) xs.push_back(xs.back() + r.stepped(3.0, 7.0, 0.5));
    std::vector<int> ids;
    for (double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m) b.member(ids[m], ids[m + 1]);
    const bool fixed = k % 3 == 2;
    for (int q = 0; q <= spans; ++q)
        b.supports.emplace_back(ids[static_cast<std::size_t>(q)], q == 0 ? (fixed ? "fixed" : "pin") : "roller");
    // The support, and the span whose load ends there: the one before it,
    // or after it (at the first support, always after).
    const int j = r.integer(0, spans);
    const bool before = j == spans || (j > 0 && r.chance(0.5));
    const int m = before ? j : j + 1;
    const double L = b.length(m);
    const double w = r.stepped(5.0, 25.0, 1.0), low = r.stepped(2.0, 0.5 * w, 1.0);
    const int shape = r.integer(0, 3);
    std::string what;
    if (shape == 0) {
        b.udl(m, w);
        what = "uniform";
    } else if (shape == 1) {
        b.span_load(m, 0.0, L, before ? 0.0 : w, before ? w : 0.0);
        what = "triangular";
    } else if (shape == 2) {
        b.span_load(m, 0.0, L, before ? low : w, before ? w : low);
        what = "trapezoidal";
    } else {
        const double part = L * r.stepped(0.3, 0.6, 0.1);
        b.span_load(m, before ? part : 0.0, before ? L : L - part, w, w);
        what = "partial";
    }
    b.load(ids[static_cast<std::size_t>(j)], 0.0, 0.0, couple_value(r));
    if (spans > 1 && r.chance(0.5)) {
        const int other = m == 1 ? 2 : 1;
        b.point(other, b.length(other) * r.stepped(0.3, 0.7, 0.1), r.stepped(10.0, 30.0, 5.0));
    }
    return {"beam with a couple at a support under a load's end " + std::to_string(k) + " of seed " +
                std::to_string(seed) + " (" + std::to_string(spans) + " spans, " + what + " load " +
                (before ? "before" : "after") + " support " + std::to_string(j + 1) + (fixed ? ", fixed" : "") + ")",
            b.model(), false};
}

// A gable frame with a couple at a joint no support holds, where loads on
// the inclined rafters end: at the ridge, the wind square onto one rafter
// (either way) or gravity on one or both; or at an eaves, a rafter's
// gravity load ending there.
GeneratedStructure gable_with_couple_at_ridge(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const double span = r.stepped(8.0, 12.0, 1.0), h = r.stepped(3.0, 5.0, 0.5), rise = r.stepped(1.5, 3.0, 0.5);
    const int a = b.node(0.0, 0.0), c = b.node(0.0, h), d = b.node(span / 2.0, h + rise), e = b.node(span, h),
              f = b.node(span, 0.0);
    b.member(a, c);
    const int left = b.member(c, d), right = b.member(d, e);
    b.member(e, f);
    const bool fixed = r.chance(0.6);
    b.supports.emplace_back(a, fixed ? "fixed" : "pin");
    b.supports.emplace_back(f, fixed ? "fixed" : "pin");
    const int shape = r.integer(0, 2);
    std::string what;
    int at = d;
    if (shape == 0) {
        // The wind onto the left rafter, square to it, or onto the right.
        const bool on_left = r.chance(0.5);
        const int m = on_left ? left : right;
        const double L = b.length(m), w = r.stepped(2.0, 6.0, 1.0);
        const double nx = (on_left ? 1.0 : -1.0) * rise / L, ny = -(span / 2.0) / L;
        b.member_loads.emplace_back(static_cast<int>(b.member_loads.size()) + 1, m, "linear", 0.0, L, nx, ny, 0.0, w, w);
        what = on_left ? "wind on the left rafter" : "wind on the right rafter";
    } else if (shape == 1) {
        b.udl(left, r.stepped(3.0, 10.0, 1.0));
        b.udl(right, r.stepped(3.0, 10.0, 1.0));
        what = "gravity on both rafters";
    } else {
        b.udl(left, r.stepped(3.0, 10.0, 1.0));
        at = r.chance(0.5) ? d : c;
        what = "gravity on the left rafter";
    }
    b.load(at, 0.0, 0.0, couple_value(r));
    return {"gable frame with a couple at " + std::string(at == d ? "the ridge" : "the eaves") + " " + std::to_string(k) +
                " of seed " + std::to_string(seed) + " (" + what + (fixed ? ", fixed" : ", pinned") + ")",
            b.model(), false};
}

// A point force leaning at one of the angles a problem states, either
// way, down the member's length at a.
void leaning_point(Rng& r, Builder& b, int m, double a, double p) {
    const double th = r.pick(std::vector<double>{30.0, 45.0, 60.0, 120.0, 135.0, 150.0}) * std::numbers::pi / 180.0;
    b.point(m, a, p, std::cos(th), -std::sin(th));
}

// What the figures were seen to leave unlocated, in turn: a beam with
// leaning point loads on its spans and overhang; a portal on inclined
// legs with leaning loads on its beam and a leg; an arch of a few
// straight members, its joints at unequal heights; a bowstring truss; a
// beam with a short span carrying a couple, and couples a short way from
// its supports beside a point load's jump; a frame of two to four bays
// and three or four storeys under sideways loads at the joints of both
// outer columns; a beam overhanging at both ends in US units, loaded at
// its tips.
GeneratedStructure located(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    std::string what;
    bool us = false;
    switch (k % 7) {
        case 0: {  // leaning point loads on a beam
            const double over = r.stepped(1.0, 2.5, 0.5);
            const int spans = r.integer(1, 3);
            std::vector<int> ids{b.node(0.0, 0.0)};
            double x = 0.0;
            for (int q = 0; q < spans; ++q) ids.push_back(b.node(x += r.stepped(4.0, 8.0, 0.5), 0.0));
            ids.push_back(b.node(x + over, 0.0));
            for (std::size_t q = 0; q + 1 < ids.size(); ++q) b.member(ids[q], ids[q + 1]);
            b.supports.emplace_back(ids[0], "pin");
            for (std::size_t q = 1; q + 1 < ids.size(); ++q) b.supports.emplace_back(ids[q], "roller");
            for (const ms::Member& m : std::vector<ms::Member>(b.members)) {
                const double L = b.length(m.id());
                leaning_point(r, b, m.id(), L * r.stepped(0.2, 0.8, 0.05), r.stepped(10.0, 60.0, 5.0));
                if (r.chance(0.3)) b.udl(m.id(), r.stepped(5.0, 15.0, 1.0));
            }
            what = "leaning loads on a beam of " + std::to_string(spans) + " spans";
            break;
        }
        case 1: {  // a portal on inclined legs
            const double span = r.stepped(6.0, 12.0, 1.0), h = r.stepped(3.0, 6.0, 0.5);
            const double lean_a = r.stepped(0.5, 2.0, 0.5), lean_b = r.chance(0.5) ? lean_a : r.stepped(0.0, 2.0, 0.5);
            const int A = b.node(0.0, 0.0), C = b.node(lean_a, h), D = b.node(lean_a + span, h),
                      B = b.node(lean_a + span + lean_b, r.chance(0.3) ? 1.0 : 0.0);
            const int leg = b.member(A, C), beam = b.member(C, D);
            b.member(D, B);
            const bool fixed = r.chance(0.5);
            b.supports.emplace_back(A, fixed ? "fixed" : "pin");
            b.supports.emplace_back(B, fixed ? "fixed" : "pin");
            leaning_point(r, b, beam, span * r.stepped(0.2, 0.8, 0.1), r.stepped(10.0, 40.0, 5.0));
            if (r.chance(0.6)) leaning_point(r, b, leg, b.length(leg) * r.stepped(0.3, 0.7, 0.1), r.stepped(5.0, 20.0, 5.0));
            if (r.chance(0.5)) b.udl(beam, r.stepped(5.0, 15.0, 1.0));
            if (r.chance(0.5)) b.load(C, r.stepped(5.0, 20.0, 5.0), 0.0);
            what = "portal on inclined legs" + std::string(fixed ? ", fixed" : ", pinned");
            break;
        }
        case 2: {  // an arch of a few straight members
            const int members = r.integer(3, 5);
            const double span = r.stepped(8.0, 20.0, 2.0), rise = span * r.stepped(0.25, 0.45, 0.05);
            std::vector<int> chain;
            for (int q = 0; q <= members; ++q) {
                const double x = span * q / members;
                // (Heights off the parabola, so that no two joints share a level.)
                const double y = 4.0 * rise * x * (span - x) / (span * span) + (q % 2 == 1 ? 0.3 * q : 0.0);
                chain.push_back(b.node(x, core::num::round_to(y, 2)));
                if (q > 0) b.member(chain[static_cast<std::size_t>(q - 1)], chain.back(), "auto", false,
                                    k % 3 == 0 && q == members / 2 + 1);
            }
            b.supports.emplace_back(chain.front(), "pin");
            b.supports.emplace_back(chain.back(), k % 3 == 2 ? "fixed" : "pin");
            for (std::size_t q = 1; q + 1 < chain.size(); ++q)
                if (r.chance(0.6)) b.load(chain[q], 0.0, -r.stepped(10.0, 40.0, 5.0));
            if (b.nodal.empty()) b.load(chain[1], 0.0, -20.0);
            if (r.chance(0.5)) b.udl(static_cast<int>(b.members.size()), r.stepped(5.0, 15.0, 1.0));
            what = "arch of " + std::to_string(members) + " straight members";
            break;
        }
        case 3: {  // a bowstring truss
            const std::string kind = r.chance(0.5) ? "Bridge:Bowstring" : "Roof:Bowstring Roof";
            const int panels = 2 * r.integer(2, 5);
            const double span = r.stepped(10.0, 30.0, 2.0), height = r.stepped(2.0, 5.0, 0.5);
            const auto t = draw::truss::build_template(kind, span / 2.0, 0.0, panels, span, height);
            for (const auto& e : t.members) b.member(b.node(e.x0, -e.y0), b.node(e.x1, -e.y1), "truss");
            int left = 0, right = 0;
            double ymin = 1e300, xmin = 1e300, xmax = -1e300;
            for (const ms::Node& n : b.nodes) ymin = std::min(ymin, n.y());
            for (const ms::Node& n : b.nodes) {
                if (n.y() > ymin + 1e-9) continue;
                if (n.x() < xmin) xmin = n.x(), left = n.id();
                if (n.x() > xmax) xmax = n.x(), right = n.id();
            }
            b.supports.emplace_back(left, "pin");
            b.supports.emplace_back(right, "roller");
            for (const ms::Node& n : std::vector<ms::Node>(b.nodes))
                if (n.id() != left && n.id() != right && n.y() > ymin + 1e-9 && r.chance(0.5))
                    b.load(n.id(), 0.0, -r.stepped(5.0, 30.0, 5.0));
            if (b.nodal.empty()) b.load(b.nodes[b.nodes.size() / 2].id(), 0.0, -20.0);
            us = r.chance(0.3);
            what = kind + ", " + std::to_string(panels) + " panels";
            break;
        }
        case 4: {  // couples in a short span and by supports
            const double a = r.stepped(4.0, 7.0, 0.5), short_span = r.stepped(1.0, 2.0, 0.5), c = r.stepped(4.0, 7.0, 0.5);
            const int A = b.node(0.0, 0.0), B = b.node(a, 0.0), C = b.node(a + short_span, 0.0),
                      D = b.node(a + short_span + c, 0.0);
            const int ab = b.member(A, B), bc = b.member(B, C), cd = b.member(C, D);
            b.supports.emplace_back(A, r.chance(0.5) ? "fixed" : "pin");
            b.supports.emplace_back(B, "roller");
            b.supports.emplace_back(C, "roller");
            b.supports.emplace_back(D, "roller");
            b.couple(bc, short_span / 2.0, couple_value(r));
            // A couple just off a support where a point load jumps the
            // shear beside it.
            const double off = r.stepped(0.25, 0.75, 0.25);
            b.couple(ab, a - off, couple_value(r));
            b.point(ab, a - off - r.stepped(0.25, 0.5, 0.25), r.stepped(10.0, 30.0, 5.0));
            b.couple(cd, off, couple_value(r));
            if (r.chance(0.5)) b.udl(cd, r.stepped(5.0, 15.0, 1.0));
            what = "couples in a short span and by supports";
            break;
        }
        case 5: {  // a multi-bay multi-storey frame under sideways joint loads
            const int bays = r.integer(2, 4), storeys = r.integer(3, 4);
            std::vector<double> xs{0.0}, ys{0.0};
            for (int q = 0; q < bays; ++q) xs.push_back(xs.back() + r.stepped(4.0, 7.0, 0.5));
            for (int q = 0; q < storeys; ++q) ys.push_back(ys.back() + r.stepped(3.0, 4.0, 0.5));
            std::vector<std::vector<int>> at(xs.size());
            for (std::size_t c = 0; c < xs.size(); ++c)
                for (std::size_t f = 0; f < ys.size(); ++f) at[c].push_back(b.node(xs[c], ys[f]));
            for (std::size_t c = 0; c < xs.size(); ++c)
                for (std::size_t f = 0; f + 1 < ys.size(); ++f) b.member(at[c][f], at[c][f + 1]);
            std::vector<int> beams;
            for (std::size_t f = 1; f < ys.size(); ++f)
                for (std::size_t c = 0; c + 1 < xs.size(); ++c) beams.push_back(b.member(at[c][f], at[c + 1][f]));
            const bool fixed = r.chance(0.6);
            for (std::size_t c = 0; c < xs.size(); ++c) b.supports.emplace_back(at[c][0], fixed ? "fixed" : "pin");
            // Wind at every floor: pressure on the left, suction on the right.
            const double w = r.stepped(5.0, 15.0, 5.0);
            for (std::size_t f = 1; f < ys.size(); ++f) {
                b.load(at[0][f], w * (f + 1 == ys.size() ? 0.5 : 1.0), 0.0);
                if (r.chance(0.6)) b.load(at[xs.size() - 1][f], 0.5 * w, 0.0);
            }
            for (int m : beams)
                if (b.member_loads.size() < 4 && r.chance(0.3)) b.udl(m, r.stepped(5.0, 20.0, 1.0));
            what = std::to_string(bays) + " x " + std::to_string(storeys) + " frame under wind at its joints";
            break;
        }
        default: {  // overhangs in US units
            const double left = r.stepped(1.0, 2.5, 0.5), right = r.stepped(1.0, 2.5, 0.5);
            const int spans = r.integer(1, 2);
            std::vector<int> ids{b.node(0.0, 0.0), b.node(left, 0.0)};
            double x = left;
            for (int q = 0; q < spans; ++q) ids.push_back(b.node(x += r.stepped(4.0, 8.0, 0.5), 0.0));
            ids.push_back(b.node(x + right, 0.0));
            for (std::size_t q = 0; q + 1 < ids.size(); ++q) b.member(ids[q], ids[q + 1]);
            b.supports.emplace_back(ids[1], "pin");
            for (std::size_t q = 2; q + 1 < ids.size(); ++q) b.supports.emplace_back(ids[q], "roller");
            b.load(ids.front(), 0.0, -r.stepped(5.0, 20.0, 5.0));
            b.load(ids.back(), 0.0, -r.stepped(5.0, 20.0, 5.0));
            for (const ms::Member& m : std::vector<ms::Member>(b.members))
                if (r.chance(0.5)) member_loads(r, b, m.id());
            us = true;
            what = "overhangs at both ends of " + std::to_string(spans) + " spans";
            break;
        }
    }
    return {"generated located " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + what +
                (us ? ", US" : "") + ")",
            b.model(), us};
}

}  // namespace

std::vector<GeneratedStructure> generated_structures(std::uint64_t seed, int per_family) {
    std::vector<GeneratedStructure> out;
    Rng r(seed * 0x2545F4914F6CDD1DULL + 78);
    for (int k = 0; k < per_family; ++k) out.push_back(beam(r, seed, k));
    for (int k = 0; k < per_family; ++k) out.push_back(frame(r, seed, k));
    // Every template once before any twice, from a place the seed gives.
    const int first = static_cast<int>(seed % truss_kinds().size());
    for (int k = 0; k < per_family; ++k) out.push_back(template_truss(r, seed, first + k));
    for (int k = 0; k < per_family; ++k) out.push_back(shaped_truss(r, seed, k));
    for (int k = 0; k < per_family; ++k) out.push_back(arch(r, seed, k));
    for (int k = 0; k < per_family; ++k) out.push_back(cable(r, seed, k));
    return out;
}

std::vector<GeneratedStructure> generated_couples_by_forces(std::uint64_t seed, int count) {
    return family(seed, 0x9E3779B97F4A7C15ULL, 82, count, [](Rng& r, std::uint64_t seed, int k) {
        return k % 2 == 0 ? beam_with_couples(r, seed, k) : frame_with_couples(r, seed, k);
    });
}

std::vector<GeneratedStructure> generated_loads_by_cuts(std::uint64_t seed, int count) {
    return family(seed, 0xD1B54A32D192ED03ULL, 82, count, beam_with_loads_by_cuts);
}

namespace {

// A Gerber beam (generated_split_loads says what it holds): 2 or 3 spans,
// one hinge in each inner span (two in the middle span of three, by
// turns), some with an overhang, under one load rising, falling or
// trapezoidal along the whole beam (0 -> 2 kip/ft over a span with two
// hinges, every fourth in US units), entered piece by piece, one member
// load per member, each with the intensities the whole load has at its
// ends; every third also carries a small uniform load on one member.
GeneratedStructure split_load_beam(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int spans = k % 2 == 0 ? 2 : 3;
    std::vector<double> xs{0.0};
    for (int q = 0; q < spans; ++q) xs.push_back(xs.back() + r.stepped(3.0, 5.0, 0.5));
    const std::vector<double> supported(xs);
    const bool overhang = k % 3 == 2;
    if (overhang) xs.push_back(xs.back() + r.stepped(1.0, 2.0, 0.5));
    const auto in_span = [&](int q, double f) { return supported[q] + (supported[q + 1] - supported[q]) * f; };
    std::vector<double> hinges;
    if (spans == 2) {
        hinges.push_back(in_span(1, r.stepped(0.2, 0.4, 0.05)));
    } else if ((k / 2) % 2 == 0) {
        hinges.push_back(in_span(1, r.stepped(0.2, 0.3, 0.05)));
        hinges.push_back(in_span(1, r.stepped(0.7, 0.8, 0.05)));
    } else {
        hinges.push_back(in_span(1, r.stepped(0.2, 0.35, 0.05)));
        hinges.push_back(in_span(2, r.stepped(0.2, 0.35, 0.05)));
    }
    const std::vector<int> ids = hinged_beam(b, xs, hinges);
    for (std::size_t q = 0; q < supported.size(); ++q)
        for (std::size_t n = 0; n < xs.size(); ++n)
            if (std::fabs(xs[n] - supported[q]) < 1e-9) b.supports.emplace_back(ids[n], q == 0 ? "pin" : "roller");
    const bool us = k % 4 == 3;
    // (In US units a load of 0 -> 2 kip/ft, about
    // 29.2 kN/m.)
    const double peak = us ? 2.0 * 14.593903 : r.stepped(10.0, 30.0, 1.0);
    const double low = (k / 3) % 3 == 2 ? r.stepped(2.0, 0.4 * peak, 1.0) : 0.0;
    const bool rising = r.chance(0.5);
    const double length = xs.back();
    const auto w_at = [&](double x) {
        const double t = x / length;
        return rising ? low + (peak - low) * t : peak + (low - peak) * t;
    };
    for (int m = 1; m <= static_cast<int>(b.members.size()); ++m) {
        const double from = xs[static_cast<std::size_t>(m - 1)], to = xs[static_cast<std::size_t>(m)];
        b.span_load(m, 0.0, to - from, w_at(from), w_at(to));
    }
    if (k % 3 == 0) b.udl(r.integer(1, static_cast<int>(b.members.size())), r.stepped(1.0, 4.0, 1.0));
    return {"Gerber beam with a load split at its hinges " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" +
                std::to_string(spans) + " spans, " + std::to_string(hinges.size()) + (hinges.size() == 1 ? " hinge" : " hinges") +
                (overhang ? ", overhang" : "") + (rising ? ", rising" : ", falling") + ")",
            b.model(), us};
}

}  // namespace

std::vector<GeneratedStructure> generated_split_loads(std::uint64_t seed, int count) {
    return family(seed, 0xB5297A4D3F84D5B5ULL, 90, count, split_load_beam);
}

std::vector<GeneratedStructure> generated_gerber_loads_by_cuts(std::uint64_t seed, int count) {
    return family(seed, 0xC2B2AE3D27D4EB4FULL, 82, count, gerber_with_loads_by_cuts);
}

namespace {

// A cantilever or a propped cantilever with a couple at its fixed end,
// turning the way `ccw` says, and on its span a point load, a uniform,
// a triangular or a trapezoidal load (by `k` in turn, the trapezoid
// falling or rising at random), the fixed end on the left or the right.
GeneratedStructure fixed_end_with_couple(Rng& r, std::uint64_t seed, int k, bool ccw) {
    Builder b;
    const double L = r.stepped(3.0, 7.0, 0.5);
    const bool fixed_left = r.chance(0.5), propped = (k / 2) % 2 == 1;
    const int left = b.node(0.0, 0.0), right = b.node(L, 0.0);
    b.member(left, right);
    const int fixed = fixed_left ? left : right, other = fixed_left ? right : left;
    b.supports.emplace_back(fixed, "fixed");
    if (propped) b.supports.emplace_back(other, "roller");
    const double w = r.stepped(5.0, 25.0, 1.0), low = r.stepped(2.0, 0.5 * w, 1.0);
    const int shape = (k / 4) % 4;
    std::string what;
    if (shape == 0) {
        b.point(1, L * r.stepped(0.3, 0.8, 0.1), r.stepped(10.0, 40.0, 5.0));
        what = "point";
    } else if (shape == 1) {
        b.udl(1, w);
        what = "uniform";
    } else if (shape == 2) {
        const bool peak_at_fixed = r.chance(0.5);
        b.span_load(1, 0.0, L, peak_at_fixed == fixed_left ? w : 0.0, peak_at_fixed == fixed_left ? 0.0 : w);
        what = "triangular";
    } else {
        const bool falling = r.chance(0.5);
        b.span_load(1, 0.0, L, falling ? w : low, falling ? low : w);
        what = "trapezoidal";
    }
    b.load(fixed, 0.0, 0.0, (ccw ? 1.0 : -1.0) * r.stepped(10.0, 30.0, 5.0));
    return {std::string(propped ? "propped cantilever" : "cantilever") + " with a " +
                (ccw ? "counter-clockwise" : "clockwise") + " couple at its fixed end " + std::to_string(k) +
                " of seed " + std::to_string(seed) + " (" + what + " load, fixed at the " +
                (fixed_left ? "left" : "right") + ")",
            b.model(), false};
}

}  // namespace

std::vector<GeneratedStructure> generated_couples_at_fixed_ends(std::uint64_t seed, int count) {
    return family(seed, 0xD1B54A32D192ED03ULL, 84, count, [](Rng& r, std::uint64_t seed, int k) {
        return fixed_end_with_couple(r, seed, k, k % 2 == 0);
    });
}

std::vector<GeneratedStructure> generated_couples_at_supports(std::uint64_t seed, int count) {
    return family(seed, 0xA24BAED4963EE407ULL, 82, count, [](Rng& r, std::uint64_t seed, int k) {
        return k % 4 == 3 ? gable_with_couple_at_ridge(r, seed, k) : beam_with_couple_at_support(r, seed, k);
    });
}

namespace {

// A Gerber beam of two or three spans (a pin and rollers, or a fixed end
// and a roller) with one or two hinges, and a distributed load that runs
// across a hinge entered as one member load on each member it covers
// (uniform, or linear with its intensities carried on across the hinge,
// so that the members' loads read as one load), a point load beyond it.
GeneratedStructure gerber_with_a_load_split_at_its_hinges(Rng& r, std::uint64_t seed, int k) {
    Builder b;
    const int spans = 2 + k % 2;
    std::vector<double> supported{0.0};
    for (int q = 0; q < spans; ++q) supported.push_back(supported.back() + r.stepped(4.0, 9.0, 0.5));
    // The hinges: in the second span, one or (over three spans) two.
    std::vector<double> hinges{supported[1] + (supported[2] - supported[1]) * r.stepped(0.2, 0.35, 0.05)};
    if (spans == 3) hinges.push_back(supported[2] + (supported[3] - supported[2]) * r.stepped(0.2, 0.35, 0.05));
    std::vector<double> xs(supported);
    xs.insert(xs.end(), hinges.begin(), hinges.end());
    std::sort(xs.begin(), xs.end());
    const auto is_hinge = [&](double x) {
        return std::any_of(hinges.begin(), hinges.end(), [&](double h) { return std::fabs(h - x) < 1e-9; });
    };
    std::vector<int> ids;
    for (const double x : xs) ids.push_back(b.node(x, 0.0));
    for (std::size_t m = 0; m + 1 < ids.size(); ++m) b.member(ids[m], ids[m + 1], "auto", false, is_hinge(xs[m + 1]));
    const bool fixed = spans == 2 && r.chance(0.5);
    for (std::size_t q = 0; q < supported.size(); ++q) {
        const auto at = static_cast<std::size_t>(std::find(xs.begin(), xs.end(), supported[q]) - xs.begin());
        b.supports.emplace_back(ids[at], q == 0 ? (fixed ? "fixed" : "pin") : "roller");
        if (fixed && q == 0) {
            // (A fixed end and one roller beyond the hinge: the other
            // rollers would make the beam indeterminate.)
            b.supports.emplace_back(ids.back(), "roller");
            break;
        }
    }
    // The load from a little before the first hinge to past it (past the
    // last one too where it runs over both), on every member it covers.
    const double from = hinges.front() - r.stepped(0.5, 2.5, 0.25);
    const double to = (hinges.size() > 1 && r.chance(0.5) ? hinges.back() : hinges.front()) + r.stepped(0.5, 2.5, 0.25);
    const bool uniform = r.chance(0.5);
    const double w1 = r.stepped(5.0, 20.0, 1.0), w2 = uniform ? w1 : r.stepped(2.0, 25.0, 1.0);
    const auto w_at = [&](double x) { return w1 + (w2 - w1) * (x - from) / (to - from); };
    for (std::size_t m = 0; m + 1 < xs.size(); ++m) {
        const double a = std::max(from, xs[m]), e = std::min(to, xs[m + 1]);
        if (e - a < 1e-9) continue;
        b.span_load(static_cast<int>(m) + 1, a - xs[m], e - xs[m], w_at(a), w_at(e));
    }
    // A point load on the last member, past the load's end.
    const int last = static_cast<int>(b.members.size());
    const double L = b.length(last), start = xs[xs.size() - 2];
    const double at = std::clamp(std::max(to - start, 0.0) + r.stepped(0.5, 2.0, 0.5), 0.3 * L, 0.8 * L);
    b.point(last, at, r.stepped(10.0, 40.0, 5.0));
    return {"Gerber beam " + std::to_string(k) + " of seed " + std::to_string(seed) + " (" + std::to_string(spans) +
                " spans, " + std::to_string(hinges.size()) + (hinges.size() == 1 ? " hinge" : " hinges") + ", a " +
                (uniform ? "uniform" : "linear") + " load split at its hinges" + (fixed ? ", a fixed end" : "") + ")",
            b.model(), false};
}

}  // namespace

std::vector<GeneratedStructure> generated_loads_split_at_hinges(std::uint64_t seed, int count) {
    std::vector<GeneratedStructure> out;
    Rng r(seed * 0x94D049BB133111EBULL + 88);
    for (int k = 0; k < count; ++k) out.push_back(gerber_with_a_load_split_at_its_hinges(r, seed, k));
    return out;
}

std::vector<GeneratedStructure> generated_located(std::uint64_t seed, int count) {
    return family(seed, 0xE7037ED1A0B428DBULL, 86, count, located);
}

}  // namespace figure_test
