// Internal to the force diagram's files (src/ui_tk/figure_diagrams*.cpp):
// the sizes a value label is measured and drawn at, the bands kept within
// their sectors at the knees, the values a diagram gives with the places
// each may take (figure_diagrams_values.cpp), the end values at the knees
// (figure_diagrams_knees.cpp), the layout that places them
// (figure_diagrams_layout*.cpp) and a document figure's values it left
// out, on longer leaders (figure_diagrams_document.cpp, through their own
// bands figure_diagrams_own_band.cpp).
#pragma once

#include "ui_tk/box_grid.hpp"
#include "ui_tk/figure_pass.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

// The text size a diagram value label is measured at for its place: the
// viewer draws it at 10 points (about 13.3 pixels), the figure at 10.5.
inline constexpr double DIAGRAM_LABEL_MEASURE = 13.5;
inline constexpr double FIGURE_LABEL_SIZE = 10.5;

// The sizes of a diagram value label, as fractions of its usual size.  A
// figure's values are one size (a smaller one would read as a lesser kind
// of value): a value with no free place by its ordinate goes on a leader,
// else it is left out and counted.
inline constexpr double LABEL_SIZES[] = {1.0};

// Whether a and b stand less than r apart, as std::hypot tells: from the
// squares where they leave no doubt.
inline bool nearer_than(Pt a, Pt b, double r) {
    const double dx = a.x - b.x, dy = a.y - b.y, d2 = dx * dx + dy * dy, r2 = r * r;
    if (r > 0.0 && d2 < r2 * (1.0 - 1e-12)) return true;
    if (r > 0.0 && d2 > r2 * (1.0 + 1e-12)) return false;
    return std::hypot(dx, dy) < r;
}
// Whether they stand more than r apart, as std::hypot tells.
inline bool farther_than(Pt a, Pt b, double r) {
    const double dx = a.x - b.x, dy = a.y - b.y, d2 = dx * dx + dy * dy, r2 = r * r;
    if (r > 0.0 && d2 > r2 * (1.0 + 1e-12)) return true;
    if (r > 0.0 && d2 < r2 * (1.0 - 1e-12)) return false;
    return std::hypot(dx, dy) > r;
}
// Where the segment from a, running (dx, dy), crosses the edge p-q: the
// fraction t (0 < t < 1) of the segment at the crossing, where it does.
inline std::optional<double> crossing_along(Pt a, double dx, double dy, Pt p, Pt q) {
    const double ex = q.x - p.x, ey = q.y - p.y, den = dx * ey - dy * ex;
    if (den == 0.0) return std::nullopt;
    const double t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / den;
    const double w = ((p.x - a.x) * dy - (p.y - a.y) * dx) / den;
    if (t > 0.0 && t < 1.0 && w >= 0.0 && w <= 1.0) return t;
    return std::nullopt;
}
// Whether box b lies within r of p (its distance from p, as std::hypot
// tells, at most r; with `strictly`, less than r): from the squares where
// they leave no doubt.
inline bool box_within(const Box& b, Pt p, double r, bool strictly = false) {
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1}), dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    const double d2 = dx * dx + dy * dy, r2 = r * r;
    if (r > 0.0 && d2 < r2 * (1.0 - 1e-12)) return true;
    if (r > 0.0 && d2 > r2 * (1.0 + 1e-12)) return false;
    return strictly ? std::hypot(dx, dy) < r : std::hypot(dx, dy) <= r;
}

// The largest ordinate's value (at least 1e-12).
double diagram_peak(const SceneDiagram& diag);

// A diagram's member as laid out in the model: its joints, where they
// stand, and its values along it (x from i, value).
struct FacingMember {
    std::string i, j;
    Pt A, B;
    const std::vector<std::pair<double, double>>* points = nullptr;
};

// Where two members meeting at no joint and crossing nowhere (one beside
// or over the other, or a column under a neighbouring bay's rafter) have
// bands facing each other across the gap between them: along rays square
// to either from its stations and from across the other's, the gap (model
// units) and the two ordinates facing across it, the other's as far as
// the ray runs in its band, for gaps up to `within`; only those that some
// scale finds the tightest (none as narrow with as much across it).
std::vector<FacingLimit> facing_limits(const std::vector<FacingMember>& members, double within);

// The diagram's pixels per unit of its quantity at the figure's scale `s`:
// its largest ordinate 46 s px, but less where two members meeting at no
// joint have bands facing each other across the gap between them (facing_limits:
// the diagram's own, or a part's the whole's), so that the two ordinates
// across it sum to less than the gap by 4 px (times s), down to a quarter
// of that.
double ordinate_scale(const View& view, const SceneDiagram& diag, double s);

// The side of a member's band at a knee: points p with keep·(b × (p − J))
// not negative, J the joint and b the way the line the two bands there
// part along runs (pixels: the corner's bisector, or where both bands
// stand in the corner and one is of one value there, the way to the point
// where their far edges cross, each its band's outline from its ordinate
// at the joint); or,
// with `line`, the way a member runs from the joint whose line the end
// ordinate of a band alone in its corner reaches (lead_sides), which cuts
// nothing.
struct KneeSide {
    Pt J, b;
    double keep = 1.0;
    bool line = false;
    double of(Pt p) const { return keep * (b.x * (p.y - J.y) - b.y * (p.x - J.x)); }
};
using KneeSides = std::unordered_map<std::string, std::vector<KneeSide>>;

// Each member's sides at the knees it meets (none for a member meeting
// others only straight on, nor at a corner no other band shares with its
// own; `amp` pixels per unit of the diagram's quantity, for the bands of
// those turning to their members' other sides near a joint; `s` the
// figure's scale).
KneeSides knee_sides(const View& view, const SceneDiagram& diag, double amp, double s);

// (detail::DiagramSidesKept.)
using SidesKept = detail::DiagramSidesKept;
// Whether the layouts and tries of one drawing share what they find alike
// (SidesKept, LayoutKept: on; off only in the tests that draw without it
// to compare).
void set_layouts_shared(bool on);
bool layouts_shared();

