#include "draw/truss_templates.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "draw/store.hpp"

namespace draw::truss {

namespace {

using core::text::lower;

std::string strip(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

Entry web(Point a, Point b) { return {a.x, a.y, b.x, b.y, "web"}; }

// The points of a template and its members, with the adders of the stages.
class Builder {
public:
    std::vector<Point> nodes;
    std::vector<Entry> members;

    void add_node(Point p) {
        if (std::find(nodes.begin(), nodes.end(), p) == nodes.end()) nodes.push_back(p);
    }
    void add(const Entry& e) { members.push_back(e); }
};

// Webs of Bailey/Baltimore and K-Truss; false when the type is neither.
bool special_bridge_webs(const std::string& typ, int n, const std::vector<Point>& B, const std::vector<Point>& T,
                         Builder& b) {
    const bool bailey = has(typ, "bailey");
    const bool k_truss = !bailey && (has(typ, "k-truss") || typ == "k");
    const bool baltimore = !bailey && !k_truss && has(typ, "baltimore");
    if (bailey || baltimore) {
        for (int i = 1; i <= n - 1; ++i) b.add(web(B[i], T[i]));
        for (int i = 0; i < n; ++i) {
            b.add(web(B[i], T[i + 1]));
            b.add(web(T[i], B[i + 1]));
        }
        return true;
    }
    if (!k_truss) return false;
    std::set<int> solid;
    if (n % 2 == 0) {
        solid = {n / 2};
    } else {
        solid = {n / 2, n / 2 + 1};
    }
    std::vector<std::optional<Point>> mids(static_cast<std::size_t>(n + 1));
    for (int i = 1; i <= n - 1; ++i) {
        if (solid.count(i)) {
            b.add(web(B[i], T[i]));
            continue;
        }
        const Point m{B[i].x, (B[i].y + T[i].y) / 2.0};
        mids[static_cast<std::size_t>(i)] = m;
        b.add_node(m);
        b.add(web(B[i], m));
        b.add(web(m, T[i]));
    }
    for (auto [e, inner] : {std::pair{0, 1}, std::pair{n, n - 1}}) {
        b.add(web(B[e], T[e]));
        b.add(web(T[e], B[inner]));
    }
    for (int i = 1; i <= n - 2; ++i) {
        Point k;
        int far = 0;
        if (2 * (i + 1) <= n) {
            k = *mids[static_cast<std::size_t>(i)];
            far = i + 1;
        } else if (2 * i >= n) {
            k = *mids[static_cast<std::size_t>(i + 1)];
            far = i;
        } else {
            b.add(web(B[i], T[i + 1]));
            continue;
        }
        b.add(web(k, T[far]));
        b.add(web(k, B[far]));
    }
    return true;
}

void bridge_webs(const std::string& typ, int n, const std::vector<Point>& B, const std::vector<Point>& T, Builder& b) {
    if (special_bridge_webs(typ, n, B, T, b)) return;
    if (has(typ, "bowstring")) {
        for (int i = 1; i <= n - 1; ++i) b.add(web(B[i], T[i]));
        for (int i = 1; i <= n - 2; ++i) b.add(i < n / 2 ? web(B[i], T[i + 1]) : web(B[i + 1], T[i]));
        return;
    }
    if (has(typ, "warren")) {
        for (int i = 0; i < n; ++i) {
            b.add(web(B[i], T[i]));
            b.add(web(T[i], B[i + 1]));
        }
        return;
    }
    if (has(typ, "lenticular")) {
        // The zig-zag alone leaves a mechanism (3n − 2 members on 2n
        // joints): the interior verticals make it a simple truss.
        for (int i = 1; i <= n - 1; ++i) b.add(web(B[i], T[i]));
        for (int i = 0; i < n; ++i) b.add(i % 2 == 0 ? web(B[i], T[i + 1]) : web(T[i], B[i + 1]));
        return;
    }
    // Under gravity loads a Pratt's diagonals pull and its verticals push: its
    // diagonals fall from the top chord toward mid-span.  A Howe's rise from
    // the bottom chord toward mid-span and push, its verticals pull.
    const bool howe = has(typ, "howe");
    const int mid = n / 2;
    for (int i = 1; i <= n - 1; ++i) b.add(web(B[i], T[i]));
    b.add(web(B[0], T[0]));
    b.add(web(B[n], T[n]));
    for (int i = 0; i < n; ++i) {
        if (howe) {
            b.add(i < mid ? web(B[i], T[i + 1]) : web(B[i + 1], T[i]));
        } else {
            b.add(i < mid ? web(T[i], B[i + 1]) : web(T[i + 1], B[i]));
        }
    }
}

}  // namespace

double snap(double v, double step) { return core::num::round_half_even(v / step) * step; }

Kind parse_kind(std::string_view kind) {
    const std::string kind_l = lower(kind);
    Kind out;
    out.is_roof = kind_l.rfind("roof:", 0) == 0;
    const std::size_t colon = kind_l.find(':');
    std::string typ = colon == std::string::npos ? kind_l : strip(std::string_view(kind_l).substr(colon + 1));
    if (out.is_roof) {
        std::string t0 = strip(lower(typ));
        if (t0.size() >= 5 && t0.compare(t0.size() - 5, 5, " roof") == 0) t0 = strip(t0.substr(0, t0.size() - 5));
        t0 = replace_all(t0, "north light", "northlight");
        t0 = replace_all(t0, "saw-tooth", "sawtooth");
        if (t0 == "scissor") t0 = "scissors";
        typ = t0;
    }
    out.typ = typ;
    return out;
}

Chords bridge_chords(std::string_view typ_in, double x0, double pl, int n, double cy, double H, const SnapFn& q) {
    const std::string typ = lower(typ_in);
    std::vector<Point> bottom, top;
    std::vector<double> xs;
    for (int i = 0; i <= n; ++i) xs.push_back(q(x0 + i * pl));
    for (int i = 0; i <= n; ++i) {
        bottom.push_back({xs[i], q(cy)});
        top.push_back({xs[i], q(cy - H)});
    }
    const double dn = n;
    if (has(typ, "parker")) {
        for (int i = 0; i <= n; ++i) top[i] = {xs[i], q(cy - H * (0.55 + 0.45 * (1 - std::abs(2 * i / dn - 1))))};
    } else if (has(typ, "camelback")) {
        static constexpr double PROFILE[] = {0.45, 0.7, 1.0, 1.0, 0.7, 0.45};
        for (int i = 0; i <= n; ++i) {
            const auto k = static_cast<std::size_t>(core::num::round_half_even(5 * i / dn));
            top[i] = {xs[i], q(cy - H * PROFILE[k])};
        }
    } else if (has(typ, "bowstring") || has(typ, "lenticular")) {
        for (int i = 0; i <= n; ++i) top[i] = {xs[i], q(cy - ((H * 4) * (i / dn)) * (1 - i / dn))};
        if (has(typ, "lenticular")) {
            for (int i = 0; i <= n; ++i) bottom[i] = {xs[i], q(cy + (((0.28 * H) * 4) * (i / dn)) * (1 - i / dn))};
        }
    }
    if (has(typ, "warren")) {
        const double x0s = q(x0), pls = q(pl);
        bottom.clear();
        top.clear();
        std::vector<double> ws;
        for (int i = 0; i <= n; ++i) ws.push_back(x0s + i * pls);
        for (int i = 0; i <= n; ++i) bottom.push_back({ws[i], q(cy)});
        for (int j = 0; j < n; ++j) top.push_back({q(ws[j] + pls / 2.0), q(cy - H)});
    }
    return {bottom, top};
}

Chords roof_truss_chords(std::string_view typ, Point origin, double span, int panels, double height,
                         const SnapFn& snapfn) {
    const double x0 = origin.x, y0 = origin.y;
    const int n = std::max(2, panels);
    const double pl = span / n;
    const double h = height;
    std::vector<Point> bottom, top;
    for (int i = 0; i <= n; ++i) bottom.push_back({snapfn(x0 + i * pl), snapfn(y0)});
    const std::string t = lower(typ);
    const int mid = n / 2;
    auto P = [&](int i) -> double {
        if (i <= mid) return i / static_cast<double>(std::max(1, mid));
        return (n - i) / static_cast<double>(std::max(1, n - mid));
    };
    enum class Shape { Scissors, NorthLight, SawTooth, Bowstring, Ridge };
    Shape shape = Shape::Ridge;
    if (has(t, "scissor") || has(t, "scissors")) {
        shape = Shape::Scissors;
    } else if (has(t, "northlight") || has(t, "north light")) {
        shape = Shape::NorthLight;
    } else if (has(t, "saw-tooth") || has(t, "sawtooth")) {
        shape = Shape::SawTooth;
    } else if (has(t, "bowstring")) {
        shape = Shape::Bowstring;
    }
    const int s = std::max(1, n / 3);
    for (int i = 0; i <= n; ++i) {
        const double xi = x0 + i * pl;
        double y = y0;
        switch (shape) {
            case Shape::Scissors:
                bottom[i] = {snapfn(xi), snapfn(y0 - 0.5 * h * P(i))};
                y = y0 - h * P(i);
                break;
            case Shape::NorthLight:
                if (i <= s) {
                    y = y0 - h * (i / static_cast<double>(std::max(1, s)));
                } else {
                    y = y0 - h * (1 - 0.4 * ((i - s) / static_cast<double>(std::max(1, n - s))));
                }
                break;
            case Shape::SawTooth:
                y = i % 2 == 0 ? y0 - h * 1.0 : y0 - h * 0.3;
                break;
            case Shape::Bowstring: {
                // 4h/span²·u·(span − u) at u = f·span: exactly on the bearing
                // line at both ends, where the chords share their joints.
                const double f = i / static_cast<double>(n);
                y = y0 - 4.0 * h * f * (1.0 - f);
                break;
            }
            case Shape::Ridge:
                y = y0 - h * (1.0 - std::abs(2.0 * i / n - 1.0));
                break;
        }
        top.push_back({snapfn(xi), snapfn(y)});
    }
    return {bottom, top};
}

void roof_truss_webs(std::string_view typ, const std::vector<Point>& B, const std::vector<Point>& T, int n,
                     const std::function<void(const Entry&)>& add_fn, const std::function<void(double, double)>&) {
    const std::string t = lower(typ);
    const auto any = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return has(t, w); });
    };
    const auto verticals = [&] {
        for (int i = 1; i <= n - 1; ++i) add_fn(web(B[i], T[i]));
    };
    const int mid = n / 2;
    if (any({"king", "queen", "fink", "fan"})) return;
    if (any({"scissor", "scissors"})) {
        verticals();
        for (int i = 0; i < n; ++i) add_fn(i < mid ? web(B[i], T[i + 1]) : web(B[i + 1], T[i]));
        return;
    }
    if (any({"northlight", "north light"})) {
        for (int i = 0; i < n; ++i) {
            add_fn(web(B[i + 1], T[i + 1]));
            if (i >= 1) add_fn(web(B[i], T[i + 1]));
        }
        return;
    }
    if (any({"saw-tooth", "sawtooth"})) {
        verticals();
        for (int i = 0; i < n; ++i) add_fn(i % 2 == 0 ? web(T[i], B[i + 1]) : web(B[i], T[i + 1]));
        return;
    }
    if (any({"pratt", "howe", "bowstring", "lenticular"})) verticals();
    // Under roof loads a Pratt's diagonals, rising from the bottom chord
    // toward the apex, pull; a Howe's, falling from the top chord toward
    // mid-span, push (its end ones lie on the bearing line, along the chord).
    for (int i = 0; i < n; ++i) {
        if (has(t, "howe")) {
            add_fn(i < mid ? web(T[i], B[i + 1]) : web(T[i + 1], B[i]));
        } else if (has(t, "pratt")) {
            add_fn(i < mid ? web(B[i], T[i + 1]) : web(B[i + 1], T[i]));
        } else {
            add_fn(i % 2 == 0 ? web(B[i], T[i + 1]) : web(T[i], B[i + 1]));
        }
    }
}

