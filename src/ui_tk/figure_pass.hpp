// Internal to the figure renderer (src/ui_tk/figure_*.cpp alone): the
// state of one drawing pass and the shape of a section cut as drawn, the
// small helpers the layers share, and the layers draw_pass runs, each in
// the file of its family (figure_members, figure_cuts, figure_loads,
// figure_reactions).
#pragma once

#include "core/errors.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::pass {

inline constexpr double PI = std::numbers::pi;

template <class T>
const T& need(const std::optional<T>& v, const char* key) {
    if (!v) throw core::KeyError(std::string("'") + key + "'");
    return *v;
}

inline std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\n\r\f\v");
    return std::string(s.substr(b, e - b + 1));
}

// `v` towards zero as an int, saturating at the int's range (NaN: 0).
inline int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(v));
}
inline double width_of(double k, double s) { return std::max(1, trunc_int(k * s)); }

inline Pt operator+(Pt a, Pt b) { return Pt{a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return Pt{a.x - b.x, a.y - b.y}; }
inline Pt operator*(double k, Pt a) { return Pt{k * a.x, k * a.y}; }

inline Box grow(const Box& b, double dx, double dy) { return {b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; }

// The part of the segment from a to b that lies in `box`: the fractions
// [t0, t1] of the way from a to b, or nullopt where none does (also for a
// non-finite end).  Worked in long double (Liang and Barsky's clipping),
// so that a segment reaching millions of pixels past the canvas is cut
// to the pixel: a structure at the view's smallest scale runs that far
// off it, and the work of a mark along a line (dashes, blocks, samples)
// is bounded by the part near the canvas.
inline std::optional<std::pair<long double, long double>> clip_span(Pt a, Pt b, const Box& box) {
    using LD = long double;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return std::nullopt;
    const LD ax = a.x, ay = a.y, dx = LD(b.x) - ax, dy = LD(b.y) - ay;
    LD t0 = 0.0L, t1 = 1.0L;
    // Keeps the t with p·t <= q.
    const auto keep = [&](LD p, LD q) {
        if (p == 0.0L) return q >= 0.0L;
        const LD r = q / p;
        if (p < 0.0L) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!(keep(-dx, ax - box.x0) && keep(dx, box.x1 - ax) && keep(-dy, ay - box.y0) && keep(dy, box.y1 - ay)))
        return std::nullopt;
    return std::pair{t0, t1};
}

// The point the fraction t of the way from a to b (in long double, as
// clip_span gives it).
inline Pt point_at(Pt a, Pt b, long double t) {
    if (t == 0.0L) return a;
    if (t == 1.0L) return b;
    return Pt{static_cast<double>(a.x + t * (static_cast<long double>(b.x) - a.x)),
              static_cast<double>(a.y + t * (static_cast<long double>(b.y) - a.y))};
}

// The part of the segment a-b within `box` (both ends kept where they lie
// in it); false where none is.
inline bool clip_to(Pt& a, Pt& b, const Box& box) {
    const auto span = clip_span(a, b, box);
    if (!span) return false;
    const Pt p = point_at(a, b, span->first), q = point_at(a, b, span->second);
    a = p;
    b = q;
    return true;
}

// A canvas that keeps what is drawn on it (measuring as `under` does), to
// be drawn on `under` later (`replay`), taken to be drawn elsewhere
// (`take`), or forgotten.
class DrawnAside : public Canvas {
public:
    explicit DrawnAside(Canvas& under) : under_(under) {}
    int width() const override { return under_.width(); }
    int height() const override { return under_.height(); }
    const TextMeasurer& measurer() const override { return under_.measurer(); }
    void line(Pt a, Pt b, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.line(a, b, color, width); });
    }
    void polyline(const std::vector<Pt>& points, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.polyline(points, color, width); });
    }
    void polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) override {
        ops_.push_back([=](Canvas& c) { c.polygon(points, fill, outline); });
    }
    void wash(const std::vector<Pt>& points, Rgb fill, double opacity) override {
        ops_.push_back([=](Canvas& c) { c.wash(points, fill, opacity); });
    }
    void ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override {
        ops_.push_back([=](Canvas& c) { c.ellipse(box, fill, outline, width); });
    }
    void arc(Box box, double start_deg, double end_deg, Rgb color, double width) override {
        ops_.push_back([=](Canvas& c) { c.arc(box, start_deg, end_deg, color, width); });
    }
    void rectangle(Box box, Rgb fill) override {
        ops_.push_back([=](Canvas& c) { c.rectangle(box, fill); });
    }
    void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) override {
        ops_.push_back([at, a = std::string(anchor), t = std::string(text), font, color](Canvas& c) {
            c.text(at, a, t, font, color);
        });
    }
    void text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) override {
        ops_.push_back([middle, t = std::string(text), font, color](Canvas& c) { c.text_turned(middle, t, font, color); });
    }
    void grow_height(int new_height) override {
        ops_.push_back([=](Canvas& c) { c.grow_height(new_height); });
    }
    // Draws everything kept on `under`, in the order it came.
    void replay() {
        for (const auto& op : ops_) op(under_);
        ops_.clear();
    }
    // What is kept, in the order it came, for the caller to draw.
    std::vector<std::function<void(Canvas&)>> take() { return std::exchange(ops_, {}); }