// `poly` cut to the sides (Sutherland-Hodgman).
std::vector<Pt> clip_to(std::vector<Pt> poly, const std::vector<KneeSide>& sides);

// The stations of a member's band that the figure draws through (their
// indices, in order): a station less than a pixel from the next is passed
// over where the outline runs within a quarter pixel of its ordinate's end.
std::vector<std::size_t> drawn_stations(const std::vector<Pt>& base, const std::vector<Pt>& ord,
                                        const std::vector<double>& vals);

// A member's band as the figure draws it: the feet of its ordinates on
// the member, their ends and their values, through drawn_stations
// (pixels; none for a member of no length).
struct BandLine {
    std::vector<Pt> base, ord;
    std::vector<double> vals;
};
BandLine band_line(const View& view, const DiagramMember& m, double amp);

// The sides each member's band is cut at: at every joint where it meets
// another member of the diagram at an angle, however shallow, the line
// (KneeSide) each corner it makes there parts the two bands along, where
// the other band reaches into it too (`amp` pixels per unit of the diagram's quantity), but for two whose
// bands are each deeper than their own members are long (a crowded
// frame's), which overlap along them.
using CutSides = std::unordered_map<std::string, std::vector<KneeSide>>;
CutSides band_cuts(const View& view, const SceneDiagram& diag, double amp, double s);

// The sides an end value's leader starts inside of (lead_at_cut): each
// band's cuts (band_cuts), and where one band alone stands in a corner of
// a right angle or more at a joint, the lines of the two members there
// (`line`): a whole band's end ordinate reaches its neighbour's at a right
// angle, on the neighbour's band's edge.  cuts_of(lead_sides(...)) are
// band_cuts(...).
CutSides lead_sides(const View& view, const SceneDiagram& diag, double amp, double s);
CutSides cuts_of(const CutSides& leads);

// The outline strokes of a band cut at `sides` (band_cuts), as the
// figure draws them: its line of ordinates' ends cut as its wash is,
// closed along the cut to its joint there; at an uncut knee, its end
// ordinate.
std::vector<std::vector<Pt>> cut_outlines(const View& view, const DiagramMember& m, const std::vector<Pt>& base,
                                          const std::vector<Pt>& ord, const std::vector<KneeSide>& sides,
                                          const KneeSides& knees);

// The strokes of the supports' glyphs as the figure draws them (a roller's
// wheels by their squares).
std::vector<std::pair<Pt, Pt>> support_glyph_strokes(const Scene& scene, const View& view, double s,
                                                     const TextMeasurer& measurer);
// The same, each stroke once (a glyph's outline drawn over its fill gives
// its edges twice, and a leader's way out crosses one edge).
std::vector<std::pair<Pt, Pt>> support_glyph_strokes_once(const Scene& scene, const View& view, double s,
                                                          const TextMeasurer& measurer);

// Whether a leader from a to b runs along the glyph stroke c–d for more
// than a few pixels (a value at a fixed foot, level with the glyph's base
// line): it would read as part of the support.
bool leader_along_stroke(Pt a, Pt b, Pt c, Pt d);
// Whether a leader from a to b crosses the glyph stroke c–d, or runs along
// it.
bool leader_crosses_stroke(Pt a, Pt b, Pt c, Pt d);

// The place of the note of the values a layout leaves out, where it can be
// told before the search: given the fewest values the layout leaves out
// (those with no room at all) and the most (all of them), the box of the
// note of any count between, or none (the count's digits not yet known).
using NoteBox = std::function<std::optional<Box>(std::size_t fewest, std::size_t most)>;

// diagram_label_layout; with `room`, which values have room at all: given
// from a layout of the same figure with fewer marks, only those that had
// room there are looked at again (a mark more leaves none more room).
// With `note`, the note's place is kept clear where it gives one
// (`noted`): the layout is then the one a layout given it among its marks
// makes.
// With `kept`, what it shares with the layouts of the same drawing laid
// out before it (LayoutKept) is taken from there, and kept there for
// those after it.
// With `top`, what it asked of the marks along the figure's top is kept
// there (TopAsked).
struct LayoutKept;
struct TopAsked;
std::vector<DiagramLabelRecord> layout_labels(const Scene& scene, const View& view, double s, const RenderContext* marks,
                                              std::vector<bool>* room, const NoteBox* note = nullptr,
                                              bool* noted = nullptr, LayoutKept* kept = nullptr,
                                              TopAsked* top = nullptr);

// What a layout asked of the figure's marks above `below` (the band along
// its top where the note of the values left out stands) and found free of
// them: the box of each such place, and the span of each such leader.  A
// place or leader on a mark stays on it given more marks, and one found
// free stays free of a mark that its box (a leader's span) does not meet:
// so that a document figure's layout that stayed within its search's
// budget ends as it did given such a mark besides, the room it found for
// each value given it back (`room`: no value gains room, and the places
// tested are no more).  Whether it is such a layout: `exact`.
struct TopAsked {
    double below = 0.0;
    std::vector<Box> asked;
    bool exact = false;
    void ask(const Box& b) {
        if (b.y0 < below) asked.push_back(b);
    }
    // Whether the layout, given `mark` among its marks, ends as it did
    // (`margin`: how far off a test's box it must stand).
    bool same_with(const Box& mark, double margin) const {
        if (!exact || !(mark.y1 + margin < below)) return false;
        const Box m{mark.x0 - margin, mark.y0 - margin, mark.x1 + margin, mark.y1 + margin};
        return std::none_of(asked.begin(), asked.end(), [&](const Box& b) {
            return !(b.x1 < m.x0 || m.x1 < b.x0 || b.y1 < m.y0 || m.y1 < b.y0);
        });
    }
};

// A text's metrics in the label font at `px` at scale 1, times s: a layout
// reads the same at every scale.
TextMetrics scaled_metrics(const TextMeasurer& measurer, double s, double px, std::string_view text);

