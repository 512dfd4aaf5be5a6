// Pointer hit tests, selection sets and band selection of the drawing,
// in canvas pixels through the view's mapping.  Tk-free: the load overlay
// test reads the canvas through CanvasOps.
//
//   auto n = draw::find_node_near_canvas(dg, view, 107, 100);   // within 8 px
//   auto band = draw::band_select(dg, view, 300, 50, 90, 220);    // leftward: crossing
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "draw/canvas_ops.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"

namespace draw {

// Squared distance of (px, py) from the segment a-b; a segment shorter than
// 1e-3 is taken as its start point.
double pt_seg_dist2(double px, double py, double ax, double ay, double bx, double by);

// The joint nearest the pointer within 8 px (first in store order on a tie).
std::optional<NodeRow> find_node_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy);

struct MemberHit {
    Id id = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // canvas pixels of the ends
};
// The member nearest the pointer within tol_px (first in store order on a tie).
std::optional<MemberHit> find_member_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy,
                                                 double tol_px = 8.0);
// The supported joint whose joint point or glyph point (10 px below it) is
// nearest within tol_px; the later row wins a tie.
std::optional<Id> find_support_near_canvas(const DrawingStore& dg, const ViewState& view, double sx, double sy,
                                           double tol_px = 14.0);

// The load id of a canvas tag "load_<id>"; none unless the whole rest is a
// whole number that fits.
std::optional<Id> parse_load_tag(std::string_view tag);
// The topmost load overlay within 4 px of the pointer; none on any failure.
std::optional<Id> load_id_at_canvas(CanvasOps& canvas, double sx, double sy);
// "load", "node" or "member": what a selection click here would pick, in
// that order.  A mode chosen before (`current` "node" or "member") goes
// before the load when its own kind lies under the pointer: the joint tool
// selects a loaded joint, not the load arrow drawn on it.
std::optional<std::string> auto_select_mode_at_canvas(const DrawingStore& dg, const ViewState& view,
                                                      CanvasOps& canvas, double sx, double sy,
                                                      const std::optional<std::string>& current = std::nullopt);
// The end joint at `distance` from the member's start when that is one of
// its ends (within 1e-7·max(1, L)); none otherwise.
std::optional<Id> member_endpoint_node_id(const DrawingStore& dg, const MemberRow& row, double distance);
// The same lookup for many members of one drawing: the joints sorted by x
// once, each lookup in logarithmic time.  Holds copies of the joint rows.
class EndpointJoints {
public:
    explicit EndpointJoints(const DrawingStore& dg);
    // As member_endpoint_node_id (the first joint in store order within
    // the tolerance).
    std::optional<Id> at(const MemberRow& row, double distance) const;

private:
    struct Joint {
        double x, y;
        std::size_t order;
        Id id;
    };
    std::vector<Joint> by_x_;
};

// ---- band tests (closed rectangle in canvas pixels) ----
struct Rect {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    static Rect from_corners(double x0, double y0, double x1, double y1);
    bool inside(double px, double py) const;
    // Whether the segment meets the rectangle (touching counts).
    bool crosses(double ax, double ay, double bx, double by) const;
};

struct BandSelection {
    bool crossing = false;
    std::set<Id> nodes, members, supports, loads;
};
// The joints, members, supports and loads a band from (x0, y0) to (x1, y1)
// takes: a leftward band (x1 < x0) takes what it crosses, else what lies
// wholly inside.  Joint and member ends are the canvas points of the view.
BandSelection band_select(const DrawingStore& dg, const ViewState& view, int x0, int y0, int x1, int y1,
                          const std::vector<logic::LoadPtr>& loads);

// ---- lookups and selection sets ----
std::optional<MemberRow> member_record_by_id(const DrawingStore& dg, Id member_id);
bool node_has_support(const DrawingStore& dg, Id node_id);

struct SelectionSummary {
    std::size_t nodes = 0, members = 0, supports = 0;
};
SelectionSummary summarize_selection(const DrawingStore& dg);
// Empties the four selection sets.
void clear_selection_sets(DrawingStore& dg);
// Every joint and member selected (supports and loads not).
void select_all_sets(DrawingStore& dg);

// The screen angle (degrees, 0 right, 90 up) of a distributed load laid on
// the member: along its normal turned to point down the screen, or up when
// the load's direction word ("up", "left", "right") lies on the other side.
double member_load_angle_deg(const MemberRow& row, const std::optional<std::string>& axis_dir = std::nullopt);

// The screen angle a direction word names ("down" -90, "up" 90, "left" 180,
// "right" 0, any case); none for another word.
std::optional<double> direction_word_angle_deg(const std::optional<std::string>& word);

// Whether a distributed load on `row` acts at right angles to the member in
// another direction than `defined` names (none: "down"): the turn that a
// placement by a click gives it.  A load without an angle acts along its
// direction word and is not turned; on a horizontal member a load turned
// down is not either.
bool load_turned_across_member(const MemberRow& row, const logic::Load& load,
                               const std::optional<std::string>& defined = std::nullopt);

// The direction word of the library definition of a placed load (its own
// word when it is a definition or its definition is gone).
std::optional<std::string> defined_direction(const logic::Load& load, const std::vector<logic::LoadPtr>& library);

// An angle for a reader: one decimal, a true minus sign and the degree sign
// ("\u221263.4\u00b0").
std::string angle_text(double deg);

}  // namespace draw
