// The figure renderer: one `render` turns a figure scene (the core::Value
// record of solution/scenes, keys in solution/scene_keys.hpp) into an RGB
// image — members, supports, cuts, stacked loads with labels kept clear of
// each other, joint letters, reactions, force diagrams with their values,
// dimensions, the deformed shape, the joint free-body diagram, and a legend
// band when load values had to be shortened to their names.
//
//     RgbImage img = figure_render::render(scene);             // 620 x 330
//     RgbImage big = figure_render::render(scene, 620, 330, 2);  // 1240 x 660
//
// Threads: every render makes its own RenderContext (palette snapshot,
// placed label boxes, member segments, legend, load cases, short-label
// mode) and passes it to every layer, so renders may run at the same time
// on any thread and need no lock.  Shared between renders are only the last
// good palette read from the preferences (behind its own mutex) and the
// font cache.  A render either returns the whole image or throws: scene
// errors (a missing required key: core::KeyError, wrong kinds:
// core::TypeError) and a drawing context in an error state.
//
// The figure's pixel sizes are given for s = 1 and multiplied by s; the
// image is trunc(width·s) x trunc(height·s) and never resampled to
// width x height.
#pragma once

#include "core/value.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_canvas.hpp"

#include <cstdint>
#include <functional>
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

// ---------------------------------------------------------------------------
// Typed read-only view of a figure scene, read once at the start of a
// render.  Optional fields are those a layer reads only in some cases; the
// layer raises core::KeyError when it needs one that is absent.

struct SceneNode {
    std::string key;
    double x = 0.0;
    double y = 0.0;
};

// The largest tension (sign 1) or compression (-1) of a truss's top chord
// (group 0), bottom chord (1) or web (2): its value as printed and a member
// that carries it, by its joints' letters.
struct LargestForce {
    int group = 0;
    int sign = 0;
    std::string text;
    std::string member;
};

struct SceneMember {
    std::string key;
    std::string i;
    std::string j;
    std::string style = "normal";  // as drawn: the scene's "styles" entry before the record's
    bool release_i = false;
    bool release_j = false;
};

// A support as drawn: the symbol of what its released reactions leave of
// it (read_scene): "fixed", "pin", "roller", "link", "cable", or "slide"
// (a plate on wheels, holding the moment and the translation along
// `angle_deg`).
struct SceneSupport {
    std::string node;
    std::string kind;
    double angle_deg = 90.0;
};

// What a support of `kind` at `angle_deg` draws as once the reactions
// named in `released` ("Rx", "Ry", "Mz", "Rn") are taken away: its own
// symbol with none taken, a pin where both translations are kept without
// the moment, a roller where one translation is kept alone, a slide at 90°
// or 0° (whichever side lies nearer its own angle: 270° or 180° when so)
// where the moment and one translation are kept, and nothing (nullopt)
// where no translation is kept.
std::optional<std::pair<std::string, double>> drawn_support(const std::string& kind, double angle_deg,
                                                            const std::vector<std::string>& released);

struct SceneLoad {
    std::string type;
    std::optional<std::string> key;
    std::optional<std::string> node;
    std::optional<std::string> member;
    std::optional<double> a, b, p, dx, dy, w1, w2;
    int stack = 0;
    bool dashed = false;
    bool unknown = false;  // an unknown action (a redundant on a primary structure)
    std::optional<std::string> label;
    std::optional<std::string> load_case;  // present and not empty
    // Of a part of a long truss drawn in parts: whether the whole truss
    // hangs the load from its joint (true) or pushes it on (false), as
    // the part draws it too (detail::joint_arrow), though the member that
    // decides it stands in the next part.
    std::optional<bool> hangs{};
};

struct SceneReaction {
    std::string node;
    std::optional<std::string> key;
    std::optional<std::string> type;
    std::optional<std::string> label;
    std::optional<double> value;
    std::optional<double> dx, dy;
};

struct SceneCut {
    std::string member;
    std::optional<double> a;
    // The segment kept ("left": from the joint `from` to the cut), whose
    // shear V and moment M at the cut are drawn, and the distance x.
    std::optional<std::string> keep;
    std::optional<std::string> from;
    // The axial force N at the cut is solved for too: drawn as tension.
    bool axial = false;
};