// ---------------------------------------------------------------------------
// The values a diagram gives (figure_diagrams_values.cpp)

// The offset of a value's place from its ordinate's end, outward and
// along its member, with the distance it is counted at.
struct PlaceOffset {
    double distance, out, shift;
};

// A value's places, nearest the first first: the offsets round its
// ordinate's end that every value of its label size and way shares, each
// worked out where it is asked for (a large frame's values try a few of
// some hundreds), then any places of its own after them.  Read as a
// vector of (distance, centre).
class Places {
public:
    using value_type = std::pair<double, Pt>;
    Places() = default;
    Places(std::shared_ptr<const std::vector<PlaceOffset>> offsets, Pt source, Pt out_dir, Pt along)
        : offsets_(std::move(offsets)), base_(offsets_ ? offsets_->size() : 0), source_(source), out_(out_dir),
          along_(along) {}

    std::size_t size() const { return base_ + own_.size(); }
    bool empty() const { return size() == 0; }
    value_type operator[](std::size_t i) const {
        if (i >= base_) return own_[i - base_];
        const PlaceOffset& f = (*offsets_)[i];
        return {f.distance, {source_.x + f.out * out_.x + f.shift * along_.x,
                             source_.y + f.out * out_.y + f.shift * along_.y}};
    }
    // How many of the places, from the first, are the shared offsets.
    std::size_t shared() const { return base_; }
    void push_back(const value_type& p) { own_.push_back(p); }
    // These places instead of all.
    void assign(std::vector<value_type> all) {
        offsets_.reset();
        base_ = 0;
        own_ = std::move(all);
    }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Places::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        const_iterator(const Places* of, std::size_t at) : of_(of), at_(at) {}
        value_type operator*() const { return (*of_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator& o) const { return at_ != o.at_; }

    private:
        const Places* of_;
        std::size_t at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::shared_ptr<const std::vector<PlaceOffset>> offsets_;
    std::size_t base_ = 0;
    Pt source_{}, out_{}, along_{};
    std::vector<value_type> own_;
};

// One value label to place, in the diagram's order.
struct Pending {
    const DiagramMember* member;
    std::size_t idx;
    const DiagramLabel* label;
    // Where it stands by and its leader starts from: its ordinate's end,
    // but at a joint where its band is cut short of that end
    // (lead_at_cut), a point of its own band's outline as washed; and the
    // ordinate's end itself.
    Pt source, out_dir;
    Box probe;
    Pt end{};
    std::vector<Box> smaller;  // the probe at each of LABEL_SIZES but the first
    double step_along = 0.0, first = 0.0;
    Places places;  // nearest the first first
    // How many of the places, from the first, are the offsets in their
    // order by distance (none where a jump's twins stand among them; a
    // knee's twins and the finer places come after them).
    std::size_t sorted = 0;
    // The text as the figure draws it at each of LABEL_SIZES (measured
    // once: each place only moves it).
    std::array<TextMetrics, std::size(LABEL_SIZES)> drawn{};
    // And at the whole pixels the figure's font takes at scale s.
    std::array<TextMetrics, std::size(LABEL_SIZES)> whole{};
};

// The values the diagram labels, each with the places it may take, in
// the diagram's order; each ordinate's end goes into `sources` under its
// index.  An end value at a joint is led to from inside its own band
// where `leads` (lead_sides) tell it so (lead_at_cut); a value the same
// all along its member stands at an ordinate whose end lies in no other
// member's band of `bands` (as washed) where one does.
struct Bands;
std::vector<Pending> pending_values(const View& view, const SceneDiagram& diag, double s, const TextMeasurer& measurer,
                                    box_grid::BoxGrid& sources, const CutSides& leads, const Bands* bands = nullptr);

// How much a student needs each pending value where values compete for
// room, the most first: 0 for the figure's largest positive and largest
// negative value; 1 for each member's largest of each sign and a value at
// a knee or a ridge (`at_knee`) or at a supported joint; 2 for the rest.
std::vector<int> value_priorities(const View& view, const SceneDiagram& diag, const std::vector<Pending>& pending,
                                  const std::vector<bool>& at_knee, const std::set<std::string>& supported,
                                  double amp);

// Each member's band as drawn, between the member and its ordinates: a
// value reads as its own member's where its own band is nearer it than
// any other member's (but one with the same value at the same point, a
// continuous beam's support moment given once for both); and where
// other members meet at the end its ordinate stands at (a frame's
// corner), over its own member's length, not beyond the joint.
struct BandShape {
    std::string member;
    std::vector<Pt> poly;
    Pt a, b;  // the member's ends, pixels
    std::vector<Pt> fill;  // the band as the figure fills it (poly, too: cut at its joints, band_cuts)
    // The extents of poly's edges in runs of BAND_RUN (edge k from corner
    // k - 1 to corner k), so that a distance to the outline looks only at
    // the runs that may hold its nearest edge.
    std::vector<Box> runs;
    std::vector<Box> fill_runs;  // the same of fill
};
inline constexpr std::size_t BAND_RUN = 8;
// The runs of poly's edges (BandShape::runs).
std::vector<Box> band_runs(const std::vector<Pt>& poly);
struct Bands {
    std::vector<BandShape> bands;
    draw::placement::Indexed<Box> band_boxes, fill_boxes;
    std::unordered_map<std::string, std::size_t> band_of;
    // How many members of the diagram meet at each joint.
    std::unordered_map<std::string, int> meeting;
    // Every value of the diagram at its ordinate's end, by member: (text,
    // end, the ordinate's foot on the member).
    std::unordered_map<std::string, std::vector<std::tuple<std::string, Pt, Pt>>> values_of;
};
Bands diagram_bands(const View& view, const SceneDiagram& diag, double amp, const CutSides& cuts);

// ---------------------------------------------------------------------------
// The end values at a frame's knees (figure_diagrams_knees.cpp)

// A beam's end value at a knee (q, whose ordinate's foot is the joint) has
// its ordinate run down the column, and the places beside it by the
// ordinate touch the column's line: each such place gets a twin moved back
// along its own member to stand just clear of the line, after all its
// places (`lines`: the member lines, found through `line_grid`).
void add_line_twins(Pending& q, const View& view, const std::vector<std::pair<Pt, Pt>>& lines,
                    const box_grid::BoxGrid& line_grid, double amp, double s);

// The places beside its own band's outline an end value at a knee may
// take, after its others: just outside the outline (a few pixels, its
// text centred on the outline's point or with a corner there) at points
// a couple of pixels apart along its member from the knee, as far as
// KNEE_REACH or to where the band's sign turns.  Where the other
// member's band surrounds its ordinate's end, the nearest of them is where
// its own band comes out of the other's.
void add_outline_places(Pending& q, const View& view, double amp, double s);

// An end value's leader's start at a joint where its band is cut (at
// `sides`, lead_sides) short of its ordinate's end, which then lies on
// another member's side of the cut or on the cut itself, or where its
// whole band's end stands less than 4 px (times s) inside its own side of
// a neighbour's line (a beam's end ordinate run down a column whose band
// stands on its far side, touching that band's edge): the point of its
// own band's outline, from that end on along its member, where it first
// stands 4 px (times s) inside its own side of every cut and line there,
// before its outline crosses its member (a small value's band, all in the
// cut, may cross it first) and within a quarter of its member from the
// joint; else the point of its member's line nearest the joint that
// stands so far in; else, where a neighbour's whole band reaches its
// member's line there (that line is then that band's edge), the point
// inside its own band within that quarter nearest the joint that stands
// so far in, or, in a band too shallow for it, the one farthest in (a
// pixel, times s, at least).  None where its ordinate's end is on its own
// side or under the joint's dot (JOINT_DOT), or no point is so near the
// joint.  With `from_band`, that point for every end value at such a
// joint (a document figure's, whose leader from its ordinate's end would
// run over another member's fill): for one inside its own side, its end
// itself or all but; for an ordinate shorter than the dot, whose end lies
// in the corner of every band meeting its own there, the point of its
// outline (a sliver along its member's line) so far in, past the dot.
std::optional<Pt> lead_at_cut(const DiagramMember& m, double value, Pt source, Pt out_dir, const View& view,
                              const std::vector<KneeSide>& sides, double amp, double s, bool from_band = false);

// Farther starts for such an end value (its leader's start `lead`, from
// lead_at_cut) that finds no place from there: points of its band's
// outline, where that is of its sign, and of its member's line, 1.5 to 4
// times as far along its member from the joint, within half its member,
// each 4 px (times s) inside every cut there.
std::vector<Pt> farther_leads(const DiagramMember& m, double value, Pt source, Pt lead, const View& view,
                              const std::vector<KneeSide>& sides, double amp, double s);

// Other starts for a value whose leader from its ordinate's end `end`
// runs over another member's fill: points of its own band's outline
// (the fills `own`), 3 px (times s) apart along it, from 2 to 60 px from
// that end, none `by_other` (by another member's fill), each 4 px from
// the others, at most 16, nearest first.
std::vector<Pt> outline_leads(const std::vector<const std::vector<Pt>*>& own, Pt end,
                              const std::function<bool(Pt)>& by_other, double s);

// How near its own band an end value at a knee stands to read as its
// own (pixels, times the scale): beside its outline; and how far from its
// ordinate's end it may stand so (its text).
inline constexpr double KNEE_TOUCH = 10.0;
inline constexpr double KNEE_REACH = 60.0;
// The radius of a joint's dot as the figure draws it (px, times s).
inline constexpr double JOINT_DOT = 3.0;

// The distance from box b to the band `poly` (0 where they meet or b's
// centre lies inside): every edge taken whole, a long straight one too.
// Given poly's runs (band_runs), it looks only at the edges within
// `within` of b: farther, it gives some distance beyond `within`.
double box_to_band(const Box& b, const std::vector<Pt>& poly, const std::vector<Box>& runs, double within);
// Whether box b meets a band's fill, as box_to_band tells.
bool over_any_fill(const Bands& bands, const Box& b);

// Whether another member's value, the same text as q's, whose ordinate
// runs from `at` to `end`, gives q's value too: its ordinate ends where
// q's does (a member in line with q's), or stands at q's joint and goes
// within 60 degrees of q's way (the ridge of a roof pitched under 30
// degrees), where the eye reads the two ordinates as one.  At a knee
// (a portal's, a gable's eaves), where the two go more apart, each
// member's value stands by its own band.
inline bool gives_it_too(const Pending& q, Pt end, Pt at, double amp, double s) {
    if (std::hypot(end.x - q.end.x, end.y - q.end.y) < 3.0 * s) return true;
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    if (std::hypot(at.x - foot.x, at.y - foot.y) >= 0.5) return false;
    const double theirs = std::hypot(end.x - at.x, end.y - at.y);
    if (ordinate < 0.5 || theirs < 0.5) return true;
    return ((end.x - at.x) * q.out_dir.x + (end.y - at.y) * q.out_dir.y) / theirs > 0.5;
}

// Whether end value q at a knee, centred at c in LABEL_SIZES[size], reads
// as its own member's (its band `own`), as a textbook sets it: its text
// beside its own band's outline (within KNEE_TOUCH), off every other
// member's band as washed (cut at its joints) and nearer its
// own band than any other, its white box cutting no band's outline (but
// standing over its own band, the last resort).  A band that gives its
// value too (gives_it_too) is its own too.  A value whose ordinate's end
// its band's cut leaves on another member's side stands where its outline
// comes out of the cut, often where the two outlines cross: every band
// whose value at the joint reads otherwise stands at least twice as far
// from its text as its own band does.
bool reads_as_own(const Bands& bands, std::size_t own, const Pending& q, Pt c, std::size_t size, double amp, double s);

// Whether box `b` (centre `c`) meets the band outline `poly`: an edge
// crosses it or its centre lies inside.
bool meets_band(const Box& b, Pt c, const std::vector<Pt>& poly);
// The same, each edge measured exactly (meets_band samples a long edge,
// and may miss one clipping a corner of b): as the figure draws it.
bool meets_band_exactly(const Box& b, Pt c, const std::vector<Pt>& poly);
// The distance from c to the band outline `poly` (0 inside it), given
// its runs (band_runs).
double to_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs);
// Whether to_band(c, poly, runs) > r, measuring only the edges within r
// of c.
bool beyond_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs, double r);