private:
    Canvas& under_;
    std::vector<std::function<void(Canvas&)>> ops_;
};

// A stroke as drawn: its segment and half its width (px; a filled
// polygon's edges none, an outline drawn over them having its own).
struct Stroke {
    Pt a, b;
    double half = 0.0;
};

// A canvas that keeps the segments of what is drawn on it (an arc as
// chords, an ellipse as its box's edges), each with half its width, and
// draws nothing.
class Traced : public Canvas {
public:
    Traced(int w, int h, const TextMeasurer& m) : w_(w), h_(h), m_(m) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    const TextMeasurer& measurer() const override { return m_; }
    void line(Pt a, Pt b, Rgb, double width) override { keep(a, b, width); }
    void polyline(const std::vector<Pt>& p, Rgb, double width) override {
        for (std::size_t kk = 0; kk + 1 < p.size(); ++kk) keep(p[kk], p[kk + 1], width);
    }
    void polygon(const std::vector<Pt>& p, std::optional<Rgb>, std::optional<Rgb>) override {
        for (std::size_t kk = 0; kk < p.size(); ++kk) keep(p[kk], p[(kk + 1) % p.size()], 0.0);
    }
    void ellipse(Box b, std::optional<Rgb>, std::optional<Rgb>, double width) override {
        const Pt c[] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        for (int kk = 0; kk < 4; ++kk) keep(c[kk], c[(kk + 1) % 4], width);
    }
    void arc(Box b, double start, double end, Rgb, double width) override {
        const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, r = (b.x1 - b.x0) / 2.0;
        Pt last{};
        for (int kk = 0; kk <= 24; ++kk) {
            const double a = (start + (end - start) * kk / 24.0) * PI / 180.0;
            const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
            if (kk > 0) keep(last, q, width);
            last = q;
        }
    }
    void rectangle(Box, Rgb) override {}
    void text(Pt, std::string_view, std::string_view, const FontSpec&, Rgb) override {}
    void text_turned(Pt, std::string_view, const FontSpec&, Rgb) override {}
    void grow_height(int h) override { h_ = h; }

    // Adds the strokes kept to `out`, in the order they were drawn, with
    // their widths.
    void add_strokes(std::vector<Stroke>& out) const {
        for (std::size_t kk = 0; kk < segs.size(); ++kk) out.push_back({segs[kk].first, segs[kk].second, halves[kk]});
    }

    std::vector<std::pair<Pt, Pt>> segs;
    std::vector<double> halves;  // half the width of each of segs

private:
    void keep(Pt a, Pt b, double width) {
        segs.emplace_back(a, b);
        halves.push_back(width / 2.0);
    }

    int w_, h_;
    const TextMeasurer& m_;
};