// A lever arm of a moment equation: from the moment point to the foot of
// the perpendicular on a force's line of action (engineering coordinates),
// with its length as the equation prints it and its highlight key.
struct SceneArm {
    std::string key;
    Pt from, to;
    std::string text;
};

struct SceneDimension {
    std::string axis;
    double from = 0.0;
    double to = 0.0;
    std::string label;
    std::vector<double> ticks{};  // levels between from and to marked as well (the supports a sum passes)
    // Its label a line higher, over the end ticks, where its neighbour's
    // takes the row by the line (a short length at a support).
    bool raised = false;
    // Its label one or two lines lower, under the ticks, where the length
    // before it took the higher line (a run of short lengths alternates).
    int lowered = 0;
    // A cable's sag (axis "sag"): the line stands at x = at, from the
    // cable (from) up to the chord (to) between the joints i and j, which
    // is drawn dashed.
    std::optional<double> at{};
    std::string i{}, j{};
    // A length of a truss drawn in rows (detail::drawn_rows), of a row
    // above the last: the y of that row's lowest joints, under which its
    // chain is drawn.
    std::optional<double> row_base{};
};

struct DiagramLabel {
    double x = 0.0;
    double value = 0.0;
    std::string text;
};

struct DiagramMember {
    std::string member;
    std::string i;
    std::string j;
    std::vector<std::pair<double, double>> points;  // (x, value)
    std::vector<DiagramLabel> labels;
};

struct SceneDiagram {
    std::string quantity = "M";
    std::optional<std::string> unit;
    std::optional<std::string> quantity_given;
    std::vector<DiagramMember> members;  // as listed (duplicates kept)
    // Of a part of a figure drawn in parts: the whole diagram's largest
    // ordinate, to whose scale the part is drawn (0 for a whole).
    double peak = 0.0;
};

struct SceneDeformed {
    std::vector<std::vector<Pt>> curves;  // in the map's order
    std::map<std::string, std::size_t> curve_of;  // each member's curve in `curves`, by the member's key
    std::vector<Pt> extent;
    double scale = 0.0;  // 0 when missing or null
    bool show_scale = true;
    std::map<std::string, Pt> joints_at;  // where a joint is drawn and named, where not at its node
};

struct JointMember {
    std::string member;
    double angle_deg = 0.0;
    std::optional<double> value;  // absent = unknown
    std::optional<std::string> text;  // the value as printed, in the display units
};

struct JointForce {
    double vx = 0.0;
    double vy = 0.0;
    std::string kind;
    std::string text;
};

struct SceneJoint {
    std::string node;
    std::vector<JointMember> members;
    std::vector<JointForce> forces;
};

