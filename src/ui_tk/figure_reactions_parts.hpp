// What the reaction layer's files share (figure_reactions.cpp,
// figure_reactions_shape.cpp): where each reaction's arrow or arc stands,
// the strokes of the symbols it keeps clear of, how far a label's place
// lies from a reaction as drawn and the places round it.
#pragma once

#include "ui_tk/figure_pass.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::pass {

// The segments of an arrow as arrow() draws it: its shaft, and its head,
// `head` px long, its sides at 27 degrees to the shaft.
std::vector<std::pair<Pt, Pt>> arrow_segments(Pt tail, Pt tip, double head);

// The same four segments, the same numbers, held in place (for the tests
// that ask them of many arrows in turn).
using ArrowStrokes = std::array<std::pair<Pt, Pt>, 4>;
ArrowStrokes arrow_strokes(Pt tail, Pt tip, double head);

// Where a reaction's symbol is drawn, in pixels.  A force along an image
// axis stands beside its joint: a vertical one below the joint, 28 to
// 70 px down (as far above it beside a symbol turned over the joint, or
// where below it would meet a member or joint of another: the upper of
// two pins on one wall); a horizontal one on its line of action, at the
// joint, its head or tail by the joint's disc, on the side it comes from,
// pushing on the joint; where on that side it would meet a member or
// reach under the joint a member runs to (the end of a truss's chord, a
// cable falling from its support, a short overhang) and the other side
// has more room, or where members leave the joint that way and none the
// other (the end of a beam or a chord), it pulls from the other side
// instead, so that its shaft runs clear of the members.  On a free body, whose supports are
// replaced by their reactions, it lies at the joint's level, touching the
// joint's disc (see below); beside a drawn support it lies at the joint's
// level too, or just over the plate of a fixed support that runs along
// it, clear of the support's symbol.  Where neither side is open (members
// leave the joint both ways, a pin inside a beam), it runs under the
// support's base: on a free body its near end on the joint's vertical,
// beside a drawn support 18 px below the joint's level, 16 px aside, or,
// where that would take it past another joint (the next foot a short bay
// off), its near end on the joint's vertical just under the symbol, on a
// side where it reaches under no other joint (shorter, down to 28 px,
// where it must).
// A force along an inclined support is drawn along its own direction, on
// the support's side of the joint, 28 to 70 px out.  A moment is an arc of
// 18 px round the joint, open below on one side as moment_arc draws it, or
// turned (else smaller or shorter) where that keeps clear of the loads'
// arrows and of the joint's other reactions (see reaction_layer).
struct ReactionShape {
    bool moment = false;
    bool ccw = true;  // a moment's sense
    bool inclined = false;
    bool vertical = false;
    Pt J{}, tail{}, tip{};
    CoupleRing ring{135.0, 18.0, 230.0};  // a moment's arc
};

// Where a moment's arc starts (degrees clockwise on the page from the
// right).
inline double arc_start(const ReactionShape& sh) { return sh.ring.gap + (360.0 - sh.ring.span) / 2.0; }

// `members`: the members leaving the joint, each as the vector (pixels)
// from the joint to its other end; `free_body`: the figure is a free body;
// `all_members`: every member's ends (pixels), and the lines of the
// vertical dimensions; `moment_here`: the joint has a moment reaction too;
// `touch`: a level reaction may touch its joint (else it starts outside
// the joint's moment arc); `glyph`: the strokes of the joint's support
// symbol as drawn; `arc`: those of the joint's moment arc where
// moment_arc draws it; `rings`: the other joints a moment reaction's arc
// rings (pixels); `member_lines`: how many of `all_members`, from the
// first, are members (the rest are dimension lines and other reactions'
// arrows, whose ends are no joints).
ReactionShape reaction_shape(const SceneReaction& r, Pt J, double s, const std::vector<Pt>& members,
                             bool free_body, const std::vector<std::pair<Pt, Pt>>& all_members, bool moment_here,
                             bool touch = true, const std::vector<Stroke>& glyph = {},
                             const std::vector<Stroke>& arc = {}, const std::vector<Pt>& rings = {},
                             std::size_t member_lines = static_cast<std::size_t>(-1));

