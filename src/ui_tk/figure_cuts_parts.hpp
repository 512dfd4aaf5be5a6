// What the section-cut layers share (figure_cuts.cpp, figure_cuts_labels.cpp,
// figure_cuts_truss.cpp): the marks a beam cut draws, and the tests that
// keep them clear of the figure's other marks.
#pragma once

#include "ui_tk/figure_pass.hpp"

#include <utility>
#include <vector>

namespace ui_tk::figure_render::pass {

// How far the shear's arrow keeps from a point load's arrow (px at scale
// 1, between their strokes' centre lines): its ink a clear 6 px off, so
// that the two never read as one stroke, nor the shear as the load's arrow
// carried on across the member.
inline constexpr double SHEAR_OFF_ARROWS = 8.0;

// Whether an arrow from `tail` to `tip` runs in line with one of the
// load's arrows `shafts` (tail, tip), or beside one: within 20 degrees of
// parallel, its ends within 10 px (at scale `s`) of that arrow's line, and
// less than 40 px from that arrow along it, where it reads as that arrow
// carried on (across the member) or doubled.
bool in_line_with(Pt tail, Pt tip, const std::vector<std::pair<Pt, Pt>>& shafts, double s);

// The moment's arc of a cut as drawn: as moment_arc draws it, or turned,
// on a smaller ring or shorter where that keeps it off a load's arrow.
void cut_moment_arc(Canvas& d, const CutShape& sh, Rgb color, double s);

// How far apart segments p–q and u–v are (0 where they cross).
double seg_gap(Pt p, Pt q, Pt u, Pt v);

// Whether `segs` keep `gap` px clear of the figure's marks other than the
// lines along its members (a cut's forces act on its member), of `also`,
// and inside the figure.
bool clear_of_marks(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs,
                    const std::vector<std::pair<Pt, Pt>>& also, double gap, double also_gap = -1.0);

// A beam cut as drawn: its zigzag, and where it keeps a segment, the shear
// and moment on the kept segment's face, in their positive senses, and the
// distance x from the beam's first joint, dimensioned below the reaction
// arrows.
void draw_cut(const Pass& ps, Canvas& d, const CutShape& sh);

// The letters of the beam cuts (figure_cuts_labels.cpp): "V", "M" and "x"
// (cut_labels), or with `axial`, "N" where a cut draws it, placed once the
// cuts are (its arrow has few places, fixed by the cut's) and drawn with
// its arrow over the faint discarded part (cut_axial_forces).
void cut_letters(Pass& ps, bool axial);

// A truss section (figure_cuts_truss.cpp): the part beyond its section
// line made faint, before the members are drawn; then the section line,
// the cut members' forces on the kept portion and their names.
void truss_section_faint(Pass& ps);
void truss_section_layer(Pass& ps);
// Whether a load acts at a joint a truss section discards.
bool acts_on_discarded_truss_part(const Pass& ps, const SceneLoad& ld);

}  // namespace ui_tk::figure_render::pass