// A value at a jump inside its member (a couple's): the jump's foot on
// the member, the way along the member to the other side, and the way
// across it to the other side's ordinate.  Its box keeps off the
// quarter-plane those two span from the foot: there it would stand
// over the other side's band or its ordinate, or beyond that ordinate's
// end, and read as the other side's value.  (Where the other side's
// ordinate runs the other way across the member, the value's own face
// stays open to it.)
struct Jump {
    Pt foot, to_other, toward;
};
// Each pending value's jump, if it stands at one; each place of such a
// value that would reach across the jump gets a twin moved back along the
// member to stand just clear of it, tried right after it.
std::vector<std::optional<Jump>> jumps_of(std::vector<Pending>& pending, const View& view, double peak, double amp,
                                          double s);
// Whether box b meets the jump's quarter-plane by more than half a pixel.
bool across(const Jump& J, const Box& b);

// What the label layouts of one drawing of a diagram share (diagram_labels
// lays its values out again with the note among its marks), found by the
// first for its scene, view and scale: the values with their places, as
// pending_values gives them, with the twins their jumps and knees add
// (jumps_of, find_knees), and the bands.
struct LayoutKept {
    const Scene* scene = nullptr;
    const View* view = nullptr;
    double s = 0.0;
    std::optional<std::vector<Pending>> pending;  // with the places of a jump's twins and the knees'
    box_grid::BoxGrid sources{1.0};
    std::vector<std::optional<Jump>> jumps;
    std::vector<bool> at_knee;
    std::vector<std::size_t> places_before;
    std::optional<Bands> bands;
};