struct Scene {
    std::vector<SceneNode> nodes;
    std::vector<SceneMember> members;
    std::vector<SceneSupport> supports;
    std::vector<SceneLoad> loads;
    std::vector<SceneReaction> reactions;
    std::vector<SceneCut> cuts;
    std::vector<SceneArm> arms;
    std::optional<std::vector<std::string>> truss_cut;  // set when truthy
    std::vector<std::string> truss_side;                // the joints of the kept portion
    std::optional<SceneJoint> joint;  // set when "joint" is a record with "forces"
    std::vector<std::string> highlights;
    std::optional<std::map<std::string, double>> axial;
    std::map<std::string, std::string> axial_texts;  // the printed forces, in the display units
    std::optional<std::string> axial_unit;
    bool axial_labels = true;
    bool axial_show_loads = false;
    bool free_body = false;  // the supports replaced by their reactions
    std::vector<std::pair<std::string, std::string>> joint_notes;  // (joint, text) written beside the joint
    std::optional<SceneDiagram> diagram;    // set when truthy
    // Of a part of a figure drawn in parts: the whole figure's largest
    // distributed load's intensity, to whose scale the part's loads are
    // drawn (0 for a whole).
    double load_peak = 0.0;
    std::optional<SceneDeformed> deformed;  // set when truthy
    std::vector<SceneDimension> dimensions;
    // The rest of the structure round a figure of a part of it, cut at the
    // figure's window: light lines, and within the view.
    std::vector<std::pair<Pt, Pt>> surroundings;
    // Of a part of a figure drawn in parts: the members another part draws
    // that meet its joints, each a short light line from its joint (the
    // first) along its way (the second), not taken into the view.
    std::vector<std::pair<Pt, Pt>> stubs;
    // A beam's cut figure drawn as a sketch (as_drawn): the knots (x in the
    // model, x as drawn) of the map its stretches between events are drawn
    // by; empty where the figure is to scale.
    std::vector<std::pair<double, double>> sketch;
    // A member-force figure of a truss too long for its width draws its
    // left end alone (detail::drawn_part): how many members the whole has
    // and how many are not drawn (0 for a figure of the whole).
    std::size_t members_in_all = 0;
    std::int64_t members_not_drawn = 0;
    // Of such a part: every member of the whole (its ends and force) and
    // the x-extent of the part, for the outline of the whole drawn above
    // it.
    std::vector<std::tuple<Pt, Pt, double>> whole_truss;
    double part_x0 = 0.0, part_x1 = 0.0;
    // Of such a part: the whole truss's largest tension and compression of
    // each chord and of the web, which its values name first.
    std::vector<LargestForce> largest_of_whole;
    // A long truss's member-force figure drawn in parts on following
    // figures (the scene's "drawn_part"): this part (from 0) and how many.
    std::optional<std::pair<int, int>> part_of;
};

// Reads a scene record.  core::KeyError for a missing required key,
// core::TypeError for a value of the wrong kind.
Scene read_scene(const core::Value& scene);

// The scene as a figure of W x H px at scale s draws it.  A beam's section
// cut is a free body sketched, not to scale: each stretch between
// consecutive events along the beam (its ends and joints, point loads,
// couples, a distributed load's ends, the cut) at least 52 px wide at scale
// 1 (the one behind the cut 1.6 times that: the cut's forces and what the
// event at its other end carries stand there), the others narrowed in
// proportion, the beam's length and the events' order kept; the positions
// along it move with them, and its lengths along the beam are not
// dimensioned.  The part the cut discards gives the room first; the kept
// spans between supports, whose reactions' values stand by their arrows,
// keep at least the room those values take at their full size.  A long truss's member forces: the part of it
// drawn (detail::drawn_part).  Every other scene as it is.
Scene as_drawn(Scene scene, int W, int H, double s);
// Where x along such a beam is drawn (x itself where it is to scale).
double drawn_x(const Scene& scene, double x);

// ---------------------------------------------------------------------------
// Palette and per-render state

struct Palette {
    Rgb ink{15, 23, 42};
    Rgb load{185, 28, 28};
    Rgb react{29, 78, 216};
    Rgb deform{124, 58, 237};
    Rgb tension{29, 78, 216};
    Rgb compression{185, 28, 28};
    Rgb hil{245, 158, 11};
    Rgb fade{203, 213, 225};
    Rgb dim{71, 85, 105};
    Rgb pos{22, 163, 74};
    Rgb neg{220, 38, 38};
    Rgb unknown{180, 83, 9};
};

inline constexpr Rgb MUTED_GREY{148, 163, 184};

struct LegendEntry {
    std::string text;
    Rgb color;
    bool operator==(const LegendEntry&) const = default;
};

// One value label of a force diagram, at its final place.
struct DiagramLabelRecord {
    std::string key;  // "<member>:<index in the member's labels>"
    std::string member;
    double x = 0.0;
    double y = 0.0;
    std::string text;
    double value = 0.0;
    double source_x = 0.0;  // end of the ordinate the label belongs to
    double source_y = 0.0;
    Rgb color;
    // The text's size as a fraction of the usual one: smaller where the
    // figure had no room for it by its ordinate.
    double size = 1.0;
    // Placed a short way off its ordinate: a leader joins the two, and
    // crosses no other label's leader.
    bool leader = false;
    // No place by its ordinate or on a leader is free of the others: the
    // figure leaves it out and says how many it leaves out.
    bool left_out = false;
    // Drawn on its white box over a band's fill, where no place beside the
    // bands was free: the last resort.
    bool over_fill = false;
    // An end value at a frame's knee set beside its own band's outline, off
    // the other members' bands: drawn without a leader (the outline leads
    // from it to its ordinate's end; a leader would run into the corner).
    bool beside_own_band = false;
    // Where its leader starts, if it has one: the ordinate's end, but for
    // an end value whose band is cut at its joint short of that end, a
    // point of its own band as washed.
    double lead_x = 0.0;
    double lead_y = 0.0;
};

