// The figure renderer's own internals: the passes and the render onto
// canvases of a factory, line styles and symbols, positions on members,
// label placement (fits, leaders, legends), diagrams, dimensions and the
// member forces.  For the figure sources (figure_*.cpp) and their tests;
// figure_render.hpp tells the renderer's whole.
#pragma once

#include "ui_tk/figure_render.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

namespace detail {

// A page painting told to stop (paged_layout::PaintStop) gives up here,
// with paged_layout::LayoutCancelled: asked between the passes of a
// figure and between the labels of a long label search, so one crowded
// figure holds a stop up by a small part of its drawing.
void stop_point();

// The colours of the preferences' "diagrams" section read into `palette`
// (two all-or-nothing triples); the last good palette, kept process-wide,
// is returned when the preferences cannot be read.
Palette sync_palette();
// Replaces the colour source of sync_palette (key -> "#rrggbb"; throwing
// means unreadable) until the returned handle goes; nullptr restores the
// preferences.  For tests.
using ColourSource = std::function<std::string(const std::string& key)>;
void set_colour_source(ColourSource source);
// Forgets the last good palette (back to the defaults).  For tests.
void reset_palette();

// Thrown by a pass with stop_when_short once it needs the short labels.
struct ShortLabelsNeeded {};
// Thrown by a pass with a reaction_stop_size once a reaction value is
// written smaller than the pass's size, at that size or below.
struct ReactionWrittenSmaller {};

// One pass onto `canvas` (W x H); returns the legend band height drawn (0
// when there is no legend; the canvas then holds the finished figure).
int draw_pass(RenderContext& ctx, Canvas& canvas, const Scene& scene, double s,
              const std::set<std::string>& highlights);

// The whole render onto canvases made by `make` (one per pass); returns
// the canvas of the last pass and its legend band.
using CanvasFactory = std::function<std::unique_ptr<Canvas>(int width, int height)>;
// The rounds of a document figure's making that come once its size and the
// labels it leaves out are final, and move only where its labels stand:
// those that put the letters over a diagram's bands before its values.
// Asked for (a LaterRounds given to render_on), they are left to the
// caller: render_on returns the drawing as it stood before them, and
// *last_ctx its size and what it leaves out, already those of the drawing
// the rounds leave.  `scene` (in): the scene the rounds draw, owned or
// outliving them; `rounds` (out): empty where none are left, else what
// runs them on the drawing made so far, giving the drawing (and legend
// band) that replaces it, or none where that one stands.  The rounds hold
// what they need by value (the scene through `scene`), so they may run on
// any thread, later, and again after a stop (LayoutCancelled).
struct LaterRounds {
    using Rounds = std::function<std::optional<std::pair<std::unique_ptr<Canvas>, int>>()>;
    std::shared_ptr<const core::Value> scene;
    Rounds rounds;
};
std::pair<std::unique_ptr<Canvas>, int> render_on(const core::Value& scene, int width, int height, double s,
                                                  const std::vector<std::string>& highlights,
                                                  const CanvasFactory& make, RenderContext* last_ctx = nullptr,
                                                  RenderOptions options = {}, LaterRounds* later = nullptr);
// How many times rounds left for later (LaterRounds) have been begun, in
// this process.  For tests.
std::int64_t later_rounds_begun();

// Line styles and symbols.
void solid(Canvas& d, Pt a, Pt b, Rgb color, double width);
void dashed(Canvas& d, Pt a, Pt b, Rgb color, double width, double dash);
void arrow(Canvas& d, Pt a, Pt b, Rgb color, double width, double head);
void moment_arc(Canvas& d, Pt c, double r, bool ccw, Rgb color, double s);
void support(Canvas& d, const View& view, const SceneSupport& sup, double s, Rgb color);

// How far `c` lies from the segment a-b (pixels).
double seg_distance(Pt c, Pt a, Pt b);

// Positions on members (engineering coordinates).  A member of length 0
// gives its end i and the direction (0, 0).
struct AtResult {
    Pt point;
    Pt dir;
    double length = 0.0;
};
std::pair<Pt, Pt> member_points(const View& view, const Scene& scene, const std::string& mkey);
AtResult at(const View& view, const Scene& scene, const std::string& mkey, double t);
// Where a couple's arc is centred (pixels): at its point, but a couple at
// a member's end where another couple acts at that joint (the pair of unit
// couples of a released end) a little inside its member, so that each of
// the pair turns beside its own side of the joint.
Pt couple_centre(const View& view, const Scene& scene, const SceneLoad& ld, double s);
// How a force at a joint is drawn: pushing on the joint, its tip there and
// its tail the way the force comes from; hanging from it, its tail at the
// joint, where a member runs from the joint the way the tail would go (a
// load at the bottom chord of a truss, under a vertical); or a little
// aside, beside the member, where members (or the joint's support) take
// both sides or the load stands higher in its stack.  `node`: the joints'
// engineering points.
enum class JointArrow { push, pull, aside };
JointArrow joint_arrow(const Scene& scene, const std::map<std::string, Pt>& node, const SceneLoad& ld);
// joint_arrow looking up the joint's members in `joint_members` (as
// View::joint_members holds them) instead of going through every member.
JointArrow joint_arrow(const Scene& scene, const std::map<std::string, Pt>& node, const SceneLoad& ld,
                       const std::unordered_map<std::string, std::vector<std::size_t>>& joint_members);

// Label placement.
double overlap(const RenderContext& ctx, const Box& box, double pad);
using draw::placement::seg_hits_box;
double line_cover(const RenderContext& ctx, const Box& box);
// Whether `box` meets a mark of the figure.
bool on_mark(const RenderContext& ctx, const Box& box);
// The marks of `scene` drawn at W x H, measured with `measurer`, into
// ctx.marks and ctx.discs.
void collect_marks(RenderContext& ctx, const Scene& scene, int W, int H, double s,
                   const std::set<std::string>& highlights, const TextMeasurer& measurer);
struct Fit {
    Pt point;
    Box box;
    bool free = false;
};
// (A box that would come nearer the figure's edge than `edge` px, 2 px ×
// s unless given, is moved back inside it: see draw::placement::fit_box.
// A place where the text runs into another on its line, one of them a
// value, is not free: draw::placement::runs_into.)
Fit fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& candidates, std::string_view text,
        const FontSpec& font, std::string_view anchor, double pad = 2.0, bool avoid_lines = false,
        bool keep_off_marks = true, std::optional<double> edge = std::nullopt);