// A document figure's values the layout left out (`layout`, as
// diagram_labels draws it, the others drawn): each takes the nearest free
// place, off the bands, that a leader from its ordinate's end reaches over
// no band, mark, label or leader, farther out or beyond the structure and
// its bands (detail::leader_place); else one whose leader runs through its
// own band (leaving a glyph by its joint near its start), over no other
// member's fill but, last, where no such place is free, the band of the
// other member at a knee near its start; both on the side of its member
// its ordinate goes to; or last across its own member away from its
// joints; and is drawn there.  No leader is longer than LEADER_REACH.  Only a value with
// no such place in the figure stays left out, and is counted.
void place_left_out_on_leaders(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s,
                               std::vector<DiagramLabelRecord>& layout);
// The values of a document figure's force diagram laid out as `layout`
// that read as another's: an end value at a joint by its ordinate whose
// text stands nearer another member's band than its own (but one with its
// value at that joint, or one in line with its own where the text stands
// on its own member's side), and one without a leader whose background a
// value's leader starts on, then that value (figure_diagrams_misread.cpp).
std::vector<std::size_t> values_read_as_others(const Canvas& d, const View& view, const Scene& scene, double s,
                                               const std::vector<DiagramLabelRecord>& layout);
// A fresh store of what the leader searches of one diagram's drawing find
// (RenderContext::leader_answers), for its tries to share.
std::shared_ptr<LeaderAnswers> new_leader_answers();
// Covers the cells of the bands of the diagram drawn with ctx's store of
// leader answers on ctx's cover grid, once for the tries drawn on copies
// of ctx (place_left_out_on_leaders then covers them on none of those).
void cover_bands(RenderContext& ctx, const Canvas& d, const View& view, const Scene& scene, double s);
// Tells the tries drawn with `answers` that a drawing is of use only where
// it leaves out fewer than `fewer_than` values on its leaders (a try with
// a neighbour freed, beside the best drawing so far, which left out the
// values keyed `missed`): one that leaves out that many values finding no
// place alone tries no other order, or is not drawn.
void answers_of_use_below(LeaderAnswers& answers, std::int64_t fewer_than, std::vector<std::string> missed);
// Whether those tries leave out what could not help them (on; off only in
// the tests that draw without it to compare): a search that found no
// place is not made again with more of the figure taken, nor one that
// found a place on the rings round its start with more taken only clear
// of that place; no other order is tried where the values left out find
// no place alone; a try of use only where it leaves out fewer than so
// many values (one that places every value, the last of the orders
// tried) stops once that many find none; and a try with a neighbour
// freed is not drawn where as many values as make it of no use find no
// place alone.  (And each search refuses a place beyond its value's
// reach, or over the covered cells as their middles tell, before its
// other tests, and makes what it asks of the cover grid first in the
// figure's own grid, which the tries copy.)
void set_leader_short_cuts(bool on);
bool leader_short_cuts();
// The longest leader such a value takes (px, times s).
constexpr double LEADER_REACH = 120.0;
// A document figure that leaves out more values than this on its leaders
// too is too crowded for them (a large frame's): it tries no other order
// of its values, nor frees its values' neighbours (diagram_labels).
constexpr std::size_t RETRIED_LEFT_OUT = 4;
// A document figure whose layout leaves out more values than this (a
// large frame's crowd, most of which find no place on leaders either)
// leads each from its ordinate's end as drawn, in one search, and sets
// one with no leader drawn to it as near another band as its own only in
// the first search: its end values at the joints are led to from inside
// their own bands only in a figure less crowded.
constexpr std::size_t CROWDED_LEFT_OUT = 100;

