// What the load layers share (figure_loads.cpp, figure_loads_distributed.cpp):
// the distributed loads' outlines as drawn, which the point loads' and
// couples' labels keep off, and the drawing of a distributed load.
#pragma once

#include "ui_tk/figure_pass.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::pass {

// A distributed load's stations as drawn: their shares of the way from its
// a to its b (rising), their bases along its member (or lifted over the
// loads under it), the tops of their arrows (the points of the line over
// them) and the arrows' lengths; and at which an arrow is drawn (not at a
// joint whose arrow the load before it in a run draws, nor at one that
// takes none of the run's even stations; not where it is 6 px, times s, or
// shorter).
struct Spread {
    std::vector<double> at;
    std::vector<Pt> bases, tops;
    std::vector<double> lengths;
    std::vector<bool> arrows;
    bool arrow(std::size_t q, double s) const { return arrows[q] && lengths[q] > 6.0 * s; }
};

// The distributed loads' outlines as drawn, worked out once a view: each
// one's arrows, in the scene's order, and the strokes the labels and arcs
// keep off (the line over each one's arrows and those of its arrows taller
// than 6 px) in a grid, so that the strokes near a place are found among
// the loads there rather than among every load of the figure.
struct LoadOutlines {
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // Each of the scene's loads' place in the lists below (NONE: not a
    // distributed load).
    std::vector<std::size_t> of_load;
    std::vector<Spread> spreads;
    // The largest intensity among them, which each is drawn against.
    double peak = 0.0;
    // The spacing of their arrows, one for all of them (0 where none is
    // spread): about 38 px, so that the longest holds a whole number of it.
    double pitch = 0.0;
    // Each one's points a and b on its member, in pixels, and how far it is
    // lifted over the loads under it: how far from its member's line its
    // arrows can reach.
    std::vector<std::pair<Pt, Pt>> lines;
    std::vector<double> lifts;
    // The strokes, load by load in that order (the line, then the arrows),
    // and the load each is of.
    draw::placement::Indexed<std::pair<Pt, Pt>> strokes;
    std::vector<std::size_t> stroke_of;
    // The area each one covers (along its member and back over its arrows'
    // tops) and that area's box.
    std::vector<std::vector<Pt>> areas;
    draw::placement::Indexed<Box> area_boxes;
};

// The outlines of the pass's view, worked out on the first call and kept
// in the pass (`Pass::outlines`).
const LoadOutlines& outlines_of(const Pass& ps);

// Whether a stroke of the distributed loads as drawn (the line over each
// one's arrows, and those arrows) lies nearer `q` than `d` by more than
// half a pixel.  (Only the strokes in the cells about `q` are looked at.)
bool spread_nearer(const Pass& ps, Pt q, double d);

// A distributed load (not a point load or a couple) as draw_load draws
// it: its arrows and the line over them, and its label; `color` the
// load's colour and (dx, dy) the way it acts, on the page.
void draw_distributed(Pass& ps, const SceneLoad& ld, Rgb color, double dx, double dy, bool arrows, bool labels);

// Where a force on a member (`ld`, its arrow from `tail` to `tip`, its
// outer end `outer`, its label `full`) stands close beside another member
// in line with it (a beam's load by a joint whose column runs on up and
// down), the places for its name across that member, beside its shaft,
// from its outer end to its inner; none where it stands by no such member.
std::vector<Pt> places_across_member(const Pass& ps, const SceneLoad& ld, Pt tail, Pt tip, Pt outer,
                                     const std::string& full);

// In a document figure, the lead-ins (see MarkPoints) from a point `p` of
// a load's mark that a distributed load's outline closes in (none where
// none does): straight out past the outlines about it, 25° to 80° off
// the way back along those loads' arrows (the nearest that way first; at
// most four), none within 20° of `own` (the way the mark's own arrow
// points), each crossing those loads' lines only (no arrow, no other
// force, no member, no label) and ending 8 px (times s) past the last
// outline it leaves.
std::vector<std::pair<Pt, Pt>> lead_ins_out(const Pass& ps, Pt p, Pt own);

// The angles of the inclined point forces with the horizontal, each an
// arc at its arrow's far end and the angle beside it, where they find room
// after the loads' labels (figure_loads.cpp), those of `drawn` (drawn
// before them) aside; the loads whose angle found no room.
std::vector<const SceneLoad*> angle_labels(Pass& ps, const std::vector<const SceneLoad*>& drawn = {});
// The angles of `loads` alone, the same way (before the loads' labels,
// where after them they found no room).
void angle_labels_of(Pass& ps, const std::vector<const SceneLoad*>& loads);

}  // namespace ui_tk::figure_render::pass
