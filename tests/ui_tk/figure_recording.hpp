// A recording figure canvas with a fixed-metric text measurer, so figure
// geometry and label placement can be checked exactly.
//
// Fake metrics at font size px = max(6, trunc(size)): every character
// advances 0.6·px, the ascender is 0.8·px above the baseline and the
// descender 0.2·px below it.
#pragma once

#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "units.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace figure_test {

using namespace ui_tk::figure_render;

class FixedMeasurer : public TextMeasurer {
public:
    TextMetrics metrics(const FontSpec& font, std::string_view text) const override {
        const double px = std::max(6.0, std::trunc(font.size));
        std::size_t chars = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++chars;
        return TextMetrics{0.8 * px, 0.2 * px, 0.6 * px * static_cast<double>(chars)};
    }
};

struct Op {
    std::string kind;  // line polyline polygon ellipse arc rectangle text grow
    std::vector<Pt> pts;
    Rgb color{};
    std::optional<Rgb> fill, outline;
    double width = 0.0;
    double alpha = 1.0;  // of a polygon's fill
    Box box{};
    double start = 0.0, end = 0.0;
    std::string text, anchor;
    FontSpec font{};
    bool turned = false;  // a text drawn a quarter turn counter-clockwise
};

class RecordingCanvas : public Canvas {
public:
    RecordingCanvas(int w, int h) : w_(w), h_(h) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    const TextMeasurer& measurer() const override { return m_; }
    void line(Pt a, Pt b, Rgb c, double width) override {
        Op op = make("line", c, width);
        op.pts = {a, b};
        ops.push_back(op);
    }
    void polyline(const std::vector<Pt>& p, Rgb c, double width) override {
        Op op = make("polyline", c, width);
        op.pts = p;
        ops.push_back(op);
    }
    void polygon(const std::vector<Pt>& p, std::optional<Rgb> fill, std::optional<Rgb> outline) override {
        Op op = make("polygon", fill.value_or(Rgb{}), 1.0);
        op.pts = p;
        op.fill = fill;
        op.outline = outline;
        ops.push_back(op);
    }
    void wash(const std::vector<Pt>& p, Rgb fill, double opacity) override {
        Op op = make("polygon", fill, 1.0);
        op.pts = p;
        op.fill = fill;
        op.alpha = opacity;
        ops.push_back(op);
    }
    void ellipse(Box b, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override {
        Op op = make("ellipse", {}, width);
        op.fill = fill;
        op.outline = outline;
        op.box = b;
        ops.push_back(op);
    }
    void arc(Box b, double s, double e, Rgb c, double width) override {
        Op op = make("arc", c, width);
        op.box = b;
        op.start = s;
        op.end = e;
        ops.push_back(op);
    }
    void rectangle(Box b, Rgb fill) override {
        Op op = make("rectangle", fill, 0.0);
        op.box = b;
        ops.push_back(op);
    }
    void text(Pt at, std::string_view anchor, std::string_view t, const FontSpec& f, Rgb c) override {
        Op op = make("text", c, 0.0);
        op.pts = {at};
        op.text = std::string(t);
        op.anchor = std::string(anchor);
        op.font = f;
        op.box = text_box(at, anchor, t, f);
        ops.push_back(op);
    }
    void text_turned(Pt middle, std::string_view t, const FontSpec& f, Rgb c) override {
        Op op = make("text", c, 0.0);
        op.pts = {middle};
        op.text = std::string(t);
        op.anchor = "mm";
        op.font = f;
        op.turned = true;
        op.box = turned_text_box(middle, t, f);
        ops.push_back(op);
    }
    void grow_height(int h) override {
        h_ = h;
        ops.push_back(make("grow", {}, 0.0));
    }

    std::vector<Op> of(const std::string& kind) const {
        std::vector<Op> out;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(out), [&](const Op& o) { return o.kind == kind; });
        return out;
    }
    const Op* text_op(const std::string& t) const {
        for (const Op& o : ops)
            if (o.kind == "text" && o.text == t) return &o;
        return nullptr;
    }

    std::vector<Op> ops;

private:
    static Op make(const char* kind, Rgb c, double width) {
        Op op;
        op.kind = kind;
        op.color = c;
        op.width = width;
        return op;
    }