// Everything one render shares between its layers: the label placement's
// stores (placed, segments, marks, discs; draw/placement.hpp) and the rest.
class View;

// What a document figure's leader search asks first of each place it
// tries (detail::leader_place): whether anything drawn so far (a label's
// box, a mark, a member line, a diagram's band) covers a cell of a grid
// over the canvas, its cells 2 px (times s) a side, one bit each.  A place
// or a leader over a covered cell is refused without the exact tests, so
// that each place costs what its own box and leader cover, however many
// members the figure has; those it passes are tested exactly.  It takes
// what the stores gained since it last looked (they only grow).
class CoverGrid {
public:
    // Brings the grid up to the stores of `ctx` (a canvas W x H).
    void update(const draw::placement::Stores& ctx, double W, double H);
    // Marks the cells whose middles lie inside the convex quadrilateral
    // q[0..3] (a piece of a diagram's band).
    void cover_quad(const Pt (&q)[4]);
    // Whether any cell that `b` meets is covered.
    bool box_covered(const Box& b) const;
    // Whether any cell the segment a-b passes over is covered.
    bool segment_covered(Pt a, Pt b) const;

private:
    void cover_box(const Box& b);
    void cover_segment(Pt a, Pt b);
    void cover_cell(std::int64_t cx, std::int64_t cy);
    bool ready_ = false;
    double cell_ = 2.0, W_ = 0.0, H_ = 0.0;
    std::int64_t cols_ = 0, rows_ = 0, words_ = 0;  // words_: 64-bit words per row
    std::vector<std::uint64_t> bits_;
    std::size_t placed_ = 0, segments_ = 0, marks_ = 0;
    // The covered cells counted over every rectangle from the grid's
    // corner ((rows_ + 1) x (cols_ + 1)), made again when a query finds a
    // cell covered since: a box's question then costs four look-ups, and
    // a crowded figure's searches ask thousands between two changes.
    void count_cells() const;
    mutable std::vector<std::uint32_t> counts_;
    mutable bool counted_ = false;
};

