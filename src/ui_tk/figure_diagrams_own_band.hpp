// Internal to the force diagram's files: how a document figure's value
// that the layout left out is led through its own band
// (figure_diagrams_own_band.cpp), for the search that places such values
// (figure_diagrams_document.cpp).
#pragma once

#include "ui_tk/figure_diagrams_answers.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

// Whether p lies within `tol` of the outline `poly` (squared distances,
// stopping at the first side that near: each stroke a leader crosses asks).
bool near_outline(Pt p, const std::vector<Pt>& poly, double tol);

// Whether c lies inside the band `poly` (even-odd), given its runs
// (band_runs): only the runs a level line from c to the right may cross
// are looked at (the same edges, asked the same way, that cross it, as
// a test of every edge finds them).
bool inside_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs);

// How far the segment a-b runs inside the band `poly` (even-odd), given
// its runs (band_runs): each edge taken whole, where it crosses the
// segment, and the pieces between those crossings asked by their middles
// (a leader clipping a band's corner by a pixel runs over it too); once
// more than `most`, some length beyond it.
double length_inside(Pt a, Pt b, const std::vector<Pt>& poly, const std::vector<Box>& runs, double most);

// Whether the segment a-b runs inside that band for more than a
// millionth of a pixel.
bool runs_inside(Pt a, Pt b, const std::vector<Pt>& poly, const std::vector<Box>& runs);

// What a value's leader may run through or across where it leaves its own
// ordinate's end (through_own_band).
struct OwnBand {
    const std::vector<std::vector<Pt>>& fills;
    const std::vector<Box>& fill_boxes;  // each fill's box
    const std::vector<std::vector<Box>>& fill_runs;  // each fill's runs (band_runs)
    std::vector<std::size_t> own;
    // The fills of the members that give its value at the joint its
    // ordinate stands at (given once for them all): its own too, but for
    // where its leader may run over them.
    std::vector<std::size_t> shared;
    const box_grid::BoxGrid& fill_grid;
    const std::function<bool(const Box&)>& box_on_fill;
    const std::vector<Pt>& supported;  // the supported joints
    const std::vector<std::pair<Pt, Pt>>& lines;  // the diagram's members, pixels
    const box_grid::BoxGrid& line_grid;           // `lines` by their boxes
    const std::vector<Pt>& joints;                 // every joint, pixels
    const box_grid::BoxGrid& joint_grid;          // `joints` by their points
};

// A document figure's value with no place leader_place finds: the nearest
// free place among `places` whose leader from its ordinate's end may run
// through its own band (`own`: its fills among `fills`) and across the
// strokes of its outline, and leave the band of a member giving its value
// at that joint too (`shared`) near its start; it runs over no other
// member's fill at all (asked exactly) and across no member line, glyph,
// other mark or label, but for the members' lines and the bands' strokes
// (and a shared band's fill) that lie over its own band, where it is
// still read as leaving its own; and stands on its own side of its member
// (where `off_side` is false).  Else, with `across`, its own member's
// line (its ends, pixels), the nearest whose leader crosses that line
// too, away from its joints: to the free side of the member, where a
// crowded side has no room, where `misread` is false (there too a value
// reads as its own member's).  Last, where neither has such a place (an
// end value whose ordinate's end stands in the corner of another member's
// band at a knee), the nearest of them whose leader only touches another
// member's fill by its start, else the nearest whose leader leaves the
// band of another member that its end stands in near its start, or
// crosses another's where it lies over its own band, as it would a
// shared band's.  None where the figure has no such place.
// Each place is first asked of the figure's covered cells: its box, and
// its leader where it runs outside its own band's box and past its start
// (where it may cross only what that test allows), so that a value's
// search costs what its places cover.  Where asking `off_side` and
// `misread` of more places can change nothing but the place found
// (`quiet`), a place whose leader a mark turns down, and which is none of
// the last resorts across its own member, is passed over before the rest
// of its tests.  A place whose leader `refuse_leader` (if given) turns
// down is passed over.
std::optional<detail::LeaderFit> through_own_band(RenderContext& ctx, const Canvas& d, Pt from, const std::string& text,
                                          const TextMetrics& m, const std::vector<std::pair<double, Pt>>& places, const OwnBand& band,
                                          const std::vector<Box>& own_boxes,
                                          const std::function<bool(const Box&)>& off_side,
                                          std::optional<std::pair<Pt, Pt>> across,
                                          const std::function<bool(const Box&)>& misread,
                                          const std::function<bool()>& quiet,
                                          const std::function<bool(Pt, Pt)>& refuse_leader = {});

// The ordinate ends along member m of value `r`, where its diagram is one
// value all along (else none): at eighths of its length, nearest the
// middle first, but the one `r` stands at.
std::vector<Pt> constant_ordinates(const View& view, const DiagramMember& m, const DiagramLabelRecord& r, double amp);

}  // namespace ui_tk::figure_render::diagram_parts