    int w_, h_;
    FixedMeasurer m_;
};

// The recording canvas with the figure fonts' own metrics, for checks of
// where labels of real size land.
class FontRecordingCanvas : public RecordingCanvas {
public:
    using RecordingCanvas::RecordingCanvas;
    const TextMeasurer& measurer() const override { return fonts_; }

private:
    FontMeasurer fonts_;
};

// How far across a drawing its marks reach: the leftmost and rightmost x of
// the marks that begin above `foot` (a legend's band below it aside), and
// each mark that reaches past the canvas's sides (0 to `width`), described.
struct MarksAcross {
    double left = 1e300, right = -1e300;
    std::vector<std::string> outside;
};

inline MarksAcross marks_across(const std::vector<Op>& ops, double width, double foot) {
    MarksAcross out;
    for (const Op& op : ops) {
        double x0 = 1e300, x1 = -1e300;
        if (op.kind == "text") {
            x0 = op.box.x0, x1 = op.box.x1;
        } else {
            for (const Pt& q : op.pts) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        }
        if (x0 > x1) continue;
        const double top = op.kind == "text" ? op.box.y0 : op.pts.empty() ? 0.0 : op.pts[0].y;
        if (top < foot) out.left = std::min(out.left, x0), out.right = std::max(out.right, x1);
        if (!(x0 >= 0.0 && x1 <= width))
            out.outside.push_back(op.kind + " \"" + op.text + "\" from " + std::to_string(x0) + " to " +
                                  std::to_string(x1) + " of " + std::to_string(width));
    }
    return out;
}

// The geometry the figure tests measure with (px): a point's distance from a
// box (0 inside it), the gap between two boxes (0 where they meet), a point's
// distance from a segment.
inline double distance(const Box& b, Pt p) {
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
    const double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    return std::hypot(dx, dy);
}

inline double gap(const Box& a, const Box& b) {
    const double dx = std::max({a.x0 - b.x1, 0.0, b.x0 - a.x1});
    const double dy = std::max({a.y0 - b.y1, 0.0, b.y0 - a.y1});
    return std::hypot(dx, dy);
}

inline double to_segment(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
    return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
}

// The distance from a box to a segment (0 where the segment meets it).
inline double box_to_segment(const Box& b, Pt p, Pt q) {
    if (ui_tk::figure_render::detail::seg_hits_box(p, q, b)) return 0.0;
    double best = std::min(distance(b, p), distance(b, q));
    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        best = std::min(best, to_segment(c, p, q));
    return best;
}

// Whether a leader joins text `t` to one of its own members: a line of
// the text's colour from within 4 px (times s) of its box to within 2 px
// of one of the segments `own` names in `members`.
inline bool led_to_own(const std::vector<Op>& ops, const Op& t, const std::set<std::size_t>& own,
                       const std::vector<std::pair<Pt, Pt>>& members, double s) {
    return std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
        if (op.kind != "line" || op.pts.size() != 2 || op.color != t.color) return false;
        for (int e = 0; e < 2; ++e)
            if (distance(t.box, op.pts[e]) < 4.0 * s && std::any_of(own.begin(), own.end(), [&](std::size_t k) {
                    return to_segment(op.pts[1 - e], members[k].first, members[k].second) < 2.0;
                }))
                return true;
        return false;
    });
}

// The members (by their place in the scene's list) whose member force a
// figure's text gives: those whose value reads as `text`.
inline std::set<std::size_t> valued_by(const Scene& scene, const std::string& text) {
    std::set<std::size_t> own;
    for (std::size_t k = 0; k < scene.members.size(); ++k)
        if (const auto it = scene.axial_texts.find(scene.members[k].key);
            it != scene.axial_texts.end() && it->second == text)
            own.insert(k);
    return own;
}

// The texts drawn, but those of blanks only.
inline std::vector<const Op*> texts_of(const std::vector<Op>& ops) {
    std::vector<const Op*> out;
    for (const Op& op : ops)
        if (op.kind == "text" && op.text.find_first_not_of(' ') != std::string::npos) out.push_back(&op);
    return out;
}