struct RenderContext : draw::placement::Stores {
    Palette palette;
    // A figure of a document (a page of the PDF, a DOCX picture): it leaves
    // no label out for room (see RenderOptions).
    bool document = false;
    // How many times larger than on the page a document figure is drawn,
    // to be brought back to its size (RenderOptions::drawn_larger).
    double drawn_larger = 1.0;
    // RenderOptions::lead_across.
    bool lead_across = false;
    // RenderOptions::notes_below.
    bool notes_below = false;
    // The cells a document figure's leader search finds covered.
    CoverGrid cover;
    // A document figure's last tries for the joint letters it still leaves
    // out (render_on): each letter with no place by its joint takes one
    // farther off on a leader from it; and the letters of `letters_first`
    // take their places before a diagram's values, which then keep off
    // them.
    bool letters_on_leaders = false;
    std::set<std::string> letters_first;
    // The joints whose letters this pass left out, in the scene's order.
    std::vector<std::string> letters_missed;
    // The size (base px) the figure was drawn at: the size asked, or more
    // where a document figure grew to leave nothing out (render_on).
    int drawn_width = 0;
    int drawn_height = 0;
    // Whether the scene drawn is a beam's: its joints level or sloping a
    // little (drawn_flat).
    bool flat = false;
    bool collecting = false;  // the pass that finds the marks: no labels
    // Three or more point loads, all of one value: one whose name finds no
    // free place is left out (the legend gives the value and says how many
    // names are left out).
    bool uniform_point_loads = false;
    std::vector<LegendEntry> legend;                  // full texts of shortened labels
    std::map<std::string, std::string> cases;         // load name -> load case
    bool short_all = false;
    bool needs_short = false;
    // A pass whose drawing is thrown away once it needs the short labels
    // stops there (detail::ShortLabelsNeeded) instead of drawing the rest.
    bool stop_when_short = false;
    // The values of the distributed loads given once in the legend for all
    // the members they load, instead of a label on each ("w1–w6 = 15.00
    // kN/m on every beam"): a label's text after its name and " = ", or
    // the whole of one without a name.
    std::set<std::string> loads_in_legend;
    // Where the figure is crowded (its loads drawn on their members), a
    // label that finds no place off every other label and mark is left
    // out, and the legend says how many of each kind.
    bool leave_out = false;
    std::int64_t load_labels_left_out = 0;
    // The load labels written with their values ("P1 = 20.00 kN"): another
    // keeps off their lines, where the two would read as one text.
    std::vector<Box> load_values;
    // Every load label placed, by its name or with its value: another
    // keeps a gap of a few pixels off each, where two names side by side
    // would read as one ("P9P11").
    std::vector<Box> load_names;
    // The joint letters this pass placed: a reaction's value keeps off
    // their lines as well ("Ax = 2.68 kip A").
    std::vector<Box> letter_boxes;
    // The moment reactions' rings this pass drew (as chords), and those a
    // pass drawn before it drew, which its joint letters keep off: a ring
    // turned to leave a couple's name its room may come round where the
    // marks' pass, which writes no names, left a letter its place.
    std::vector<std::pair<Pt, Pt>> moment_rings;
    std::vector<std::pair<Pt, Pt>> rings_before;
    std::int64_t reactions_left_out = 0;
    // The shafts of the reaction arrows drawn (tail, tip): a member's value
    // keeps nearer its member than any of them.
    std::vector<std::pair<Pt, Pt>> reaction_arrows;
    // Those the marks' pass drew: the load labels, placed before the
    // reactions, keep off them.
    std::vector<std::pair<Pt, Pt>> reaction_shafts;
    // The size every reaction value is written at (a smaller one only
    // where it finds no place), and the smallest one this pass wrote.
    std::optional<double> reaction_size;
    double smallest_reaction_size = 0.0;
    // The joint letters' places (point, box, font), in the order of the
    // scene's joints, kept by the first drawing pass for the second.
    std::shared_ptr<std::vector<std::tuple<Pt, Box, FontSpec>>> letters;
    // Labels this pass left out for room: member forces of a crowded force
    // diagram, joint letters of a crowded deformed shape.
    std::int64_t forces_left_out = 0;
    std::int64_t letters_left_out = 0;
    std::int64_t values_left_out = 0;  // of a force diagram
    // The places the force diagram's values were given (for tests).
    std::vector<DiagramLabelRecord> diagram_layout;
    // The room the upright supports' symbols take below their joints
    // (their triangles or rollers and the hatching), which the members'
    // values keep off.
    std::vector<Box> support_symbols;
    // The view of the scene at `view_scene` kept from one pass to the next
    // of one render (the passes of a figure share its size and scale).
    const Scene* view_scene = nullptr;
    std::shared_ptr<const View> view;
};

// ---------------------------------------------------------------------------
// The view of one figure: engineering coordinates (y up) to pixels (y down).

class View {
public:
    View(const Scene& scene, int width, int height, double s = 1.0);
    Pt p(double x, double y) const { return Pt{ox + x * scale, oy - y * scale}; }
    Pt p(Pt q) const { return p(q.x, q.y); }
    // The joint's engineering point; core::KeyError for an unknown key.
    Pt at_node(const std::string& key) const;