// reaction_shape of the same numbers, kept from the last time it was
// made of them, bit for bit, on this thread (the same shape: it hangs on
// nothing else).
ReactionShape kept_reaction_shape(const SceneReaction& r, Pt J, double s, const std::vector<Pt>& members,
                                  bool free_body, const std::vector<std::pair<Pt, Pt>>& all_members,
                                  bool moment_here, bool touch, const std::vector<Stroke>& glyph,
                                  const std::vector<Stroke>& arc, const std::vector<Pt>& rings,
                                  std::size_t member_lines);

// The least y (pixels) that the arrows of the vertical reactions stood
// over their joints reach, as reaction_shape stands them in `view` by the
// members and the supports' symbols; +inf where none stands over its
// joint.  (The view's fit asks, to keep such an arrow below a figure's
// title.)
double highest_stood_arrow(const Scene& scene, const View& view, double s);

// The point of segment a-b nearest `c`.
Pt nearest_on(Pt c, Pt a, Pt b);

// How far `c` lies from the symbol of a reaction as drawn: its shaft, its
// arc, or for a moment of zero (drawn as its label alone) its joint.
double to_reaction(Pt c, const ReactionShape& sh, bool zero);

// How far a box lies from a force reaction's shaft (0 where it meets it).
double box_to_shaft(const Box& b, const ReactionShape& sh);

// How far a box lies from a force reaction's head as drawn (arrow(): a
// triangle 9 px long, its sides at 27 degrees to the shaft).
double box_to_head(const Box& b, const ReactionShape& sh, double s);

// How far a box lies from a reaction's arrow or arc as drawn (0 where it
// meets it).
double box_to_symbol(const Box& b, const ReactionShape& sh);

// What a label's tests measure of a reaction's symbol as drawn, made once
// for its layer (each made as box_to_head and box_to_symbol make it, the
// same numbers): a force's head's three strokes, a moment's arc's 25
// points, and the box that holds them (and a force's shaft).
struct SymbolPoints {
    std::array<std::pair<Pt, Pt>, 3> head{};
    std::array<Pt, 25> arc{};
    Box reach{};
};
SymbolPoints symbol_points(const ReactionShape& sh, double s);

// box_to_head and box_to_symbol of the symbol whose points are `pts`.
double box_to_head(const Box& b, const SymbolPoints& pts);
double box_to_symbol(const Box& b, const ReactionShape& sh, const SymbolPoints& pts);

// How far a box lies from a couple's arc round `o` of radius r, open at
// `gap` (degrees clockwise on the page from the right) over 360 − span.
double box_to_couple_arc(const Box& b, Pt o, double gap, double r, double span);

// Whether a label at `b` lies as near another reaction's arrow (its shaft
// or head) or arc as its own reaction's: the value by one support's arrow
// head and another's arc reads as either's.  `Drawn`: each reaction's
// symbol as drawn (`shape`) and its points (`points`, symbol_points), and
// whether it is a moment of zero drawn as its label alone (`zero`).
template <class Drawn>
bool nearer_another(const std::vector<Drawn>& drawn, const Drawn& own, const Box& b, double s) {
    (void)s;
    if (own.zero) return false;
    const auto to = [&](const Drawn& o) {
        return o.shape.moment ? box_to_symbol(b, o.shape, o.points)
                              : std::min(box_to_shaft(b, o.shape), box_to_head(b, o.points));
    };
    const double mine = to(own);
    for (const Drawn& o : drawn) {
        if (&o == &own || o.zero) continue;
        // (A symbol whose box lies farther off along either axis than
        // `mine`, by more than the rounding of a distance, is no nearer:
        // its strokes and points lie inside that box.)
        const Box& r = o.points.reach;
        const double off = std::max({r.x0 - b.x1, b.x0 - r.x1, r.y0 - b.y1, b.y0 - r.y1});
        if (off - 1e-6 * (1.0 + std::fabs(mine)) > mine) continue;
        if (to(o) <= mine) return true;
    }
    return false;
}

// A place for a label: its anchor point and anchor.
struct Cand {
    Pt at;
    std::string_view anchor;
};

// The places all round a reaction's symbol for a label w x h px, nearest
// first: beside its shaft and beyond its outer end (the end away from the
// joint), or round its arc; each a gap of 6, 14 or 24 px (times s) off it.
std::vector<Cand> symbol_places(const ReactionShape& sh, double w, double h, double s);

}  // namespace ui_tk::figure_render::pass
