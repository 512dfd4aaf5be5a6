// Putting the predefined structures into the drawing, Tk-free: the
// insertion guard and undo snapshot, the truss placement (merging a roof
// with a frame drawn earlier), the beam templates, the frame layouts and
// insertion, and the cable insertion.
//
//     draw::TemplateHost host = draw::TemplateHost::plain(dg);   // or the window's host
//     draw::insert_predefined_truss_at(host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0);
//     draw::insert_predefined_frame_at(host, "Portal (1-Bay)", 10.0, 20.0, {{"bay", 6.0}, {"height", 4.0}});
//
// Drawing coordinates: metres, y DOWN.  Every insertion checks the whole
// structure against the drawing before its first write and refuses with one
// status text and no change.  Frames, cables and trusses leave one undo
// entry that puts the drawing back as it was (joints, members, supports,
// roles, releases, the truss scope and the cable record; for a truss also
// the property and load hand-over of a split frame beam).  Beams leave one
// entry per member and support, as the member and support commands do.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "draw/store.hpp"
#include "draw/truss_templates.hpp"

namespace draw {

// What an insertion needs of the window.  Empty callbacks do nothing;
// create_member and add_support default to plain store writes with the
// member and support commands' undo entries (see plain()).
struct TemplateHost {
    std::shared_ptr<DrawingStore> dg;
    double zoom = 1.0;
    std::function<void(const std::string&)> status;
    std::function<void(std::string label, std::function<void()> undo)> push_undo;
    std::function<void()> render;
    // The member command: refuses an overlap ("Member overlaps an existing
    // member; creation skipped"), else one undo entry "Member N".
    std::function<void(double, double, double, double)> create_member;
    // The support command: false when the joint already has one.
    std::function<bool(Id, const std::string&, double)> add_support;
    // The hand-over of a split member's properties and loads; returns the
    // action that puts them back.
    std::function<std::function<void()>(const SplitResult&, double, double)> mend_split;

    DrawingStore& store() const { return *dg; }
    void say(const std::string& text) const {
        if (status) status(text);
    }
    void redraw() const {
        if (render) render();
    }
    // A host on `dg` alone, with store-level member and support commands
    // that record "Member N" and "Support TYPE @ node N" through push_undo.
    static TemplateHost plain(std::shared_ptr<DrawingStore> dg,
                              std::function<void(std::string, std::function<void()>)> push_undo = {});
};

// ---- guard and snapshot ----------------------------------------------------

// Refuses (status, false) when a point lies within 1e-6 m of a joint ("Cannot
// insert: the WHAT would land on an existing node") or a segment overlaps a
// member ("Cannot insert: the WHAT would overlap an existing member").
bool clear_of_existing(const TemplateHost& host, const std::vector<truss::Point>& points,
                       const std::vector<std::array<double, 4>>& segments, std::string_view what);

// The drawing as it stands: puts every list, counter, role, release, the
// truss scope and the cable record back.
struct DrawingSnapshot {
    std::vector<NodeRow> nodes;
    std::vector<MemberRow> members;
    std::vector<SupportRow> supports;
    Id next_node_id = 1, next_member_id = 1;
    std::map<Id, std::string> member_roles;
    std::map<Id, Release> member_releases;
    core::Value truss_analysis, cable;

    static DrawingSnapshot take(const DrawingStore& dg);
    void restore(DrawingStore& dg) const;
};

// Pushes one entry `label` that restores `before` (and runs `extra` first,
// when given), then redraws.  Errors of the push are ignored.
void push_snapshot_undo(const TemplateHost& host, const std::string& label, DrawingSnapshot before,
                        std::function<void()> extra = {});

// ---- trusses ----------------------------------------------------------------

// The id of a member whose ends coincide with the segment's (within 1e-9,
// either direction), first in store order.
std::optional<Id> member_id_for_segment(const DrawingStore& dg, double x0, double y0, double x1, double y1);
// Whether collinear members cover the whole segment.
bool segment_is_covered_by_existing_members(const DrawingStore& dg, double x0, double y0, double x1, double y1);

// Builds the template and places it: bearings on two existing joints make
// the truss a roof on a frame (the scope in truss_analysis, no supports);
// otherwise "Hinge" at the left bearing, "Roller" at the right.  Entries
// equal to an earlier one are one member; a chord role wins over "web".
// One undo entry "Insert Truss: KIND".  False (with a status) when refused.
bool insert_predefined_truss_at(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w, int panels,
                                double span, double height, double grid = 0.5);

// ---- beams -----------------------------------------------------------------

struct BeamInputs {
    double span = 4.0, over = 1.0;
    std::optional<double> angle_a, angle_b;  // first and last support; none: 90
};
// What a beam kind's template takes from the beam form: whether its
// overhang length is used, and how many supports it places (the first
// takes the A angle, the last the B angle).
struct BeamFields {
    bool overhang = false;
    int supports = 0;
};
BeamFields beam_fields(std::string_view kind);
// The seven beam kinds on the line y = cy centred at cx (exact kind texts,
// trimmed, any case); no match: one member, no support.  Refuses a joint
// within six pixels of a joint or an overlapping member.
bool insert_predefined_beam_at(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w,
                               const BeamInputs& inputs = {});
// The same at a centre without the checks, then one group entry "Insert
// Beam: KIND" on top that restores joints, members and supports.
void insert_predefined_beam(const TemplateHost& host, std::string_view kind, double cx_w, double cy_w);

// ---- frames ----------------------------------------------------------------

// Frame coordinates: x from the base centre, y UP.
struct FrameLayout {
    std::vector<truss::Point> nodes;
    std::vector<std::array<int, 2>> members;  // joint indices
    std::vector<int> bases;
};
// Rectangular, braced and gable frames; core::ValueError without `bay` or
// `height`.
FrameLayout frame_layout(std::string_view kind, const core::OrderedMap<std::string, double>& params);
// Joints at (cx + x, base − y), "Fixed" under every base, one snapshot undo
// entry "Insert Frame: KIND"; status "Inserted KIND".
bool insert_predefined_frame_at(const TemplateHost& host, std::string_view kind, double cx_w, double base_w,
                                const core::OrderedMap<std::string, double>& params);

// ---- cables ----------------------------------------------------------------

struct CableInputs {
    double span = 20.0, rise = 0.0;
    int points = 11;
    double w = 0.0, sag = 2.0, sag_x = 10.0;
};
// Heights of the shape below the left support at the stations (positive
// down), from the cable analysis.
using ShapeFn = std::function<std::vector<double>(std::string_view kind, double span, double rise, double sag,
                                                  double sag_x, const std::vector<double>& xs)>;
bool insert_predefined_cable_at(const TemplateHost& host, std::string_view kind, double left_w, double top_w,
                                const CableInputs& inputs, const ShapeFn& shape_points);

}  // namespace draw