// A canvas that draws through to another and keeps where it drew each
// mark lying wholly beyond a line: the part of a beam a section cut
// discards, with its loads, supports and reactions (or a truss section's).
// wash() then draws those places faint, under a light veil of white, so
// that every mark keeps its colour (and its kind) as drawn.  Until a line
// is set it keeps nothing.
class FaintBeyond : public Canvas {
public:
    explicit FaintBeyond(Canvas& inner) : in_(inner) {}
    // One drawing through to `inner` (a copy of `like`'s canvas) that keeps
    // what `like` kept so far, to go on from there.
    FaintBeyond(Canvas& inner, const FaintBeyond& like)
        : in_(inner), at_(like.at_), along_(like.along_), margin_(like.margin_), on_(like.on_), held_(like.held_),
          text_by_middle_(like.text_by_middle_), whole_(like.whole_), texts_(like.texts_), dots_(like.dots_),
          kept_(like.kept_) {}
    // Marks past `at` by more than `margin` px along `along` (a unit
    // vector) are to be washed.
    // With `text_by_middle`, a text is washed where its middle lies past
    // the line (a load's value beside its arrow on the part discarded by a
    // truss section, reaching back across the section line).
    void set(Pt at, Pt along, double margin, bool text_by_middle = false) {
        at_ = at;
        along_ = along;
        margin_ = margin;
        on_ = true;
        text_by_middle_ = text_by_middle;
    }
    // While held, nothing is kept (the marks a cut draws of the kept
    // part's forces, wherever they stand).
    void hold(bool held) { held_ = held; }
    // Whether a point lies on the part to be washed.
    bool beyond(Pt q) const { return on_ && (q.x - at_.x) * along_.x + (q.y - at_.y) * along_.y > margin_; }
    // Whether a point lies past the line itself (a load acting just beyond
    // a cut, within the margin).
    bool past(Pt q) const { return on_ && (q.x - at_.x) * along_.x + (q.y - at_.y) * along_.y > 1.0; }
    // How far a point lies past the line (px, behind it below zero); 0
    // until a line is set.
    double ahead(Pt q) const { return on_ ? (q.x - at_.x) * along_.x + (q.y - at_.y) * along_.y : 0.0; }
    // While whole, every mark drawn is kept wherever it stands (a load
    // acting on the discarded part, its arrow reaching back across the
    // line), a line in short pieces so that the veil follows it.
    void whole(bool all) { whole_ = all; }
    // A text kept wherever it stands (the name of a load acting on the
    // discarded part, also where its value follows it: "P1 = 20.00 kN"),
    // and its name alone ("P1", its short form where the figure has no
    // room for the value, which the legend then gives).
    void veil_text(std::string t) {
        if (const std::size_t eq = t.find(" = "); eq != std::string::npos) texts_.insert(t.substr(0, eq));
        texts_.insert(std::move(t));
    }
    // A round mark centred at `c` kept wherever it stands (the dot of a
    // joint of the discarded part, on whichever side of the line).
    void veil_dot(Pt c) { dots_.push_back(c); }
    // The veil over every place kept, once (after the layers that draw the
    // discarded part's marks).
    // (Over the places' union, in whole pixels, each pixel once: bands
    // between the places' top and bottom edges, each band's runs of
    // places side by side as one rectangle.)
    void wash() {
        std::vector<double> ys;
        for (Box& b : kept_) {
            b = {std::floor(b.x0), std::floor(b.y0), std::ceil(b.x1), std::ceil(b.y1)};
            ys.push_back(b.y0);
            ys.push_back(b.y1);
        }
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        std::vector<std::pair<double, double>> runs;
        for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
            const double y0 = ys[k], y1 = ys[k + 1];
            runs.clear();
            for (const Box& b : kept_)
                if (b.y0 <= y0 && b.y1 >= y1) runs.emplace_back(b.x0, b.x1);
            std::sort(runs.begin(), runs.end());
            for (std::size_t r = 0; r < runs.size();) {
                double x0 = runs[r].first, x1 = runs[r].second;
                for (++r; r < runs.size() && runs[r].first <= x1; ++r) x1 = std::max(x1, runs[r].second);
                in_.wash({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, Rgb{255, 255, 255}, 0.6);
            }
        }
        kept_.clear();
    }
    int width() const override { return in_.width(); }
    int height() const override { return in_.height(); }
    const TextMeasurer& measurer() const override { return in_.measurer(); }
    void line(Pt a, Pt b, Rgb color, double width) override {
        keep({a, b}, color, width, true);
        in_.line(a, b, color, width);
    }
    void polyline(const std::vector<Pt>& p, Rgb color, double width) override {
        keep(p, color, width, true);
        in_.polyline(p, color, width);
    }
    void polygon(const std::vector<Pt>& p, std::optional<Rgb> fill, std::optional<Rgb> outline) override {
        keep(p, outline ? outline : fill, 1.0);
        in_.polygon(p, fill, outline);
    }
    void wash(const std::vector<Pt>& p, Rgb fill, double opacity) override { in_.wash(p, fill, opacity); }
    void ellipse(Box b, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override {
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const bool veiled = std::any_of(dots_.begin(), dots_.end(),
                                        [&](Pt q) { return std::hypot(q.x - c.x, q.y - c.y) < 0.5; });
        const std::optional<Rgb> col = outline ? outline : fill;
        if (veiled && on_ && !held_ && col && std::min({col->r, col->g, col->b}) < 176)
            kept_.push_back({b.x0 - width / 2.0 - 1.0, b.y0 - width / 2.0 - 1.0, b.x1 + width / 2.0 + 1.0,
                             b.y1 + width / 2.0 + 1.0});
        else
            keep(corners(b), col, width);
        in_.ellipse(b, fill, outline, width);
    }
    void arc(Box b, double start, double end, Rgb color, double width) override {
        keep(corners(b), color, width);
        in_.arc(b, start, end, color, width);
    }
    void rectangle(Box b, Rgb fill) override { in_.rectangle(b, fill); }
    void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) override {
        keep_text(text_box(at, anchor, text, font), text, color);
        in_.text(at, anchor, text, font, color);
    }
    void text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) override {
        keep_text(turned_text_box(middle, text, font), text, color);
        in_.text_turned(middle, text, font, color);
    }
    void grow_height(int h) override { in_.grow_height(h); }

