// The predefined truss templates: bridge and roof trusses laid out as plain
// lists of joint points and member entries in drawing coordinates (metres,
// y DOWN), before anything touches the drawing.
//
//     auto t = draw::truss::build_template("Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0);
//     // t.bottom: 7 joints on y = 0; t.top: 7 joints on y = -3; t.members: 12 chord + 13 web
//
// Kinds are "Bridge:" or "Roof:" plus a type, in any letter case; the type
// is recognised by ordered substring tests (bridge chords, bridge webs and
// roof webs each keep their own order).  The insertion point is snapped to
// the template's step (ties to the even multiple); the joints are laid out
// from it exactly, with equal panels, the typed span and the typed heights
// (build_template hands the stages an identity snap).  The names draw what
// they carry under gravity loads: Pratt diagonals (bridge and roof) pull and
// their verticals push, Howe diagonals push and their verticals pull.
// Template points are compared exactly: two points are one joint only when
// both coordinates are equal.  Pure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace draw::truss {

struct Point {
    double x = 0.0, y = 0.0;
    bool operator==(const Point&) const = default;
};

// A member of the template, first end first; role "bottom", "top" or "web".
struct Entry {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    std::string role;
    bool operator==(const Entry&) const = default;
};

using SnapFn = std::function<double(double)>;
using Chords = std::pair<std::vector<Point>, std::vector<Point>>;  // bottom, top

struct Kind {
    bool is_roof = false;
    std::string typ;  // normalised type word ("pratt", "northlight", "scissors", ...)
};
Kind parse_kind(std::string_view kind);

// v / step rounded half to even, times step.
double snap(double v, double step);

// Bridge chords: panel grid x_i = q(x0 + i·pl), shaped tops (Parker,
// Camelback, Bowstring, Lenticular), Warren's mid-panel tops.
Chords bridge_chords(std::string_view typ, double x0, double pl, int n, double cy, double height, const SnapFn& q);

// Roof chords: both lists n + 1 joints with the same x per index.
Chords roof_truss_chords(std::string_view typ, Point origin, double span, int panels, double height,
                         const SnapFn& snapfn);

// Roof webs handed to add_fn in order ("web" role); classic roofs add none.
void roof_truss_webs(std::string_view typ, const std::vector<Point>& bottom, const std::vector<Point>& top, int n,
                     const std::function<void(const Entry&)>& add_fn,
                     const std::function<void(double, double)>& add_node_fn);

struct Classic {
    std::vector<Point> bottom;
    std::vector<Point> nodes;
    std::vector<Entry> members;
};
// King Post, Queen Post, Fink and Fan (first of "king", "queen", "fink",
// "fan" found in the type); none for any other type.
std::optional<Classic> classic_roof_geometry(std::string_view typ, double x0, double y0, double span, double height,
                                             const SnapFn& snapfn);

// False for a template whose layout is fixed (the classic roofs): its
// number of panels is not used, so the form does not ask for it.
bool uses_panels(std::string_view kind);

struct Template {
    int n = 2;
    double span = 0.0, height = 0.0, step = 0.5;
    Kind kind;
    std::vector<Point> bottom, top, nodes;
    std::vector<Entry> members;
};

// The whole template centred at (cx, cy) on the bearing line, that point
// snapped to the grid: n = max(2, panels); a grid that is not above 0 snaps
// to 0.5.
Template build_template(std::string_view kind, double cx, double cy, int panels, double span, double height,
                        double grid = 0.5);

}  // namespace draw::truss