// The unit system set to US for the scope's life where `us` (a figure's
// labels take their units when its scene is built), the one before put
// back after.
struct UnitSystemScope {
    std::string was = units::system();
    explicit UnitSystemScope(bool us) {
        if (us) units::set_system("US");
    }
    ~UnitSystemScope() { units::set_system(was); }
    UnitSystemScope(const UnitSystemScope&) = delete;
    UnitSystemScope& operator=(const UnitSystemScope&) = delete;
};

// Writes `f` drawn w x h at scale s to <folder>/<name>.png, every character
// of the name but letters and digits made '_' (figures to be looked at).
inline void write_figure_png(const std::string& folder, std::string name,
                             const solution::schema::Figure& f, int w, int h, double s) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png = platform::gfx::png_bytes(render(f.scene.value(), w, h, s, f.highlights));
    if (std::FILE* fp = std::fopen((folder + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// Whether point p lies inside polygon poly (even-odd rule).
inline bool inside(Pt p, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
        if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
            p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
            in = !in;
    return in;
}


// What is wrong with the spacing of the distributed loads' arrows drawn in
// `ops` (lines and polylines of colour `c`, at scale `s`) along a straight
// level beam, each run of loads that continue one another (a load's line
// ending where the next one's begins) taken as one: "" where nothing is.
// The figure's spacing `pitch` is about 38 px (times s), so that the
// longest run holds a whole number of it.  Along a run its stations (the
// points of its line with an arrow, and those too low for one: 6 px, times
// s, at most) stand no nearer each other than 0.6 of the spacing and no
// further apart than 1.5 of it (but a run too short for more than its
// two ends' is shorter than that); each place where two of its loads meet has
// one arrow, or one within 0.6 of the spacing of it.  And its stations are
// even: each gap between them within 25 % of the run's own (the middle
// one), and of the gaps beside it, but by a quarter of that more or less
// at each end where a joint took a station.  (A joint's point without an
// arrow stands for a station only where its arrow is too low to be drawn
// and the gap it falls in is too wide without it: wider than 1.5 of the
// run's middle gap or of the spacing.)
inline std::string arrow_run_faults(const std::vector<Op>& ops, Rgb c, double s) {
    struct Line {
        std::vector<Pt> pts;
    };
    std::vector<Line> lines;
    std::vector<std::pair<Pt, Pt>> arrows;
    for (const Op& o : ops) {
        if (o.color != c) continue;
        if (o.kind == "polyline" && o.pts.size() >= 2) {
            Line l{o.pts};
            std::sort(l.pts.begin(), l.pts.end(), [](Pt a, Pt b) { return a.x < b.x; });
            lines.push_back(std::move(l));
        } else if (o.kind == "line" && o.pts.size() == 2 && std::fabs(o.pts[0].x - o.pts[1].x) < 0.01 &&
                   o.pts[1].y > o.pts[0].y + 0.5) {
            arrows.emplace_back(o.pts[0], o.pts[1]);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.pts.front().x < b.pts.front().x; });
    const auto near = [](Pt a, Pt b, double d) { return std::hypot(a.x - b.x, a.y - b.y) <= d; };
    // The runs: each a chain of lines, one beginning where the one before ends.
    std::vector<std::vector<const Line*>> runs;
    for (const Line& l : lines) {
        bool joined = false;
        for (auto& r : runs)
            if (near(r.back()->pts.back(), l.pts.front(), 0.5)) {
                r.push_back(&l);
                joined = true;
                break;
            }
        if (!joined) runs.push_back({&l});
    }
    const auto arrows_at = [&](Pt q) {
        std::vector<const std::pair<Pt, Pt>*> out;
        for (const auto& a : arrows)
            if (near(a.first, q, 0.01)) out.push_back(&a);
        return out;
    };
    const auto length = [](const std::vector<const Line*>& r) { return r.back()->pts.back().x - r.front()->pts.front().x; };
    double longest = 0.0;
    for (const auto& r : runs) longest = std::max(longest, length(r));
    const double pitch = longest / std::max(1.0, std::round(longest / (38.0 * s)));
    std::string out;
    const auto fault = [&](const std::string& what) {
        if (out.size() < 2000) out += what + "; ";
    };
    for (const auto& r : runs) {
        // (Its base: where its arrows end.  Only runs whose arrows all end
        // on one level line are looked at.)
        std::vector<double> bases;
        for (const Line* l : r)
            for (const Pt& q : l->pts)
                for (const auto* a : arrows_at(q)) bases.push_back(a->second.y);
        if (bases.empty()) continue;
        const auto [lo, hi] = std::minmax_element(bases.begin(), bases.end());
        if (*hi - *lo > 0.5) continue;
        const double base = *hi;
        std::vector<double> stations;  // x of each
        std::vector<double> joints, low_joints;
        for (std::size_t k = 0; k < r.size(); ++k) {
            if (k > 0) joints.push_back(r[k]->pts.front().x);
            for (const Pt& q : r[k]->pts) {
                const std::size_t n = arrows_at(q).size();
                if (n == 0 && base - q.y > 6.0 * s + 0.5) continue;
                const bool at_joint = (k > 0 && &q == &r[k]->pts.front()) || (k + 1 < r.size() && &q == &r[k]->pts.back());
                if (n == 0 && at_joint) {
                    low_joints.push_back(q.x);
                    continue;
                }
                // (A joint's point, the end of one line and the start of
                // the next, once.)
                if (!stations.empty() && std::fabs(stations.back() - q.x) < 0.01) continue;
                if (n > 1) fault(std::to_string(n) + " arrows at x = " + std::to_string(q.x));
                stations.push_back(q.x);
            }
        }
        const auto middle_gap = [&] {
            std::vector<double> gaps;
            for (std::size_t k = 0; k + 1 < stations.size(); ++k) gaps.push_back(stations[k + 1] - stations[k]);
            if (gaps.empty()) return 0.0;
            std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
            return gaps[gaps.size() / 2];
        };
        if (const double mid = middle_gap(); mid > 0.0)
            for (const double x : low_joints) {
                const auto after = std::upper_bound(stations.begin(), stations.end(), x);
                if (after != stations.begin() && after != stations.end() &&
                    *after - *(after - 1) > 1.5 * std::min(mid, pitch))
                    stations.insert(after, x);
            }
        const std::string where = "the run from x = " + std::to_string(r.front()->pts.front().x) + " to " +
                                  std::to_string(r.back()->pts.back().x) + " (spacing " + std::to_string(pitch) + ")";
        for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
            const double gap = stations[k + 1] - stations[k];
            // (A run shorter than that has its two ends' only.)
            if ((gap < 0.6 * pitch - 0.5 && stations.size() > 2) || gap > 1.5 * pitch + 0.5)
                fault(where + ": arrows " + std::to_string(gap) + " px apart at x = " + std::to_string(stations[k]));
        }
        // (Even: the middle gap the run's own.)
        const auto is_joint = [&](double x) {
            return std::any_of(joints.begin(), joints.end(), [&](double j) { return std::fabs(j - x) < 0.01; });
        };
        if (const double mid = middle_gap(); stations.size() > 3 && mid > 0.0) {
            const auto joint_ends = [&](std::size_t k) {
                return (is_joint(stations[k]) ? 1.0 : 0.0) + (is_joint(stations[k + 1]) ? 1.0 : 0.0);
            };
            for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
                const double gap = stations[k + 1] - stations[k], slack = 0.27 * mid * joint_ends(k);
                if (gap < mid / 1.25 - slack - 0.5 || gap > 1.25 * mid + slack + 0.5)
                    fault(where + ": arrows " + std::to_string(gap) + " px apart at x = " + std::to_string(stations[k]) +
                          " where the run's others are " + std::to_string(mid) + " apart");
                if (k + 2 < stations.size() && joint_ends(k) + joint_ends(k + 1) == 0.0) {
                    const double next = stations[k + 2] - stations[k + 1];
                    if (std::max(gap, next) > 1.25 * std::min(gap, next) + 0.5)
                        fault(where + ": arrows " + std::to_string(gap) + " then " + std::to_string(next) +
                              " px apart at x = " + std::to_string(stations[k]));
                }
            }
        }
        for (const double j : joints) {
            const bool held = std::any_of(stations.begin(), stations.end(),
                                          [&](double x) { return std::fabs(x - j) <= 0.6 * pitch + 0.5; });
            if (!held) fault(where + ": no arrow at or by its joint at x = " + std::to_string(j));
        }
    }
    return out;
}

}  // namespace figure_test
