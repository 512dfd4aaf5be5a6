// The drawing store: the drafting side's model of the structure, held by
// the main window (`app.dg`) and replaced whole on New and Open.  Metres,
// x to the right and y DOWN (the canvas sense).  Lists keep creation order;
// lookups scan in store order and the first row wins.  Members name their
// joints only through coinciding end coordinates.
//
// Undo actions capture ids and copies of rows, never references into a
// store, since the store object itself is replaced on New and Open.
//
// Pure (no Tk): the mapping to canvas pixels takes the view explicitly.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "draw/view_state.hpp"

namespace draw {

using Id = std::int64_t;
// Largest id read from outside (the doubles of a project file hold every
// whole number up to here exactly).
inline constexpr Id MAX_ID = Id{1} << 53;
// Largest joint or member id the store hands out: the largest the project
// reader and the structural model take (logic::MAX_MODEL_ID).  Past it a
// new joint or member takes the smallest id that nothing holds or names.
inline constexpr Id MAX_DRAWN_ID = std::numeric_limits<int>::max();

struct NodeRow {
    Id id = 0;
    double x = 0.0, y = 0.0;
    bool operator==(const NodeRow&) const = default;
};
struct MemberRow {
    Id id = 0;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool operator==(const MemberRow&) const = default;
};
struct SupportRow {
    Id node = 0;
    std::string type;  // "Fixed", "Hinge", "Roller", "Link", "Cable"
    double angle = 90.0;
    bool operator==(const SupportRow&) const = default;
};
// Moment releases at the member ends i (start) and j (end).
struct Release {
    bool i = false, j = false;
    bool operator==(const Release&) const = default;
};
struct SelDrag {
    std::string mode;
    int x0 = 0, y0 = 0;
    bool additive = false;
};
struct AngleDrag {
    std::string key;
    int x = 0, y = 0;
};

inline constexpr const char* ANGLE_OFFSETS_KEY = "angle_label_offsets";

class DrawingStore {
public:
    std::vector<NodeRow> nodes;
    std::vector<MemberRow> members;
    std::vector<SupportRow> supports;
    Id next_node_id = 1;
    Id next_member_id = 1;
    std::map<Id, std::string> member_roles;  // "truss", "top", "bottom", "web"
    std::map<Id, Release> member_releases;
    core::Value truss_analysis;  // null or {member_ids, bearing_node_ids, kind}
    core::Value cable;           // null or {kind, nodes, sag, sag_x, w}
    std::set<Id> sel_nodes, sel_members, sel_supports, sel_loads;
    std::optional<std::array<double, 2>> member_start;
    std::pair<std::string, double> support_type{"Fixed", 90.0};
    std::optional<SelDrag> sel_drag;
    std::optional<std::string> structure_type;  // absent reads "auto"
    std::optional<AngleDrag> angle_drag;
    std::optional<std::map<std::string, std::array<double, 2>>> angle_label_offsets;

    std::string structure_type_or_default() const { return structure_type.value_or("auto"); }

    // The unchecked appends: coordinates as given, no undo, status or redraw.
    // The id is the counter's while it is at most MAX_DRAWN_ID, else the
    // smallest id no row, selection, support, load, assignment, cable or
    // truss scope names (core::ValueError when none is left).
    Id add_node_direct(double wx, double wy);
    Id append_member_direct(double wx0, double wy0, double wx1, double wy1);