std::vector<Pt> ring(double step, int count = 4);
void block(RenderContext& ctx, Pt a, Pt b, double half);
// Whether a label at `b` stands on the line of one of `values` (their
// middles less than half a line apart: one a little higher, as the values
// of neighbouring loads on a sloping cable, is still on it) with less than
// 1.5 em (18 px × s) between them: the two would read as one text
// ("P1 = 20.00 kN P2 = 40.00 kN").
bool runs_on(const std::vector<Box>& values, const Box& b, double s);
// Whether a truss's force at `b` stands in a row of its joint letters
// (`letters`: their white grounds, 2 px × s round their texts): within two
// ems (24 px × s) across of a letter on its line ("K 1070.73 (C)", read as
// a joint's name, or the letter as beside the wrong joint; a zero force
// "0" by "X" as a letter), or on the line of a letter each side of it
// within four ("L F_LN P").  On a letter's line where the two share half
// the lower one's height (less, it stands diagonally off the letter).
bool in_a_letter_row(const std::vector<Box>& letters, const Box& b, double s);
// Whether a text gives a value: a name and its value ("P1 = 20.00 kN",
// "Ax = 2.68 kN"), or a number to its decimals (a member's force "12.00
// (T)", a length "5.00 m", a diagram's value), which beside another text
// reads as one with it as a value does.
bool gives_value(std::string_view text);
// Enters a text placed at `box` among the texts a value keeps an em from
// along its line (draw::placement::took_text).
void took_text(RenderContext& ctx, const Box& box, std::string_view text);

