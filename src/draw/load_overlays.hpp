// The load overlays on the drafting canvas: every shown load drawn over the
// structure as arrows, moment symbols and distributed-load glyphs with
// magnitude labels, loads on one member stacked outward, coincident lateral
// joint loads spread into lanes, and the labels moved apart at the end.
// Every item carries the tags "analysis_load" and "load_<id>"; a pass
// deletes all "analysis_load" items first.  Tk-free: drawn through
// draw::CanvasOps, so the geometry is table-tested on a recording canvas.
//
//   LoadOverlayContext ctx{dg, view, app.loads, canvas, logic::list_loads()};
//   draw_load_overlays(ctx);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"
#include "draw/kept_items.hpp"
#include "draw/load_set_state.hpp"
#include "draw/store.hpp"
#include "draw/view_state.hpp"
#include "logic/records.hpp"

namespace draw {

inline constexpr const char* LOAD_TAG = "analysis_load";
inline constexpr const char* DEFAULT_LOAD_COLOR = "#22c55e";
inline constexpr const char* SELECTED_LOAD_COLOR = "#f97316";
inline constexpr const char* SEISMIC_LOAD_COLOR = "#f59e0b";
inline constexpr const char* WIND_LOAD_COLOR = "#38bdf8";
inline constexpr const char* LABEL_BACKING_COLOR = "#111827";
// The mark after the label of a distributed load that acts at right angles
// to its inclined member rather than in its defined direction.
inline constexpr const char* ACROSS_MEMBER = "\u22a5 member";

// A load as the overlays show it: a stored load, or a factored copy of a
// generated combination with its two display marks.
struct DisplayLoad {
    logic::Load load;
    std::string combination_name;                       // "" for a basic load
    std::optional<std::string> combined_source_label;   // replaces the category text
};

// The load items a pass left on a canvas, as it asked for them, with the
// canvas's ids: the next pass keeps those that look the same and changes
// those that moved or changed colour, text or tags in place (see
// put_items).
struct LabelRoom;
struct LoadOverlayMemo : KeptItems {
    // The last label pass's member edges and load marks in their grids and
    // where its labels went, each with what it was made from: a pass whose
    // inputs are the same uses them again (see separate_load_labels).
    std::shared_ptr<LabelRoom> labels;
    // How many label passes placed their labels as the last one did, with
    // its grids (for tests and benchmarks).
    std::size_t labels_kept = 0;
    // The joint names' backings the last label pass put on the canvas.
    KeptItems joint_backs;
    // The joint names the last label pass moved off the load marks over
    // them, by item, with how far, on `names_canvas`: the next pass on it
    // puts them back first, so that a name moved for a load that is gone
    // (undone, deleted, hidden) stands where the drawing put it.
    std::unordered_map<long long, std::array<double, 2>> moved_names;
    const CanvasOps* names_canvas = nullptr;
};

struct LoadOverlayContext {
    DrawingStore& dg;
    const ViewState& view;
    const LoadSetState& sets;
    CanvasOps& canvas;
    std::vector<logic::LoadPtr> library;  // every stored load, store order
    std::string units = "SI";             // for the dimension refresh
    // What the last pass on this canvas drew (none: every pass draws anew).
    LoadOverlayMemo* memo = nullptr;
};

// One overlay pass.  The dimension refresh (when dimensions are shown) runs
// last even when drawing fails; the failure then passes on.  With a memo,
// the last pass's load items are used again (raised over what was drawn
// since): kept where they look the same, changed in place where they moved
// (a zoom or a pan) or changed colour (a load selected), text or tags (the
// same loads under new ids), drawn anew where few differ otherwise.  The
// canvas ends as a fresh pass would leave it.
void draw_load_overlays(LoadOverlayContext& ctx);

// ---- parts of the pass, reachable for tests -----------------------------

// The combination at the active index, when the index is in range.
const core::Value* active_combination(const LoadSetState& sets);
// A combination's load record as a display load (factored copies may carry
// negative ids, kept as they are).
DisplayLoad display_load_from_record(const core::Value& record);
// The loads shown, in order: the active combination's "display_loads" (else
// "loads") in the combination-only view, otherwise the stored loads less
// those the live pattern or the category switches hide.
std::vector<DisplayLoad> shown_loads(const LoadSetState& sets, const std::vector<logic::LoadPtr>& library);

// Peak intensity magnitude of a distributed load (0 for other types).
double distributed_peak(const logic::Load& load);
// "[name • ]category = value unit", the value in general format.
std::string format_magnitude(const DisplayLoad& load, double value, const std::string& unit, bool opposite = false);
// Drawing priority of a lower-cased type: udl 0, trapezoid 1, parabola 2,
// triangle 3, point 5, anything else 4.
int load_priority(const std::string& lower_type);
// Arrow length of a point load in pixels: 14 + 6·√|P| held to 20…90.
double point_arrow_length(double p_kN);
// Canvas vector of a point load's arrow (already reversed for P < 0).
std::array<double, 2> point_arrow_vector(const logic::Load& load, double length);

struct StackOffsets {
    std::map<std::int64_t, double> distributed, point, other;
};
// Outward offsets of the loads that share a member.
StackOffsets stack_offsets(const std::vector<DisplayLoad>& loads, const std::vector<MemberRow>& members,
                           double max_distributed_peak);

// Lanes of coincident seismic and wind joint point loads: load id → lane,
// centred on 0 within each group (joint, direction).
std::map<std::int64_t, double> lateral_point_display_lanes(const std::vector<DisplayLoad>& loads);

// A circular arrow of radius 22 centred on (x, y): clockwise for a zero or
// positive magnitude (stored clockwise-positive), else counter-clockwise.
// `turn_deg` turns the whole symbol round (x, y), counter-clockwise on the
// screen, its opening with it (0: open on the right).
void draw_moment_symbol(CanvasOps& canvas, double x, double y, std::optional<double> magnitude,
                        const std::string& color, const std::vector<std::string>& tags = {LOAD_TAG},
                        double turn_deg = 0.0);

// Where each label goes: labels (boxes in processing order) are tried at
// 0, −1, +1, … −8, +8 steps of their height + 2 until clear of the settled
// boxes and of the segments; answers the shift in y of each, none for a
// label with no free place among those 17 (it is left out).  The settled
// boxes and the segments are held in a grid of cells, so the cost grows
// with the number of labels, not its square.
using Segment = std::array<double, 4>;  // ax, ay, bx, by
std::vector<std::optional<double>> place_labels(const std::vector<Box>& placed, const std::vector<Box>& labels,
                                                const std::vector<Segment>& segments);
bool box_hits_segments(const Box& b, const std::vector<Segment>& segments);
// The font of the load labels.
inline const Font MAGNITUDE_FONT{"Segoe UI", 9, true};
// Tag of the joint names' backings, drawn by the label pass.
inline constexpr const char* JOINT_NAME_BACK_TAG = "joint_name_back";
// Tag of the note that counts the labels left out.
inline constexpr const char* LOAD_NOTE_TAG = "load_label_note";
// "3 load labels left out for room: zoom in to see them."
std::string left_out_note(std::size_t n);
// A magnitude label a pass has yet to draw: its point, its text item, the
// canvas point where its load acts, the id of its load (none: a label
// that no mark owns, placed by room alone) and the side of its load it
// belongs on, as a point of a line and the normal pointing to that side
// (a distributed load's label: its arrows' tails' side of its member; a
// point load's: its arrow's free end's side of the point it acts at;
// none: any side).
struct PendingLabel {
    double x = 0.0, y = 0.0;
    ItemOptions options;
    std::array<double, 2> load_at{0.0, 0.0};
    std::optional<std::int64_t> owner;
    std::optional<std::array<double, 4>> side;  // px, py, nx, ny
    // The normals of the members through the point a point load acts at,
    // each pointing to its arrow's side: its label never stands off its side
    // beyond one of them (under the beam its arrow comes down onto, where it
    // would read as a load from below), where the canvas has room on its
    // side.
    std::vector<std::array<double, 2>> across = {};
};
struct LabelMarks {
    std::vector<Segment> marks;          // arrow shafts and heads, glyph lines, moment arcs
    std::vector<std::int64_t> owners;    // the load of each mark (empty: marks of no load)
    std::vector<PendingLabel> pending;   // the labels, drawn where they are placed
};
// How far a load label may stand from the nearest of its own load's marks,
// pixels (the gap between its box and the mark).
inline constexpr double LABEL_REACH = 28.0;
// The gap between a box and a segment: 0 where the segment meets the box.
double box_gap(const Box& b, const Segment& s);
// How much nearer a label its own load's nearest mark must be than any
// other load's mark for a reader to tell whose it is: a label as near one
// load as another (a wide label under a row of columns, over a row of
// short bays) names neither.  `own`: the gap to its own load's marks.
inline double label_clearance(double own) { return std::max(3.0, 0.25 * own); }
// How much nearer a label its own load's marks should be than any other
// load's for it to read as its own at a glance: a label 8 px from its own
// load and 11 px from the next is its own by the rule above, yet a reader
// hesitates.  A place that clears this is preferred to one that does not.
inline double label_clear_preference(double own) { return std::max(8.0, own); }
// Whether a label at `box` reads as its load's: the nearest of `own` within
// LABEL_REACH of it, and every mark of `others` at least label_clearance
// farther off than that, but for one that lies along a mark of `own` (two
// loads drawn one over the other, which a label beside them names alike),
// which is only not nearer.
bool reads_as_own(const Box& box, const std::vector<Segment>& own, const std::vector<Segment>& others);
// Tag of the temporary item a label's text is measured on.
inline constexpr const char* LOAD_PROBE_TAG = "load_label_probe";
// Backs the joint names, then draws the pending load labels apart, each
// kept off the members and the arrows, heads, glyph lines and arcs of the
// loads, inside the canvas where it lies partly on it or its load acts on
// it, and only where it reads as its own load's: the nearest load mark to
// its box is one of its load's, within LABEL_REACH, and every other load's
// mark lies label_clearance farther off.  Where the steps up and
// down find no such place, places round its load's marks are tried, and
// rings of places farther round them where none of those reads clearly
// or, for a label with a side, lies on it.  Of
// the places found, one where every other load's mark (one drawn over its
// own too) lies label_clear_preference farther off than its own is
// preferred, and then one on its load's side (PendingLabel::side); a
// label with no place is not drawn, and a note in the canvas's lower right
// corner counts them.  Each text is measured once on the canvas.  Answers
// how many were left out.  With a memo of the last pass on this canvas,
// its grids of the member edges and of the load marks are used again where
// those are the same, and its places of the labels where everything they
// were found from is (the room, every label's box and load, the canvas's
// size); the labels are drawn as a pass without it draws them.
std::size_t separate_load_labels(CanvasOps& canvas, const DrawingStore* dg, const ViewState& view,
                                 const LabelMarks& marks = {}, LoadOverlayMemo* memo = nullptr);

}  // namespace draw
