// Figures a page draws in parts on following figures: a long truss's
// member forces, structure and free bodies (in strips of panels), and a
// large frame's figures (in groups of bays and storeys), each part drawn
// where the whole, at the page's size, would leave labels out for room.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "solution/schema.hpp"

namespace ui_tk::paged_layout {

// A figure as a page draws it: itself, or in parts on following figures.
// A long truss's figure: each part the scene with its "drawn_part" and,
// after the first, its caption followed by " (continued)", each part drawn
// in rows whose panels hold their values.  A large frame's (frame_grid):
// each part a scene of its own members, with their joints, supports,
// reactions, loads, lengths and diagram, its caption followed, after the
// first, by " (continued)", then by which part it is ("Part 2 of 6 of the
// frame: bays 6–10, storeys 1–4.").
std::vector<std::shared_ptr<const solution::schema::Figure>> figure_parts(
    std::shared_ptr<const solution::schema::Figure> figure);
// How many parts figure_parts makes of `figure` (at most: a figure about
// a member keeps the parts that hold it), found without making them.
int figure_part_count(const solution::schema::Figure& figure);

// Whether `figure`, which the page's rule for crowded figures would part
// in `parts`, leaves no label out drawn whole at the page's size (as the
// PDF draws it, with the room a document figure grows into): then it is
// drawn whole.  Tried for a figure of up to eight parts or of up to 120
// members (another: false); each figure's answer kept for the layout's
// next asking.
bool whole_holds_labels(const solution::schema::Figure& figure, int parts);

namespace detail {
// The two steps of figure_part_count, for a layout that lays the wholes it
// tries out side by side: the parts `figure` is drawn in where its whole
// leaves labels out (1: always whole), and whether
// whole_holds_labels(figure, parts) has yet to lay the whole out to answer
// (a figure it tries whose answer is not kept).
int parts_wanted(const solution::schema::Figure& figure);
bool whole_trial_pending(const solution::schema::Figure& figure, int parts);
// The parts figure_parts makes of `figure` where its whole leaves labels
// out, made without asking whether it does (a layout draws the parts of a
// figure whose trial is under way on helpers that have nothing else to
// draw); the hook below told of them only with `tell` (tell_parts_made
// tells it of parts made so once they are used).
std::vector<std::shared_ptr<const solution::schema::Figure>> parts_when_parted(
    std::shared_ptr<const solution::schema::Figure> figure, bool tell);
void tell_parts_made(const solution::schema::Figure& whole);
}  // namespace detail

// Told of each figure figure_parts parts (more than one part made), on the
// thread that makes them (parts a layout made while the figure's trial was
// under way: on the thread that learns the trial parts it); none by
// default.  Set it while no layout or
// export runs.
using PartsMadeHook = void (*)(const solution::schema::Figure& whole);
void set_parts_made_hook(PartsMadeHook hook);

// Told of each figure whose whole is tried (whole_holds_labels, its answer
// not kept), on the thread that tries it, before the trial is drawn; none
// by default.  Set it while no layout or export runs.
using WholeTrialHook = void (*)(const solution::schema::Figure& figure);
void set_whole_trial_hook(WholeTrialHook hook);

// How a figure of a frame of columns and beams only (no member inclined)
// too large for its labels at the page's widest figure is parted: into
// `across` groups of bays by `down` groups of storeys, so that the
// narrowest bay and the lowest storey of each part are drawn wide and tall
// enough for their labels (a diagram's values need more, the deflected
// shape's letters less).  Parts count from the ground storeys, left to
// right.  Empty (`across` 0) for a figure drawn whole: one that fits, a
// truss, a figure of one member, a cut, a joint or lever arms.
struct FrameGrid {
    int across = 0, down = 0;
    std::vector<double> x_cuts, y_cuts;  // the groups' lines, from the first's near side to the last's far side
    double eps = 0.0;
    std::vector<std::string> names;  // by part: "bays 1–5, storeys 1–4"
    int parts() const { return across * down; }
    // The part a point lies in: a group takes the column line and the
    // floor at its far side.
    int part_at(double x, double y) const;
};
FrameGrid frame_grid(const solution::schema::Figure& figure);

// The scenes of the parts of a frame parted by `grid`, in order: each its
// members (each member in the part its middle lies in), their joints, the
// supports, reactions, loads and notes at the joints it owns (a joint on a
// group's line at the part whose members meet it there first), its
// members' loads, diagram and deflected shape, and the lengths within its
// extent; every other entry shared.  Made together, at the cost of the
// whole scene.
std::vector<solution::schema::FigureScene> frame_part_scenes(const solution::schema::FigureScene& scene,
                                                            const FrameGrid& grid);

}  // namespace ui_tk::paged_layout
