// The geometric edits of the drafting canvas, Tk-free: deleting the
// selection, moving member end points (rotate and extend one member), the
// crossing point of two members and the intersect command, the offsets of
// joints, members and the whole selection, copy and paste of geometry, the
// truss role, and the context menu's support and load-direction actions.
//
// Each edit works on the drawing store of an EditHost, refuses bad input
// with one status text and no change, and records a completed edit as one
// undo entry through the host.  Undo actions hold the store by shared
// pointer (the window replaces it on New and Open, when the history is
// emptied anyway) and put back exactly what their edit changed.
//
//     draw::EditHost host = draw::test_host(dg);            // or make_edit_host(app)
//     draw::rotate_selected_member(host, 90.0);             // counter-clockwise on screen
//     auto n = draw::offset_selected_geometry(host, "Y", +1, 3.0, 4);   // {8, 4}
//
// Coordinates are metres with y DOWN (the canvas sense): a positive Y
// offset lowers the stored y, so copies appear above; a positive rotation
// angle turns a member counter-clockwise as the screen shows it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw/load_set_state.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"

namespace draw {

// What an edit needs of the window: its store, the zoom (for the six-pixel
// joint reach), the status line, the undo history, the structure redraw,
// and the discarding of analysis results.  Empty callbacks do nothing.
struct EditHost {
    std::shared_ptr<DrawingStore> dg;
    double zoom = 1.0;
    std::function<void(const std::string&)> status;
    std::function<void(std::string label, std::function<void()> undo)> push_undo;
    std::function<void()> render;
    std::function<void(const std::string& reason)> invalidate_results;
    // The window's load combinations and live-load cases, which name loads
    // and their targets; none: there are none to keep in step.
    LoadSetState* load_sets = nullptr;
    // How the status line names a member: as the canvas labels it ("AB");
    // none: "M" and its id.
    std::function<std::string(Id member_id)> member_name;