// Which whole pixels of a w × h figure are certainly covered, as a
// box_grid::CoverMask holding the same boxes and points tells (those
// inside a box put in, with area, and those holding a point put in),
// kept as a bit a pixel: a layout's few hundred boxes and points set
// theirs at once, where a table of sums over every pixel costs the
// figure's area; and whether a box holds a covered pixel whole reads the
// words of its rows, those of each eight rows taken together first (most
// boxes clear of every covered pixel are told so from them).
class PixelMask {
public:
    PixelMask() = default;
    PixelMask(int w, int h)
        : w_(std::max(0, w)), h_(std::max(0, h)), words_((static_cast<std::size_t>(w_) + 63) / 64),
          bits_(words_ * static_cast<std::size_t>(h_), 0),
          bands_(words_ * ((static_cast<std::size_t>(h_) + BAND - 1) / BAND), 0) {}
    void box(const Box& b) {
        int x0, y0, x1, y1;
        if (!box_grid::whole_pixels(b, w_, h_, x0, y0, x1, y1)) return;
        for (int y = y0; y < y1; ++y) set(y, x0, x1);
    }
    void point(Pt p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0.0 || p.y < 0.0 || p.x >= w_ || p.y >= h_) return;
        const int x = static_cast<int>(p.x);
        set(static_cast<int>(p.y), x, x + 1);
    }
    // Whether `b` holds a covered pixel whole.
    bool covers(const Box& b) const {
        int x0, y0, x1, y1;
        if (!box_grid::whole_pixels(b, w_, h_, x0, y0, x1, y1)) return false;
        // (A band of rows wholly inside answers alone; one partly inside,
        // by its rows inside.)
        const int inner0 = (y0 + BAND - 1) / BAND, inner1 = y1 / BAND;
        for (int band = inner0; band < inner1; ++band)
            if (any(bands_.data() + static_cast<std::size_t>(band) * words_, x0, x1)) return true;
        const auto rows = [&](int band) {
            if (!any(bands_.data() + static_cast<std::size_t>(band) * words_, x0, x1)) return false;
            for (int y = std::max(y0, band * BAND), end = std::min(y1, (band + 1) * BAND); y < end; ++y)
                if (any(bits_.data() + static_cast<std::size_t>(y) * words_, x0, x1)) return true;
            return false;
        };
        if (y0 / BAND < inner0 || inner1 < inner0) {
            if (rows(y0 / BAND)) return true;
        }
        if (inner1 * BAND < y1 && inner1 >= inner0 && rows(inner1)) return true;
        return false;
    }

private:
    static constexpr int BAND = 8;
    // The bits of pixels [x0, x1) of a row (x0 < x1).
    template <class Each>
    static bool words_of(int x0, int x1, const Each& each) {
        const std::size_t first = static_cast<std::size_t>(x0) / 64, last = static_cast<std::size_t>(x1 - 1) / 64;
        for (std::size_t k = first; k <= last; ++k) {
            std::uint64_t mask = ~std::uint64_t{0};
            if (k == first) mask &= ~std::uint64_t{0} << (static_cast<std::size_t>(x0) % 64);
            if (k == last) mask &= ~std::uint64_t{0} >> (63 - static_cast<std::size_t>(x1 - 1) % 64);
            if (each(k, mask)) return true;
        }
        return false;
    }
    void set(int y, int x0, int x1) {
        std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y) * words_;
        std::uint64_t* band = bands_.data() + static_cast<std::size_t>(y / BAND) * words_;
        words_of(x0, x1, [&](std::size_t k, std::uint64_t mask) {
            row[k] |= mask;
            band[k] |= mask;
            return false;
        });
    }
    static bool any(const std::uint64_t* row, int x0, int x1) {
        return words_of(x0, x1, [&](std::size_t k, std::uint64_t mask) { return (row[k] & mask) != 0; });
    }

    int w_ = 0, h_ = 0;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> bits_;   // a row's words after another's
    std::vector<std::uint64_t> bands_;  // each eight rows' words or-ed
};

// ---------------------------------------------------------------------------
// The layout of a diagram's value labels (layout_labels): what the figure
// holds that a label keeps off and what a place meets
// (figure_diagrams_layout_marks.cpp), whether a place reads as its value's
// own member's (figure_diagrams_layout_owned.cpp) and the search that
// places the labels (figure_diagrams_layout.cpp).
class LabelLayout {
public:
    // The figure's marks, lines, bands and the pending values, each with
    // the places it may take (a knee's end values with theirs).  The
    // scene has a diagram with members.
    // With `kept`, what the layouts of one drawing share is taken from
    // there where a layout of the same scene, view and scale put it, and
    // put there.
    // With `top`, what it asks of the marks along the figure's top is
    // kept there.
    LabelLayout(const Scene& scene, const View& view, double s, const RenderContext* marks,
                LayoutKept* kept = nullptr, TopAsked* top = nullptr);
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    // The labels placed, as layout_labels gives them.
    std::vector<DiagramLabelRecord> place(std::vector<bool>* room, const NoteBox* note, bool* noted);

private:
    // A label's place is by its ordinate (no leader), a short way off
    // with a leader, or far off: the worse, the higher.
    enum Reach { BY_ORDINATE = 0, ON_LEADER = 1, FAR_OFF = 2 };
    struct Choice {
        Pt centre;
        Reach reach = FAR_OFF;
        std::size_t size = 0;  // index into LABEL_SIZES
    };
    // Each pending label's own band (or none) and how many members of the
    // diagram meet at its member's ends.
    struct Owner {
        std::optional<std::size_t> band;
        int at_i = 0, at_j = 0;
    };
    // What a label's place meets that does not move while the labels are
    // placed (the figure's marks and lines, the bands, its own member's
    // side, the reach of a leader past them) is worked out once for each
    // place and size, the first time it is asked: the rounds ask again
    // and again.
    enum : std::uint16_t {
        FREE_KNOWN = 1 << 0, FREE = 1 << 1, FILL_KNOWN = 1 << 2, FILL = 1 << 3, SIDED_KNOWN = 1 << 4,
        SIDED = 1 << 5, LEAD_KNOWN = 1 << 6, LED = 1 << 7, REACHES = 1 << 8, ALONG_KNOWN = 1 << 9, ALONG = 1 << 10,
        OTHER_KNOWN = 1 << 11, OTHER = 1 << 12, OWN_KNOWN = 1 << 13, OWN = 1 << 14,
    };
    static constexpr std::size_t SIZES = std::size(LABEL_SIZES);
    // How well a run placed them (score).
    using Score = std::tuple<int, int, int, int, double>;