private:
    void keep_text(const Box& b, std::string_view text, Rgb color) {
        const std::size_t eq = text.find(" = ");
        const bool named = texts_.count(std::string(text)) != 0 ||
                           (eq != std::string_view::npos && texts_.count(std::string(text.substr(0, eq))) != 0);
        if (on_ && !held_ && named && std::min({color.r, color.g, color.b}) < 176)
            kept_.push_back({b.x0 - 1.0, b.y0 - 1.0, b.x1 + 1.0, b.y1 + 1.0});
        else if (text_by_middle_ && on_ && !held_ && std::min({color.r, color.g, color.b}) < 176 && ((b.x0 + b.x1) / 2.0 - at_.x) * along_.x +
                                                         ((b.y0 + b.y1) / 2.0 - at_.y) * along_.y > margin_)
            kept_.push_back({b.x0 - 1.0, b.y0 - 1.0, b.x1 + 1.0, b.y1 + 1.0});
        else
            keep(corners(b), color, 0.0);
    }
    static std::vector<Pt> corners(const Box& b) { return {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}; }
    // A mark in a colour light already (white, the faded members) needs
    // no veil.
    void keep(const std::vector<Pt>& pts, std::optional<Rgb> c, double width, bool lines = false) {
        if (!on_ || held_ || pts.empty() || !c || std::min({c->r, c->g, c->b}) >= 176) return;
        const double g = width / 2.0 + 1.0;
        if (whole_) {
            if (!lines || pts.size() < 2) {
                Box b{1e300, 1e300, -1e300, -1e300};
                for (const Pt& q : pts) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
                kept_.push_back({b.x0 - g, b.y0 - g, b.x1 + g, b.y1 + g});
                return;
            }
            // Only the pieces near the canvas: the veil covers nothing
            // beyond it.
            const Box near = grow({0.0, 0.0, static_cast<double>(in_.width()), static_cast<double>(in_.height())}, g + 4.0,
                                  g + 4.0);
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                Pt p = pts[k], q = pts[k + 1];
                if (!clip_to(p, q, near)) continue;
                const int n = std::max(1, trunc_int(std::ceil(std::hypot(q.x - p.x, q.y - p.y) / 4.0)));
                for (int j = 0; j < n; ++j) {
                    const Pt u{p.x + (q.x - p.x) * j / n, p.y + (q.y - p.y) * j / n};
                    const Pt v{p.x + (q.x - p.x) * (j + 1) / n, p.y + (q.y - p.y) * (j + 1) / n};
                    kept_.push_back({std::min(u.x, v.x) - g, std::min(u.y, v.y) - g, std::max(u.x, v.x) + g,
                                     std::max(u.y, v.y) + g});
                }
            }
            return;
        }
        Box b{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : pts) {
            if ((q.x - at_.x) * along_.x + (q.y - at_.y) * along_.y <= margin_) return;
            b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
        }
        kept_.push_back({b.x0 - g, b.y0 - g, b.x1 + g, b.y1 + g});
    }

    Canvas& in_;
    Pt at_{}, along_{};
    double margin_ = 0.0;
    bool on_ = false;
    bool held_ = false;
    bool text_by_middle_ = false;
    bool whole_ = false;
    std::set<std::string> texts_;
    std::vector<Pt> dots_;
    std::vector<Box> kept_;
};