std::optional<Classic> classic_roof_geometry(std::string_view typ, double x0, double y0, double span, double height,
                                             const SnapFn& snapfn) {
    const std::string t = lower(typ);
    const auto Bp = [&](double f) { return Point{snapfn(x0 + f * span), snapfn(y0)}; };
    const auto Tp = [&](double f) {
        return Point{snapfn(x0 + f * span), snapfn(y0 - height * (1.0 - std::abs(2.0 * f - 1.0)))};
    };
    constexpr double THIRD = 0.3333333333333333, TWO_THIRDS = 0.6666666666666666, SIXTH = 0.16666666666666666,
                     FIVE_SIXTHS = 0.8333333333333334;
    std::vector<Point> bottom, top;
    std::vector<std::pair<Point, Point>> webs;
    if (has(t, "king")) {
        bottom = {Bp(0), Bp(0.5), Bp(1)};
        top = {Bp(0), Tp(0.25), Tp(0.5), Tp(0.75), Bp(1)};
        webs = {{Bp(0.5), Tp(0.5)}, {Bp(0.5), Tp(0.25)}, {Bp(0.5), Tp(0.75)}};
    } else if (has(t, "queen")) {
        bottom = {Bp(0), Bp(THIRD), Bp(0.5), Bp(TWO_THIRDS), Bp(1)};
        top = {Bp(0), Tp(THIRD), Tp(TWO_THIRDS), Bp(1)};
        webs = {{Bp(THIRD), Tp(THIRD)}, {Bp(TWO_THIRDS), Tp(TWO_THIRDS)}, {Tp(THIRD), Bp(0.5)}, {Tp(TWO_THIRDS), Bp(0.5)}};
    } else if (has(t, "fink")) {
        bottom = {Bp(0), Bp(THIRD), Bp(TWO_THIRDS), Bp(1)};
        top = {Bp(0), Tp(0.25), Tp(0.5), Tp(0.75), Bp(1)};
        webs = {{Bp(THIRD), Tp(0.25)}, {Bp(THIRD), Tp(0.5)}, {Bp(TWO_THIRDS), Tp(0.5)}, {Bp(TWO_THIRDS), Tp(0.75)}};
    } else if (has(t, "fan")) {
        bottom = {Bp(0), Bp(THIRD), Bp(TWO_THIRDS), Bp(1)};
        top = {Bp(0), Tp(SIXTH), Tp(THIRD), Tp(0.5), Tp(TWO_THIRDS), Tp(FIVE_SIXTHS), Bp(1)};
        webs = {{Bp(THIRD), Tp(SIXTH)},      {Bp(THIRD), Tp(THIRD)},      {Bp(THIRD), Tp(0.5)},
                {Bp(TWO_THIRDS), Tp(0.5)}, {Bp(TWO_THIRDS), Tp(TWO_THIRDS)}, {Bp(TWO_THIRDS), Tp(FIVE_SIXTHS)}};
    } else {
        return std::nullopt;
    }
    Classic out;
    out.bottom = bottom;
    for (const auto& list : {bottom, top}) {
        for (const Point& p : list) {
            if (std::find(out.nodes.begin(), out.nodes.end(), p) == out.nodes.end()) out.nodes.push_back(p);
        }
    }
    for (std::size_t i = 0; i + 1 < bottom.size(); ++i) {
        out.members.push_back({bottom[i].x, bottom[i].y, bottom[i + 1].x, bottom[i + 1].y, "bottom"});
    }
    for (std::size_t i = 0; i + 1 < top.size(); ++i) {
        out.members.push_back({top[i].x, top[i].y, top[i + 1].x, top[i + 1].y, "top"});
    }
    for (const auto& [a, b] : webs) out.members.push_back(web(a, b));
    return out;
}