    // What a place meets (figure_diagrams_layout_marks.cpp).
    bool through_glyph(Pt a, Pt b);
    std::vector<std::uint32_t> strokes_crossed(Pt a, Pt b);
    bool in_outline(Pt p);
    bool out_of_glyph(Pt a, Pt b);
    // (These four are asked of every place a search passes: defined here,
    // where the search's own files inline them.)
    bool covers(const Box& b) const {
        const bool on = covered_by_marks(b);
        if (!on && b.y0 < top_below) top_asked->asked.push_back(b);
        return on;
    }
    bool covered_by_marks(const Box& b) const {
        return covered.covers(b) || (note_covered && note_covered->covers(b));
    }
    // Measured at scale 1 and times s, so that a layout reads the same at
    // every scale.
    bool inside(const Box& b) const {
        return view.width <= 0 || (b.x0 >= 0.0 && b.y0 >= 0.0 && b.x1 <= view.width && b.y1 <= view.height);
    }
    static bool meets(const Box& b, const Box& o) { return b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1; }
    // Whether box b lies inside box o.
    static bool within(const Box& b, const Box& o) {
        return b.x0 >= o.x0 && b.y0 >= o.y0 && b.x1 <= o.x1 && b.y1 <= o.y1;
    }
    bool is_free(const Box& b);
    bool leader_on_member(Pt a, Pt b);
    bool over_fill(const Box& box);
    static Box box_of(const Pending& q, Pt c, std::size_t size = 0) {
        const Box& p = size == 0 ? q.probe : q.smaller[size - 1];
        return Box{p.x0 + c.x - q.source.x, p.y0 + c.y - q.source.y, p.x1 + c.x - q.source.x, p.y1 + c.y - q.source.y};
    }
    bool on_label(const Box& b, std::size_t self, std::optional<std::size_t> also = std::nullopt);
    std::pair<Pt, Pt> drawn_at(const Pending& q, Pt c, std::size_t size);
    bool on_fill(const Pending& q, Pt c, std::size_t size);
    bool leader_crosses(std::size_t n, Pt c, std::size_t size, std::optional<std::size_t> also = std::nullopt);
    std::pair<Pt, Pt> leader_of(const Pending& q, const Box& b);
    bool leader_at(const Pending& q, Pt c, std::size_t size, bool& reaches);
    std::optional<Pt> past_glyph(const Pending& q, Pt c, std::size_t size);
    bool free_at(std::size_t n, std::size_t i, std::size_t size = 0);
    bool across_outline(const Pending& q, Pt c, std::size_t size);
    Box tight_box(const Pending& q, Pt c, std::size_t size);
    void add_tight_places(std::size_t n);
    std::vector<std::optional<Pt>> across_own_members(const std::set<const DiagramMember*>& jumping);
    void add_fine_places(std::size_t n);
    bool fill_at(std::size_t n, std::size_t i, std::size_t size = 0);
    bool lead_at(std::size_t n, std::size_t i, std::size_t size, bool& reaches);
    bool beside_own(std::size_t n);
    bool keeps_off(std::size_t n, const BandShape& band);
    double over_others(std::size_t n, Pt a, Pt b);
    std::vector<Pt> clear_leads(const std::vector<bool>& beside);
    bool along_at(std::size_t n, std::size_t i);
    bool drawn_over_fill(const Pending& q, Pt c, std::size_t size);
    bool any_fill(const Pending& q, Pt c, std::size_t size);
    // Whether label n at its place i, at LABEL_SIZES[size], passes `test`,
    // asked once: the bit `bit` tells it is known, `value` that it passes.
    template <class Test>
    bool known(std::size_t n, std::size_t i, std::size_t size, std::uint16_t bit, std::uint16_t value,
               const Test& test) {
        // (Grown as far as asked: most values are placed from their first
        // few places.)
        std::vector<std::uint16_t>& m = memo[n];
        const std::size_t at = i * SIZES + size;
        if (m.size() <= at) m.resize(std::min(std::max(at + 1, 2 * m.size()), pending[n].places.size() * SIZES), 0);
        std::uint16_t& k = m[at];
        if ((k & bit) == 0) {
            const bool yes = test();  // may set bits of its own first
            k = static_cast<std::uint16_t>(k | bit | (yes ? value : 0));
        }
        return (k & value) != 0;
    }

    // What is known of label n at its place i and LABEL_SIZES[size] so far
    // (the bits `known` sets), asking nothing.
    std::uint16_t told(std::size_t n, std::size_t i, std::size_t size = 0) const {
        const std::vector<std::uint16_t>& m = memo[n];
        const std::size_t at = i * SIZES + size;
        return at < m.size() ? m[at] : std::uint16_t{0};
    }
    // Whether what is known tells `bit`'s test fails (known, `value` unset).
    static bool told_no(std::uint16_t k, std::uint16_t bit, std::uint16_t value) {
        return (k & bit) != 0 && (k & value) == 0;
    }
    static bool told_yes(std::uint16_t k, std::uint16_t bit, std::uint16_t value) {
        return (k & bit) != 0 && (k & value) != 0;
    }