// ---------------------------------------------------------------------------
// The layers of one pass

struct LoadOutlines;

// Where a section cut is drawn, in pixels: its point on the member and the
// member's direction; and where the cut keeps a segment, where its internal
// forces are drawn: `along` runs from the segment's first joint to the
// cut, `up` across it (upward on the page where it can), the shear V
// downward at the segment's face at the cut, the sagging moment M round a
// point of the segment just before it (counter-clockwise where the
// segment lies to the left of the cut), and the distance x from the
// segment's first joint to the cut.
struct CutShape {
    Pt point;
    Pt dir;  // the member's direction, engineering (y up)
    bool keeps = false;
    Pt along, up;
    Pt v_tail, v_tip;
    Pt m_centre;
    double m_radius = 0.0;  // 0: the usual 10 px
    // Where the moment's arc opens (degrees clockwise on the page from the
    // right, as turned_arc takes it; below 0: where moment_arc opens it)
    // and the angle it spans: turned, or shorter, where the usual arc
    // would cross a load's arrow.
    double m_gap = -1.0, m_span = 230.0;
    bool m_free = false;  // the arc keeps clear of every other mark
    bool ccw = true;
    Pt x_from, x_to;
    bool x_dimension = false;  // there is room for it
    // The axial force N, where the cut's step solves for it: drawn as
    // tension, pulling the face away from the kept segment along the
    // member, past the zigzag.
    bool axial = false;
    Pt n_tail, n_tip;
    // Its letter as placed with V and M (cut_labels), drawn with its arrow
    // once the discarded part is faint (cut_axial_forces).
    std::vector<std::function<void(Canvas&)>> n_letter;
};

struct Pass {
    RenderContext& ctx;
    Canvas& d;
    const Scene& scene;
    const View& view;
    double s;
    int W, H;
    const std::set<std::string>& hl;
    double lw;
    std::map<std::string, const SceneMember*> members;
    // Each member's ends in pixels, in the scene's order (member_layer).
    std::vector<std::pair<Pt, Pt>> ends{};
    // The shafts of the sideways point loads (tail, tip), as drawn.
    std::vector<std::pair<Pt, Pt>> sideways{};
    // The shafts of every point load, and the centres of the couples'
    // arcs, as drawn.
    draw::placement::Indexed<std::pair<Pt, Pt>> forces{};
    std::vector<Pt> couples{};
    // Where each of those arcs opens (degrees clockwise on the page from
    // the right, as turned_arc takes it).
    std::vector<double> couple_gaps{};
    // Where each section cut of the scene is drawn, in its order (cut_places).
    std::vector<CutShape> cut_shapes{};
    // The pass's canvas where it draws the part a cut discards faint.
    FaintBeyond* faint = nullptr;
    // Each couple's arc's radius (px) and the angle it spans (degrees), in
    // the order of `couples`.
    std::vector<std::pair<double, double>> couple_rings{};
    // The distributed loads' outlines as drawn, worked out on the first
    // question about them and shared by the passes over one view
    // (figure_loads_distributed.cpp).
    mutable std::shared_ptr<const LoadOutlines> outlines{};
    // `ends` in a grid, made on the first question once they are all
    // there (figure_loads.cpp).
    mutable std::shared_ptr<const draw::placement::Indexed<std::pair<Pt, Pt>>> ends_grid{};
    // Each couple's name or value as written by its arc: its centre and
    // the text's box.
    std::vector<std::pair<Pt, Box>> couple_names{};
    // A truss section's forces as named at the cut ("F" and the member),
    // each name's box and its member: the joint letters, placed after
    // them, keep out of their lines (figure_cuts_truss.cpp).
    std::vector<std::pair<Box, std::string>> cut_names{};
};

