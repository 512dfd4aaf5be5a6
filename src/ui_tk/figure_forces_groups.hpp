// The groups of a truss's members that its member-force figures name the
// largest values of (the top chord, the bottom chord, the web), shared by
// the figure's labels (figure_forces.cpp) and its parts
// (figure_forces_parts.cpp).
#pragma once

#include <string>
#include <vector>

#include "ui_tk/figure_render_detail.hpp"

namespace ui_tk::figure_render::detail {

enum Group { TOP_CHORD, BOTTOM_CHORD, WEB };

// A member on the outline of the truss, less steep than 45 degrees, with
// every joint on one side of it, is a chord: the top chord where the
// joints lie below it (pixels growing downwards), the bottom chord where
// they lie above.  Every other member is part of the web.
std::vector<Group> groups_of(const std::vector<AxialLabel>& labels);

// The largest tension and compression of the top chord, of the bottom
// chord and of the web, in that order, each of the leftmost member that
// carries it; `names`: the members' names, by label (or none).
std::vector<LargestForce> largest_of(const std::vector<AxialLabel>& labels, const std::vector<Group>& groups,
                                     const std::vector<std::string>& names);

}  // namespace ui_tk::figure_render::detail