// A document figure's label that found no free place by its mark: the
// nearest free place (off every label and mark, inside the figure) that a
// leader from `from` reaches crossing no mark, no label and no leader
// (those are marks once drawn): first round `from`, farther and farther
// out to 200 px (times s), then beyond the structure's pixel box
// `structure`, above, below and to either side of it.  `refuse`: a place
// the caller will not take (over a diagram's band); `refuse_leader`, a
// leader it will not draw (through a band).  With `from_mark`, `from` is a
// point of the label's mark: the rooms kept round the marks it stands on
// (a force's arrow at a distributed load's end, that load's line) do not
// hold its leader in; one that leads out of them goes on along none of
// the strokes ending there (within 20°).  The leader runs from `from`
// to the nearest point of the text's background; none where the figure
// has no such place.  Each place is first asked of the figure's covered
// cells (RenderContext::cover), so that a label's search costs what its
// places cover, not what the figure holds.  With `fine` above 1, the
// rings round `from` lie `fine` times closer and hold `fine` times as many
// places each: for a label whose every usual place is taken, where a
// narrow way out between its neighbours leads to room.  A place whose
// background (its box grown by 3 px across and 2 px up and down) lies
// farther than `within` from `from` is refused before all else (its
// distance squared against `within` squared).  With `aimed`, the places
// it holds (text middles) are tried in its order once the rings find
// none, before the rows beyond the structure, each tested exactly but
// for the covered cells, which may close a room a few pixels narrower
// than their size.  With `refuse_early` (a `refuse` that costs less than
// the covered cells' walks), a ring's or row's place within the edges is
// asked `refuse` before the cells its box and leader cover; the place
// found is the same.
struct LeaderFit {
    Fit fit;
    Pt from, to;
    // How far from `from` the places tried before it lay, found on the
    // rings round it (leader_place tries them nearest first): unbounded
    // where it was found farther on.
    double tried_within = std::numeric_limits<double>::infinity();
};
std::optional<LeaderFit> leader_place(RenderContext& ctx, const Canvas& d, Pt from, std::string_view text,
                                      const FontSpec& font, const Box& structure,
                                      const std::function<bool(const Box&)>& refuse = {},
                                      const std::function<bool(Pt, Pt)>& refuse_leader = {},
                                      bool from_mark = false, bool across_members = false, int fine = 1,
                                      double within = std::numeric_limits<double>::infinity(),
                                      const std::vector<Pt>* aimed = nullptr, bool refuse_early = false);
// A document figure's label on a leader from its own mark: leader_place
// from each of `starts` in turn (the mark's points, the best first), else
// from the end of each of the pieces `lead_ins` gives (each a short piece
// from a point of the mark out past what closes it in, as another load's
// line over its arrows, drawn before the leader; asked for only where the
// starts find no place), at the font's size, else a pixel (times s)
// smaller at a time down to `least`; never with a leader within 20° of one
// of `not_along` (the ways the mark's own arrows point), which would read
// as an arrow's shaft drawn on.
struct MarkPoints {
    std::vector<Pt> starts, not_along;
    std::function<std::vector<std::pair<Pt, Pt>>()> lead_ins{};
    // Whether a leader starts at the mark's points only, not at the
    // label's first place (a couple's places stand half a label's width
    // off its arc).
    bool from_mark = false;
    // Where given, the places it refuses for the label (a couple's name
    // nearer another couple's arc than its own); with `refuse_early`,
    // asked before the covered cells are (leader_place's).
    std::function<bool(const Box&)> refuse{};
    bool refuse_early = false;
    // How many times closer the rings of places lie (leader_place's
    // `fine`).
    int fine = 1;
    // Whether, where no leader at a size is free of the member lines, one
    // may cross them as leader_place's `across_members` lets it, at that
    // size, before a smaller one is tried; only to a place within
    // `across_within` of its start.
    bool across_members = false;
    double across_within = std::numeric_limits<double>::infinity();
};
// The leader found, the font it was found at and the lead-in it goes on
// from, if any.
struct MarkLeader {
    LeaderFit leader;
    FontSpec font;
    std::optional<Pt> lead_from;
};
std::optional<MarkLeader> leader_from_mark(RenderContext& ctx, const Canvas& d, const MarkPoints& mark,
                                           std::string_view text, const FontSpec& font, double least,
                                           const Box& structure);
// Draws a MarkLeader's lead-in and leader and keeps them among the marks.
void draw_mark_leader(RenderContext& ctx, Canvas& d, const MarkLeader& f, Rgb color);
// The pixel box of the structure's joints as `view` draws them.
Box structure_box(const View& view);
// Draws the leader of a LeaderFit and keeps it among the marks (none of
// 14 px or less, times s: the label is by its mark).
void draw_leader(RenderContext& ctx, Canvas& d, const LeaderFit& f, Rgb color);