    DrawingStore& store() const { return *dg; }
    std::string member(Id member_id) const;
    void say(const std::string& text) const {
        if (status) status(text);
    }
    void redraw() const {
        if (render) render();
    }
};

// ---- delete ---------------------------------------------------------------

// What deleting the selection takes.  A joint goes with every member that
// meets it (an end of the member at the joint, within 1e-6 m, with no other
// joint left there) and with its support; a selected support goes alone.
// Ids that match no row are left out.
struct DeletePlan {
    std::set<Id> nodes;     // the joints that go
    std::set<Id> members;   // every member that goes
    std::set<Id> meeting;   // of those, the ones not selected: they meet a deleted joint
    std::set<Id> supports;  // the joints whose support goes
    // The placed loads on what goes, in store order.
    std::vector<logic::LoadPtr> loads;
    bool empty() const { return nodes.empty() && members.empty() && supports.empty(); }
};
DeletePlan plan_delete(const DrawingStore& dg);

// Deletes what plan_delete names, and with it everything that refers to it:
// member releases and roles, section and material assignments, placed
// loads, the truss scope's member list (the scope goes with a bearing
// joint), the cable record (with one of its joints or members), the loads
// of generated combinations and live-load cases on what went, and the
// selections.  Discards analysis results when a member went ("Members
// deleted").  Undo "Delete Selection" puts all of it back (same ids, same
// store order).  Nothing selected: no change.
void delete_selected(const EditHost& host);

// ---- endpoint moves, rotate, extend ---------------------------------------

using Point = std::array<double, 2>;
using PointMapping = std::vector<std::pair<Point, Point>>;  // old point → new point, first match wins

// Moves every joint and member end within 1e-8 (each coordinate) of an old
// point to its new point, all or nothing; refuses coinciding joints (8
// decimals) and members of length ≤ 1e-8.  Undo `label` restores both lists.
bool move_member_endpoint_nodes(const EditHost& host, const PointMapping& mapping, const std::string& label);
// Turns the one selected member about its midpoint; positive angles turn
// counter-clockwise on the screen.  "Member M<id> rotated <angle> degrees".
bool rotate_selected_member(const EditHost& host, double angle_deg);
// Lengthens the one selected member by `distance` (metres) at "start",
// "end" or "both" (any case; empty: "end").
bool extend_selected_member(const EditHost& host, double distance, std::string_view endpoint = "end");

// ---- intersect -------------------------------------------------------------

using Segment = std::array<double, 4>;  // x0, y0, x1, y1
// The point where two segments meet, ends included (margin eps on the
// positions along each); none when parallel within eps·scale², collinear,
// of zero length, or apart.  Computed along `a`.
std::optional<Point> segment_intersection(const Segment& a, const Segment& b, double eps = 1e-9);
// Puts a joint at every crossing of the selected members and splits them
// there (roles, outer releases, section and material pass to the pieces);
// refuses members that carry loads.  Answers the number of crossing
// points, 0 when refused.  Undo "Intersect members".
int intersect_selected_members(const EditHost& host);

// ---- offsets ---------------------------------------------------------------

struct CreatedCounts {
    long long nodes = 0, members = 0;
    bool operator==(const CreatedCounts&) const = default;
};
// New joints at the selected joints moved along axis X or Y (text starting
// with "X", else Y); sign ≥ 0 is + (right / up).  Undo "Offset Nodes".
int offset_selected_nodes(const EditHost& host, std::string_view axis, double sign, double dist);
// A parallel copy of each selected member, on its left (sign ≥ 0) or
// right.  Undo "Offset Members".
int offset_selected_members(const EditHost& host, double sign, double dist);
// `repeats` translated copies of the selected joints and members, copy k
// at k·dist.  Undo "Offset Selection".
CreatedCounts offset_selected_geometry(const EditHost& host, std::string_view axis, double sign, double dist,
                                       long long repeats = 1);

// ---- copy and paste --------------------------------------------------------

struct GeometrySnapshot {
    std::vector<NodeRow> nodes;
    std::vector<MemberRow> members;
    // The copied members' roles (as in DrawingStore::member_roles), by the
    // copied member's id; a pasted member takes its source's role.
    std::map<Id, std::string> roles{};
};
std::optional<GeometrySnapshot> copy_selected_geometry(const DrawingStore& dg);
// Adds the snapshot moved by (dx, dy) (store axes), reusing joints within
// six pixels and leaving out overlapping members.  Undo "Paste Selection".
CreatedCounts paste_geometry_snapshot(const EditHost& host, const GeometrySnapshot& snapshot, double dx, double dy);

// ---- truss role ------------------------------------------------------------

// The members a truss-role command acts on: every member ("all") or the
// selected ones, in member-list order.
std::vector<Id> truss_target_members(const DrawingStore& dg, std::string_view scope);
// Gives (or takes back) the truss role; false with a status when nothing
// changed.  Undo "Assign truss members" / "Remove truss role".
bool set_truss_members(const EditHost& host, std::string_view scope, bool as_truss);

// ---- context-menu actions --------------------------------------------------

// Removes the support of a joint; undo "Delete support" puts the list
// back.  Empties the support selection.
void delete_support_with_undo(const EditHost& host, Id node_id, const std::string& joint);
// Turns a joint's support (angle stored as given) or removes it, with an
// undo entry "Support angle" / "Delete support" restoring that row.
void set_support_angle_with_undo(const EditHost& host, Id node_id, double angle, const std::string& joint);
void remove_support_with_undo(const EditHost& host, Id node_id, const std::string& joint);
// A load's direction in degrees: its global angle, else its axis word
// (right 0, up 90, left 180, anything else 270).
double load_angle_of(const logic::Load& load);
// Turns a load to `angle` (reduced into [0, 360)); undo "Rotate load".
// `redraw` replaces the host's render for this action (the full repaint).
void rotate_load_to(const EditHost& host, const logic::LoadPtr& load, double angle,
                    const std::function<void()>& redraw);

// "AB, BC, CD" as the host names them, the first 8 and " …" beyond.
std::string truss_member_list(const EditHost& host, const std::vector<Id>& ids);

}  // namespace draw