    double s = 1.0;
    int width = 0, height = 0;  // of the figure, pixels
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    double stack_k = 1.0;
    double scale = 1.0;
    double ox = 0.0, oy = 0.0;
    std::map<std::string, Pt> node;
    // The first member of each key: its place in the scene's members.
    std::unordered_map<std::string, std::size_t> member;
    // The members at each joint key (their places in the scene's members,
    // in order): a joint's members are found without a scan of them all.
    std::unordered_map<std::string, std::vector<std::size_t>> joint_members;
    // Where a load on a member has not the room for its lanes and label
    // above it (the next member along the load's line is nearer), every
    // load is drawn on its member or joint: no lanes above the structure,
    // which then takes the figure's height, and the arrows no taller than
    // part of the room each one has.
    bool loads_on_members = false;
    // The room in pixels along the load's line, from the middle of each
    // loaded member to the next member it meets (absent: none).
    std::unordered_map<std::string, double> room;
    // A beam's vertical reactions (a flat structure with no row of
    // dimensions and its loads above it): their values keep to places that
    // read as their own support's, else take a row below the arrows, each
    // on a leader from its arrow.
    bool beam_reactions = false;
    // Those too close together for their values beside the arrows and in
    // one row below them: a second row is kept in the figure's height
    // where it fits.
    bool crowded_reactions = false;
    // How far that second row runs off the figure at this height (0: it
    // fits).
    double reaction_rows_short = 0.0;
    // The room (px) the bottom margin gained for the lines under the row of
    // lengths that its short lengths' labels take (0 where they need none).
    double chain_rows_room = 0.0;
    // Forces hang from the lowest joints: the row of dimensions keeps below
    // them as below vertical reaction arrows.
    bool hanging_below = false;
};

// ---------------------------------------------------------------------------
// Entry points

// How a figure is drawn.  `document`: for a document's page (the paged
// layout, so the PDF and the printed pages, and the DOCX pictures), which
// a reader cannot zoom or turn to a table beside it: a label that finds
// no free place by its mark takes one farther off on a leader, then
// outside the structure on a leader, rather than be left out for room.
// `max_width` × `max_height` (base px): a document figure that still
// leaves labels out at the size asked is drawn larger, up to that size,
// its texts at their size, and the one leaving the fewest out is kept
// (render_on); its image is then that much larger.  At most the size
// asked: never larger.  Where that room is not enough for a few labels,
// a document figure is drawn on a larger canvas still and brought back to
// its size, its texts a little smaller.
// The canvas and the interactive views (not documents) may leave labels
// out and say how many.
struct RenderOptions {
    bool document = false;
    int max_width = 0;
    int max_height = 0;
    // The canvas is this many times the figure's size on the page, to be
    // brought back to it (render_on's last tries): a deformed shape's
    // letters may stand as far off their joints, in the canvas's pixels,
    // as the page's pixels let them.
    double drawn_larger = 1.0;
    // A truss's member forces still left out on the drawing kept stand
    // turned along their own steep bars, else are led out across the bars
    // round theirs (render_on's last tries).
    bool lead_across = false;
    // The note of the joint letters left out stands in the legend below
    // the figure, never on its foot: a view that writes the diagram's
    // values over the image itself (the Diagrams tab) puts them anywhere
    // in it.
    bool notes_below = false;
};

// The figure image of `scene`: trunc(width·s) x trunc(height·s) pixels, or
// trunc(w·s) x trunc(h·s) where a document figure grew to w × h
// (RenderOptions::max_width, max_height).
platform::gfx::RgbImage render(const core::Value& scene, int width = 620, int height = 330, double s = 1.0,
                               const std::vector<std::string>& highlights = {}, RenderOptions options = {});

// A figure's image and the size (base px) it was drawn at: width ×
// height, or the larger size a document figure grew to (RenderOptions).
struct GrownImage {
    platform::gfx::RgbImage image;
    int width = 0;
    int height = 0;
};
GrownImage render_grown(const core::Value& scene, int width, int height, double s,
                        const std::vector<std::string>& highlights = {}, RenderOptions options = {});

// Whether a structure whose joints span `across` and `high` (in one unit)
// is drawn flat, as a beam: its joints within 2 % of its length in height,
// level or sloping a little.  The view fits such a structure in a band of
// height (a whole beam within narrower side margins), its document figure
// grows by its legend's band rather than being brought back into the
// height asked, and a page's estimate of a figure's size asks the same of
// the scene's joints.
bool drawn_flat(double across, double high);