// The pass `p` as it stands, drawing into `ctx` and through `faint` (copies
// of its own), its highlights `hl`: to go on with a copy of a pass.
inline Pass pass_on(const Pass& p, RenderContext& ctx, FaintBeyond& faint, const std::set<std::string>& hl) {
    return Pass{ctx,       faint,         p.scene,         p.view,    p.s,           p.W,
                p.H,       hl,            p.lw,            p.members, p.ends,        p.sideways,
                p.forces,  p.couples,     p.couple_gaps,   p.cut_shapes, &faint,     p.couple_rings,
                p.outlines, p.ends_grid,  p.couple_names, p.cut_names};
}
namespace pass_detail {
// Pass's fields in order, so that one added to it is added to pass_on too.
struct PassFields {
    void *ctx, *d, *scene, *view;
    double s;
    int W, H;
    void* hl;
    double lw;
    std::map<std::string, const SceneMember*> members;
    std::vector<std::pair<Pt, Pt>> ends, sideways;
    draw::placement::Indexed<std::pair<Pt, Pt>> forces;
    std::vector<Pt> couples;
    std::vector<double> couple_gaps;
    std::vector<CutShape> cut_shapes;
    void* faint;
    std::vector<std::pair<double, double>> couple_rings;
    std::shared_ptr<const LoadOutlines> outlines;
    std::shared_ptr<const draw::placement::Indexed<std::pair<Pt, Pt>>> ends_grid;
    std::vector<std::pair<Pt, Box>> couple_names;
    std::vector<std::pair<Box, std::string>> cut_names;
};
static_assert(sizeof(Pass) == sizeof(PassFields), "a field added to Pass is copied by pass_on");
}  // namespace pass_detail

// The layers draw_pass runs, each drawing onto the pass's canvas and
// keeping in the pass what the later layers need.

// Supports, members and joint letters (figure_members.cpp).
void supports_layer(Pass& ps);
std::vector<detail::AxialLabel> member_layer(Pass& ps);
// The centres of the releases' circles (radius 4.5 px), as member_layer
// draws them: one on each hinge, one 9 px along a member from an end
// released at a joint that stays rigid for the others.
std::vector<Pt> release_circles(const Pass& ps);
// `early`: the letters of RenderContext::letters_first alone, placed
// before a diagram's values (which the later call then leaves as placed).
void joint_letters(Pass& ps, bool early = false);

// Section cuts and their labels (figure_cuts.cpp): where each is drawn
// (before the members, so that the part a cut discards is drawn faint),
// the cuts, and their labels.
void cut_places(Pass& ps);
void cut_layer(Pass& ps);
// The axial forces N of the beam cuts whose steps solve for them, and
// their letters, over the faint discarded part (figure_cuts_labels.cpp).
void cut_axial_forces(Pass& ps);
// The lever arms of a moment equation's figure, each a dimension line from
// the moment point to its force's line of action, labelled with its length
// (figure_arms.cpp).
void arms_layer(Pass& ps);
// Whether a load acts on the part a cut discards (drawn faint there).
bool acts_beyond_cut(const Pass& ps, const SceneLoad& ld);
void cut_labels(Pass& ps);

// Loads: their arrows or their labels (figure_loads.cpp), and every load's
// labels in their full or short forms (figure_loads_labels.cpp).
void draw_load(Pass& ps, const SceneLoad& ld, bool arrows, bool labels);
void load_labels(Pass& ps);

// An arc round `c` in the way of a couple's (figure_loads.cpp): where it
// opens (centred there, degrees clockwise on the page from the right), its
// radius (px) and the angle it spans (degrees).
struct CoupleRing {
    double gap, radius, span;
};