// Text labels.  A text with a `min_size` takes a smaller size, down to
// `min_size`, at one of its first `near` places (xy and the first places
// around it) where none of them is free at its full size, before it tries
// the places further off.  With `dropped`, a text that finds no free place
// is not drawn, and *dropped is set.
void text(RenderContext& ctx, Canvas& d, Pt xy, std::string_view text, double size, std::optional<Rgb> color = {},
          std::string_view anchor = "mm", std::string_view weight = "regular", std::string_view family = "serif",
          const std::vector<Pt>& around = {}, bool box = false, double min_size = 0.0, std::size_t near = 0,
          bool* dropped = nullptr);
void label_box(RenderContext& ctx, Canvas& d, const std::vector<Pt>& c, std::string_view text, double size,
               Rgb color, double min_size = 0.0, bool* dropped = nullptr);
Box sub_label(Canvas& d, Pt xy, std::string_view main, std::string_view sub, std::string_view rest, double size,
              Rgb color, bool anchor_left);
// Where a load's label would stand among `places` as load_label puts it
// (serif at `size`; a value on the line of another value, or all but
// touching one, is not free there), before it turns to its name.
Fit load_label_fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& places, std::string_view text,
                   double size, std::string_view anchor = "mm");
// With `beside_none` the label has no place that reads as its own: it is
// left out, and counted among the load labels left out for room.  Where
// none of its places is free and it would be left out, `further` gives the
// places for the text it shows there (absolute, the nearest first), tried
// before it is.  A named label ("P1 = 20.00 kN") that finds no free place
// turns every load label of the figure to its name (the values go to the
// legend); with `alone` it takes its name by itself, the others keeping
// their values by their marks.
// A document figure's label that would be left out goes out on a leader
// from its own mark (leader_from_mark; `mark`: the mark's points, else its
// first place, `xy`), at its size or smaller down to 9 px.
void load_label(RenderContext& ctx, Canvas& d, Pt xy, std::string_view text, double size, Rgb color,
                std::string_view anchor, const std::vector<Pt>& around, bool may_drop = false,
                bool beside_none = false,
                const std::function<std::vector<Pt>(std::string_view shown)>& further = nullptr,
                bool alone = false, const MarkPoints& mark = {});

// Legends.
std::vector<std::pair<std::string, long long>> natural_key(std::string_view name);
// Load names as a legend lists them: in their natural order (P2 before
// P10), three or more in a row as a range ("P1–P4, P7").
std::string names_text(std::vector<std::string> names);
std::vector<LegendEntry> grouped_legend(const RenderContext& ctx);
void legend(RenderContext& ctx, Canvas& d, int W, int H, double s);
int legend_band(const RenderContext& ctx, const Canvas& d, int W, double s);

// Diagrams, dimensions, joint free body.
std::pair<Rgb, Rgb> diagram_colors(const Palette& palette, std::string_view quantity);
Rgb darker(Rgb c, double factor = 0.78);
Rgb tint(Rgb c);
// Member records indexed by key: a later record replaces an earlier one in
// the earlier one's place.
std::vector<const DiagramMember*> unique_members(const SceneDiagram& diag);
// The diagram's bands and outline; its value labels, drawn over the
// members, come separately.
void diagram(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s);
void diagram_labels(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s);
// While one lives on a thread (a pass drawing a diagram's bands, then
// laying out and drawing its values), the sides at the diagram's joints
// (diagram_parts::knee_sides, band_cuts, lead_sides) are found once for
// each view, diagram and scale of its ordinates: the bands, every layout
// and every try of the values ask for the same ones.
class DiagramSidesKept {
public:
    DiagramSidesKept();
    ~DiagramSidesKept();
    DiagramSidesKept(const DiagramSidesKept&) = delete;
    DiagramSidesKept& operator=(const DiagramSidesKept&) = delete;

private:
    bool on_;
};
// The dimension lines as drawn at `view`: the scene's chains, parted
// where a load on a member, a redundant or a cut stands; a run of equal
// dimensions too short for their labels is given as one, "25 × 3.50 m",
// over the whole run, ticked inside it where its parts meet.
// (`raise_ok`: whether a length's label may stand a line higher, where
// the figure knows; see SceneDimension::raised.)  `every_length` (as
// every figure draws them): every length along the row and up the column is
// given on its own, never summed over a tick, the labels of the row's
// short ones staggered a line higher or lower (SceneDimension::lowered);
// `resultants` (a document figure's too): a resultant's place is located
// on the row as well.
std::vector<SceneDimension> dimension_groups(const Scene& scene, const View& view, double s,
                                             const TextMeasurer& measurer,
                                             const std::function<bool(const SceneDimension&)>& raise_ok = {},
                                             bool every_length = false, bool resultants = false);