// The height a figure of `scene` drawn width × height (times s) wants
// added for the second row of its reaction values (0 when it needs none
// or has the room).
int reaction_rows_height(const core::Value& scene, int width, int height, double s = 1.0);

// The height a figure of `scene` drawn width × height (times s) wants
// added for the lines under its row of lengths that its short lengths'
// labels take, so that the structure keeps its size (0 when it needs none).
int chain_rows_height(const core::Value& scene, int width, int height, double s = 1.0);

// The size (base px) a document figure of `scene` drawn width × height
// (times s) is drawn at given room up to max_width × max_height: width ×
// height when it leaves nothing out there, else the larger size that
// leaves the fewest out (RenderOptions).  Measured with the real fonts,
// nothing drawn: a render at that size without room to grow draws the
// same figure.
std::pair<int, int> document_size(const core::Value& scene, int width, int height, double s,
                                  const std::vector<std::string>& highlights, int max_width, int max_height);

// How many member forces a render of `scene` at width × height (times s)
// leaves out for want of room; measured with the real fonts, nothing drawn.
std::int64_t member_forces_left_out(const core::Value& scene, int width = 620, int height = 330, double s = 1.0,
                                    const std::vector<std::string>& highlights = {});

// The x-extent (in the scene's units) of the part of a member-force
// figure's truss drawn `width` px wide, where only its left end is drawn
// (detail::drawn_part); none where the whole is.  The same at every scale.
std::optional<double> drawn_span(const core::Value& scene, int width);

// The width and height (in the scene's units) of a page's member-force
// figure drawn `width` px wide in rows (detail::drawn_rows); none where it
// is drawn in one row.  The same at every scale.
std::optional<std::pair<double, double>> drawn_rows_extent(const core::Value& scene, int width);
// How many parts on following figures a page draws a long truss's
// member-force figure `width` px wide in (detail::parts_of); 1 for any
// other figure.
int drawn_parts(const core::Value& scene, int width);
// Whether the part of a truss a scene draws (its "drawn_part" of the
// parts on following figures) holds a member the scene highlights (a
// zero-force member's figure); none where it highlights no member.
std::optional<bool> part_holds_highlight(const core::Value& scene);


// Where the diagram's value labels go, spread so that none sits on
// another; a label of a value not practically zero is kept where it has a
// place by its ordinate or on a leader, else marked left out.  Without
// a view, the view of a trunc(width·s) x trunc(height·s) render is used.
std::vector<DiagramLabelRecord> diagram_label_layout(const core::Value& scene, int width = 620, int height = 330,
                                                     double s = 1.0, const View* view = nullptr);
std::vector<DiagramLabelRecord> diagram_label_layout(const Scene& scene, const View& view, double s,
                                                     const RenderContext* marks = nullptr);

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

// One pass onto `canvas` (W x H); returns the legend band height drawn (0
// when there is no legend; the canvas then holds the finished figure).
int draw_pass(RenderContext& ctx, Canvas& canvas, const Scene& scene, double s,
              const std::set<std::string>& highlights);

// The whole render onto canvases made by `make` (one per pass); returns
// the canvas of the last pass and its legend band.
using CanvasFactory = std::function<std::unique_ptr<Canvas>(int width, int height)>;
std::pair<std::unique_ptr<Canvas>, int> render_on(const core::Value& scene, int width, int height, double s,
                                                  const std::vector<std::string>& highlights,
                                                  const CanvasFactory& make, RenderContext* last_ctx = nullptr,
                                                  RenderOptions options = {});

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
// places cover, not what the figure holds.
struct LeaderFit {
    Fit fit;
    Pt from, to;
};
std::optional<LeaderFit> leader_place(RenderContext& ctx, const Canvas& d, Pt from, std::string_view text,
                                      const FontSpec& font, const Box& structure,
                                      const std::function<bool(const Box&)>& refuse = {},
                                      const std::function<bool(Pt, Pt)>& refuse_leader = {},
                                      bool from_mark = false, bool across_members = false);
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