    // The `canvas` section of a project file (ten keys in fixed order) and
    // back.  Reading checks ids and counters (whole numbers 1…2^53) and
    // throws core::ValueError on a malformed row.
    core::Value to_saved() const;
    static DrawingStore from_saved(const core::Value& section);
};

// ---- coordinate mapping -------------------------------------------------

using CanvasInt = std::array<long long, 2>;
// Canvas pixel of a drawing point: trunc(wx·zoom − ox), trunc(wy·zoom − oy);
// values are clamped to ±2^62 first, and a NaN maps to 0.
CanvasInt to_canvas(const ViewState& view, double wx, double wy);
// The middle of two canvas points and the step b − a between them, in
// doubles: at ±2^62 their sum or difference overflows a long long.
std::array<double, 2> canvas_midpoint(const CanvasInt& a, const CanvasInt& b);
std::array<double, 2> canvas_step(const CanvasInt& a, const CanvasInt& b);
std::array<double, 2> to_world(const ViewState& view, double cx, double cy);
int grid_step(const ViewState& view);
// The grid point nearest the middle of a canvas of the given size.
CanvasInt snap_origin(const ViewState& view, std::optional<std::array<int, 2>> canvas_size);

// ---- geometric predicates (metres) --------------------------------------

bool same_point(double x0, double y0, double x1, double y1, double eps = 1e-9);
// Pick radius of six pixels at this zoom.
double pick_tolerance(double zoom);
std::optional<NodeRow> node_at_world(const DrawingStore& dg, double wx, double wy, double tol_w);
struct SegmentHit {
    bool hit = false;
    double t = 0.0, px = 0.0, py = 0.0;
};
SegmentHit point_on_segment_world(double ax, double ay, double bx, double by, double px, double py,
                                  double tol_w);
bool segments_collinear_overlap(double ax, double ay, double bx, double by, double cx, double cy,
                                double dx, double dy);
bool member_overlaps_existing(const DrawingStore& dg, double wx0, double wy0, double wx1, double wy1);

// ---- joints by position --------------------------------------------------

// The joints of a drawing found by position: the first joint row (in store
// order) whose x and y each lie strictly within `tol` of the point, as a
// scan of the rows would find it, in logarithmic time.  Built once over the
// rows (n log n); holds row positions, so it is valid while the rows it was
// built from are unchanged.  A joint or a point with a coordinate that is
// not finite matches nothing.
class JointIndex {
public:
    JointIndex(const std::vector<NodeRow>& nodes, double tol);
    // The matching row's position in the rows, or none.
    std::optional<std::size_t> row_at(double x, double y) const;
    // Its id, or none.
    std::optional<Id> id_at(double x, double y) const;

private:
    struct Cell {
        std::int64_t cx, cy;
        std::size_t row;
        auto operator<=>(const Cell&) const = default;
    };
    const std::vector<NodeRow>& nodes_;
    double tol_, cell_;
    std::vector<Cell> cells_;       // sorted by cell, then row
    std::vector<std::size_t> far_;  // rows too far out for a cell, in order
    bool matches(std::size_t row, double x, double y) const;
};

// ---- member splitting ---------------------------------------------------

struct SplitResult {
    std::vector<MemberRow> removed;
    std::vector<std::array<Id, 2>> created;  // start piece, end piece
    bool empty() const { return removed.empty(); }
};
// Cuts every member whose interior passes within tol_w of the point into two
// pieces meeting at the point; roles go to both pieces, an end release to
// the piece holding that end.
SplitResult split_members_at_point(DrawingStore& dg, double wx, double wy, double tol_w);

// ---- names ---------------------------------------------------------------

struct LetterLabels {
    std::map<Id, std::string> node, member;
};
// Letters of the joints and members (supported joints first); none when the
// drawing cannot be lettered.
std::optional<LetterLabels> make_letter_labels(const DrawingStore& dg);

// The letter labels, recomputed only when the joints, members or supported
// joints change.
class LetterLabelCache {
public:
    const std::optional<LetterLabels>& get(const DrawingStore& dg);

private:
    struct Key {
        std::vector<NodeRow> nodes;
        std::vector<MemberRow> members;
        std::vector<Id> supported;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    std::optional<LetterLabels> value_;
};

// How a person reads the joints and members of a drawing: the letters in
// use (none while the letter view is off, or when the drawing cannot be
// lettered), else "N"/"M" and the drawing id.  Every window surface that
// names a joint or member takes the names from one of these, made by
// draw::names(app) from the canvas's own lettering.
struct Names {
    std::optional<LetterLabels> letters;

    // "C", or "N3" without a letter.
    std::string joint(Id node_id) const;
    // "AB", or "M1" without a letter.
    std::string member(Id member_id) const;
    // "C (N3)" where a text shows the drawing id; "N3" without a letter.
    std::string joint_with_id(Id node_id) const;
    std::string member_with_id(Id member_id) const;
    // A stored target text ("M3", "N6") as its letter name; any other text
    // unchanged.
    std::string target(std::string_view stored) const;
    // The member or joint a person typed: its letter name (any case; a
    // trailing digit 2-9 for the subscript of a repeated name) or "M"/"N"
    // and a positive drawing id.  None when the text names neither; an id
    // is not checked against the drawing.
    std::optional<Id> member_id(std::string_view typed) const;
    std::optional<Id> joint_id(std::string_view typed) const;
    // Whether some member has a letter name (a hint then offers names).
    bool members_lettered() const { return letters && !letters->member.empty(); }
};

// A list as a person reads it: "AB", "AB and BC", "AB, BC and CD"; empty
// for no items.
std::string spoken_list(const std::vector<std::string>& items);

// "3.000 m", or "9.843 ft" for units "EN".
std::string format_length(const std::string& units, double length_m);

}  // namespace draw