void dimensions(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s);
// Where a cable's sag line (a dimension of axis "sag") stands across: at
// the sag point, or aside of it where a load's arrow comes down there
// (`aside`), towards `side` (-1 left, 1 right) first.  `guess` is where
// the pass that finds the marks draws it; `x` where the figure does,
// clear of the arrows that pass found.
struct SagLine {
    double x = 0.0, guess = 0.0, side = 1.0;
    bool aside = false;
};
SagLine sag_line(const RenderContext& ctx, const View& view, const SceneDimension& dim, double s);
// The height (pixels) of the line of the row of horizontal dimensions,
// whose ticks reach 7 px × s either side of it; none without that row.
std::optional<double> dimension_row_y(const View& view, const Scene& scene, double s);
void joint_fbd(const RenderContext& ctx, Canvas& d, const SceneJoint& joint, int W, int H, double s);

// The member forces of a force diagram.  One value to label: its member's
// ends in pixels, its text, colour and force.
struct AxialLabel {
    Pt a, b;
    std::string text;
    Rgb color;
    double force = 0.0;
    bool bare = false;  // a member drawn without its value: a bar the values keep off
};
// Labels the members' forces, each over its own member's span, and where
// they cannot all be placed keeps the largest tension and compression of
// each chord and of the web before the rest, with a note at the foot of
// the H px tall figure; returns how many were left out.  `letters`: the
// boxes of the joint letters drawn, which every value keeps clear of.
// `whole`: of a part drawn (drawn_part), the whole truss's largest values:
// those the part does not show are named in a note.
std::int64_t member_force_labels(RenderContext& ctx, Canvas& d, const std::vector<AxialLabel>& labels, double s,
                                 int H, const std::vector<Box>& letters = {}, std::int64_t not_drawn = 0,
                                 const std::vector<LargestForce>& whole = {});

// The part of a member-force figure's truss drawn W px wide at scale s.  The
// whole truss, unless its members would be drawn shorter than 24 px (times
// s) in the middle (the median length): then its left end at twice that
// size, the joints from the leftmost as far as the width holds and the
// members between them, with their supports, loads and reactions
// (Scene::members_not_drawn says how many are left).  A chain of members
// (a cable) and a figure of any other kind are drawn whole.
Scene drawn_part(Scene scene, int W, double s);
// A document figure of a truss's member forces (a page's) whose panels one
// row would draw narrower than 75 px (times s), its values crowded out of
// them: the truss in two or three rows, one under the other, each ending
// at a column of joints that no member crosses, the joint ending a row
// drawn again at the start of the next (its letter once more), each row
// drawn wider than the whole was.  Only on a figure H px tall enough for
// its rows (as the page's block asks for it); the scene as it is where one
// row gives the panels room or no column parts the truss.
Scene drawn_rows(Scene scene, int W, int H, double s);
// The width and height (in the scene's units) of the rows drawn_rows
// draws at W px (times s); none where it draws one row.
std::optional<std::pair<double, double>> rows_extent(const Scene& scene, int W, double s);
// The note of a figure of a truss's left end ("The left end of the truss:
// 117 of its 641 members, boxed below."), empty for a figure of the whole.
std::string part_note(const Scene& scene);
// How many parts on following figures a document's member-force figure of
// a truss too long for one W px wide (times s) is drawn in, each in rows
// (drawn_rows) that give its panels room for their values: 1 where it
// needs none.
int parts_of(const Scene& scene, int W, double s);

// Texts.
std::string axial_text(double n);
std::string scale_note(double scale);

}  // namespace detail

}  // namespace ui_tk::figure_render