    // Whose a place reads as (figure_diagrams_layout_owned.cpp).
    bool own_side_of(std::optional<std::size_t> line, Pt c, Pt out_dir, double half_along);
    bool own_side(const std::string& member, Pt c, Pt out_dir, double half_along);
    bool over_other_fill(const Box& box, std::optional<std::size_t> own, const DiagramLabel& label, Pt source, Pt foot,
                         double inset);
    bool knee_end_owned(Pt c, Pt J, double to_own_end, Pt u, const BandShape& other);
    void find_in_line(std::size_t n);
    bool in_line(std::size_t n, const std::string& member);
    bool beside_joint(std::size_t n, Pt c);
    bool owned(const Pending& q, Pt c);
    bool across_jump(std::size_t n, const Box& b);
    const std::string* side_of(std::size_t n, Pt c, double half);
    bool sided(const Pending& q, Pt c, std::size_t size);
    bool own_at(std::size_t n, std::size_t i, std::size_t size = 0);
    bool toward_own_end(std::size_t n, Pt c);
    bool other_at(std::size_t n, std::size_t i, std::size_t size = 0);
    bool misread_end_value(std::size_t n, std::size_t i, std::size_t size);
    bool sided_at(std::size_t n, std::size_t i, std::size_t size = 0);
    // The end values at the knees and the places they may take (beside
    // their bands, clear of the lines: find_knees), and which of those
    // places they take (prepare_knees: those free of the marks).
    void find_knees();
    void prepare_knees();

    // The search (figure_diagrams_layout.cpp).
    bool spent();
    Choice choose_in(std::size_t n, bool clear);
    Choice choose(std::size_t n);
    bool room_of(std::size_t n);
    void unsettle(std::size_t n);
    void settle(std::size_t n, const Choice& c);
    std::optional<std::size_t> single_holder(const Box& b, std::size_t self);
    bool pass_on(std::size_t n, std::size_t o);
    void run(const std::vector<std::size_t>& order);
    Score score();
    static bool fewer_far(const Score& a, const Score& b);
    std::vector<Choice> options(std::size_t n, double touch = 0.0);
    bool leads_past_a_value(std::size_t o, const Choice& b);
    bool place_together(std::size_t n, std::size_t o, double touch, bool off_fills, bool keep_clear = false);

    const Scene& scene;
    const View& view;
    const double s;
    const RenderContext* marks;  // the figure's, or own_marks
    const SceneDiagram& diag;
    const double peak, amp;
    const FontMeasurer measurer;
    std::vector<std::pair<Pt, Pt>> lines;  // the member lines
    // The boxes kept off (the marks, then the joint letters' from
    // letters_from to letters_to, and the note where it is placed first).
    std::vector<Box> taken;
    std::size_t letters_from = 0, letters_to = 0;
    std::vector<std::pair<Pt, Pt>> glyphs;  // the supports' strokes, each once
    const double grid_cell;
    const Box extent;
    box_grid::BoxGrid line_grid, taken_grid, glyph_grid;
    // The bands' outlines (the lines of their ordinates' ends and their
    // end ordinates), which no value's text stands across.
    std::vector<std::pair<Pt, Pt>> outline_segments;
    box_grid::BoxGrid outline_grid;
    // Each member's band whole, as its ordinates give it (pixels).
    std::vector<std::pair<const DiagramMember*, std::vector<Pt>>> whole_bands;
    // How near the lines and marks a value may stand: at the usual
    // margin, its text clear of the outlines; or, where it has no room so
    // (a narrow band at the figure's edge), with its text just clear of
    // them all.
    enum class Tier : std::uint8_t { USUAL, TIGHT };
    std::vector<Tier> tier;
    std::vector<Pt> joints;  // the supported joints
    box_grid::BoxGrid joint_grid;
    PixelMask covered;
    std::optional<box_grid::OneBoxMask> note_covered;
    TopAsked* top_asked = nullptr;
    double top_below = -std::numeric_limits<double>::infinity();  // its band's edge (none: none)
    std::optional<RenderContext> own_marks;
    std::size_t probes = 0;
    std::vector<std::pair<std::string, std::pair<Pt, Pt>>> diagram_lines;
    std::unordered_map<std::string, std::size_t> diagram_line_of;  // each member's first line
    box_grid::BoxGrid source_grid;  // the pending labels' ordinate ends
    std::vector<Pending> pending;
    KneeSides knee_sides_of;
    std::size_t budget = 0;
    Bands band_shapes;
    // Each value's ordinate's end and where its leader starts (Pending's
    // end and source), by member.
    std::unordered_map<std::string, std::vector<std::pair<Pt, Pt>>> lead_of;
    const std::vector<BandShape>& bands = band_shapes.bands;
    const draw::placement::Indexed<Box>& band_boxes = band_shapes.band_boxes;
    const draw::placement::Indexed<Box>& fill_boxes = band_shapes.fill_boxes;
    const std::unordered_map<std::string, std::size_t>& band_of = band_shapes.band_of;
    std::unordered_map<std::string, int>& meeting = band_shapes.meeting;
    const std::unordered_map<std::string, std::vector<std::tuple<std::string, Pt, Pt>>>& values_of =
        band_shapes.values_of;
    std::vector<Owner> owner;
    std::vector<std::optional<std::size_t>> own_line;
    std::vector<const std::vector<std::tuple<std::string, Pt, Pt>>*> band_values;
    std::vector<bool> leaves_glyph, knee_beside;
    std::vector<std::vector<std::pair<std::string, Pt>>> in_line_with;
    std::unordered_map<std::string, std::vector<const DiagramMember*>> members_at;
    bool document = false;
    std::vector<double> band_length;
    std::vector<std::optional<Box>> placed;  // the labels placed so far
    // The labels placed, their leaders and their drawn leaders, in grids
    // kept true by settle and unsettle.
    box_grid::BoxGrid placed_grid, leader_grid, drawn_grid;
    std::vector<std::optional<Jump>> jump_of;
    // Of the labels placed so far: the leader to the text, and the leader
    // the figure draws (to the text's background).
    std::vector<std::optional<std::pair<Pt, Pt>>> leaders, drawn_leader;
    std::vector<std::vector<std::uint16_t>> memo, plain_memo;
    std::vector<bool> at_knee;
    std::vector<std::size_t> places_before;
    std::vector<std::optional<std::pair<Places, std::size_t>>> knee_had;
    std::vector<int> priority;
    std::vector<Choice> chosen;
    std::vector<bool> has_room;
};

}  // namespace ui_tk::figure_render::diagram_parts