// A couple's arc as moment_arc draws it, `span` degrees round `c` (230
// there), but with its opening centred at `gap_deg` (clockwise on the page
// from the right; moment_arc's is at 135 counter-clockwise, 45 clockwise),
// the head at the end the turn comes to.
void turned_arc(Canvas& d, Pt c, double r, bool ccw, Rgb color, double s, double gap_deg, double span = 230.0);

// The first ring `clear` takes: opening where `usual` does, else turned on
// 15 degrees at a time, else on a smaller ring (13/16, then 10/16 of its
// radius), else a shorter arc (210, then 190 degrees); with none, `usual`.
CoupleRing first_clear_ring(const CoupleRing& usual, const std::function<bool(const CoupleRing&)>& clear);

// The strokes of a section cut's marks as drawn: its zigzag, its shear's
// and axial force's arrows, and its moment's arc, head and all.
std::vector<std::pair<Pt, Pt>> cut_strokes(const Pass& ps, const CutShape& sh);

// The gap between two segments (0 where they cross).
double segment_gap(Pt p, Pt q, Pt u, Pt v);
// Whether segment_gap(p, q, u, v) < gap: answered false at once where the
// two segments' boxes lie farther apart than that (the gap is no less),
// as a reaction's or a load's tries against every member mostly are.
bool gap_below(Pt p, Pt q, Pt u, Pt v, double gap);

// Appends to `near` the segments of the distributed loads' outlines as
// drawn (their arrows and the line over them) that come within `reach` px
// of `c`.
void distributed_near(const Pass& ps, Pt c, double reach, std::vector<std::pair<Pt, Pt>>& near);
// Appends to `near` the heads of the distributed loads' arrows near `c`
// (each a triangle's three sides, as drawn, within `reach` and a head's
// length of it), which the strokes distributed_near gives leave out.
void distributed_heads_near(const Pass& ps, Pt c, double reach, std::vector<std::pair<Pt, Pt>>& near);
// The areas the distributed loads cover as drawn (along the member and
// back over their arrows' tops), those whose box comes within `reach` px
// of `c`.
std::vector<std::vector<Pt>> distributed_areas_near(const Pass& ps, Pt c, double reach);

// The strokes of the point loads' arrows as draw_load draws them (each
// shaft, a resultant's dashes, each head), those within `reach` px of `c`;
// and the least gap between the centre lines of two sets of strokes (0
// where they cross), to keep an arc drawn on a Traced canvas off them
// (figure_loads.cpp).
std::vector<std::pair<Pt, Pt>> load_arrows_near(const Pass& ps, Pt c, double reach);
// The point loads' arrows that may come within `reach` px of `c`, each
// from its tail to its tip as drawn.
std::vector<std::pair<Pt, Pt>> load_shafts_near(const Pass& ps, Pt c, double reach);
// The zigzag of a section cut across a member of direction `dir` (y up)
// at `c`.
std::vector<Pt> cut_zigzag(Pt c, Pt dir, double s);
double least_gap(const std::vector<std::pair<Pt, Pt>>& a, const std::vector<std::pair<Pt, Pt>>& b);

// The bands of the force diagram as drawn, and whether a box meets one
// (figure_loads_labels.cpp).
std::vector<std::vector<Pt>> diagram_fills(const Pass& ps);
bool box_meets_polygon(const Box& b, const std::vector<Pt>& poly);
// Whether `p` lies inside the polygon `poly` (even-odd rule).
bool point_in_polygon(Pt p, const std::vector<Pt>& poly);

// Reaction arrows and their labels (figure_reactions.cpp).
void reaction_layer(Pass& ps);

}  // namespace ui_tk::figure_render::pass

namespace ui_tk::figure_render::detail {

// The values that act at a joint (a cable's largest tension at its
// support), each beside its joint, on a leader to it or in the legend
// (figure_joint_notes.cpp).  `letters`: the boxes of the joint letters
// drawn.
void joint_notes(RenderContext& ctx, Canvas& d, const Scene& scene, const View& view, double s,
                 const std::vector<Box>& letters);

}  // namespace ui_tk::figure_render::detail