bool uses_panels(std::string_view kind) {
    const Kind k = parse_kind(kind);
    return !(k.is_roof && classic_roof_geometry(k.typ, 0.0, 0.0, 1.0, 1.0, [](double v) { return v; }));
}

Template build_template(std::string_view kind, double cx, double cy, int panels, double span, double height,
                        double grid) {
    Template t;
    t.n = std::max(2, panels);
    t.span = span;
    t.height = height;
    t.step = grid > 0 ? grid : 0.5;
    const double step = t.step;
    // The insertion point goes to the grid; the joints are laid out from it
    // as typed: equal panels, the span and the heights unrounded.  Rounding
    // each joint on its own gave unequal panels (ten over 12 m came out 1.0
    // and 1.5 m long).
    const SnapFn exact = [](double v) { return v; };
    cx = snap(cx, step);
    cy = snap(cy, step);
    t.kind = parse_kind(kind);
    const int n = t.n;
    const double pl = span / n;
    const double x0 = cx - span / 2.0;
    Chords chords = t.kind.is_roof ? roof_truss_chords(t.kind.typ, {x0, cy}, span, n, height, exact)
                                   : bridge_chords(t.kind.typ, x0, pl, n, cy, height, exact);
    t.bottom = std::move(chords.first);
    t.top = std::move(chords.second);
    Builder b;
    for (const Point& p : t.bottom) b.add_node(p);
    for (const Point& p : t.top) b.add_node(p);
    for (std::size_t i = 0; i + 1 < t.bottom.size(); ++i) {
        b.add({t.bottom[i].x, t.bottom[i].y, t.bottom[i + 1].x, t.bottom[i + 1].y, "bottom"});
    }
    for (std::size_t i = 0; i + 1 < t.top.size(); ++i) {
        b.add({t.top[i].x, t.top[i].y, t.top[i + 1].x, t.top[i + 1].y, "top"});
    }
    if (t.kind.is_roof) {
        roof_truss_webs(
            t.kind.typ, t.bottom, t.top, n, [&b](const Entry& e) { b.add(e); },
            [&b](double x, double y) { b.add_node({x, y}); });
        for (auto [bp, tp] : {std::pair{t.bottom.front(), t.top.front()}, std::pair{t.bottom.back(), t.top.back()}}) {
            if (!same_point(bp.x, bp.y, tp.x, tp.y)) b.add(web(bp, tp));
        }
    } else {
        bridge_webs(t.kind.typ, n, t.bottom, t.top, b);
    }
    t.nodes = std::move(b.nodes);
    t.members = std::move(b.members);
    if (t.kind.is_roof) {
        if (auto classic = classic_roof_geometry(t.kind.typ, x0, cy, span, height, exact)) {
            t.bottom = std::move(classic->bottom);
            t.nodes = std::move(classic->nodes);
            t.members = std::move(classic->members);
        }
    }
    return t;
}

}  // namespace draw::truss
