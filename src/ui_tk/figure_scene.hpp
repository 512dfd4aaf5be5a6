// What a figure holds: the typed, read-only view of a figure scene (the
// core::Value record of solution/scenes, keys in solution/scene_keys.hpp)
// that a render reads once at its start, and the scene as a figure of a
// given size draws it.  figure_render.hpp tells the renderer's whole.
#pragma once

#include "core/value.hpp"
#include "ui_tk/figure_canvas.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

// ---------------------------------------------------------------------------
// Typed read-only view of a figure scene, read once at the start of a
// render.  Optional fields are those a layer reads only in some cases; the
// layer raises core::KeyError when it needs one that is absent.

struct SceneNode {
    std::string key;
    double x = 0.0;
    double y = 0.0;
};

// The largest tension (sign 1) or compression (-1) of a truss's top chord
// (group 0), bottom chord (1) or web (2): its value as printed and a member
// that carries it, by its joints' letters.
struct LargestForce {
    int group = 0;
    int sign = 0;
    std::string text;
    std::string member;
};

struct SceneMember {
    std::string key;
    std::string i;
    std::string j;
    std::string style = "normal";  // as drawn: the scene's "styles" entry before the record's
    bool release_i = false;
    bool release_j = false;
    // Whether its force is written beside it: a member drawn again at the
    // start of a truss's next row, whose value its first row gives, is
    // drawn without it.
    bool valued = true;
};

// A support as drawn: the symbol of what its released reactions leave of
// it (read_scene): "fixed", "pin", "roller", "link", "cable", or "slide"
// (a plate on wheels, holding the moment and the translation along
// `angle_deg`).
struct SceneSupport {
    std::string node;
    std::string kind;
    double angle_deg = 90.0;
};

// What a support of `kind` at `angle_deg` draws as once the reactions
// named in `released` ("Rx", "Ry", "Mz", "Rn") are taken away: its own
// symbol with none taken, a pin where both translations are kept without
// the moment, a roller where one translation is kept alone, a slide at 90°
// or 0° (whichever side lies nearer its own angle: 270° or 180° when so)
// where the moment and one translation are kept, and nothing (nullopt)
// where no translation is kept.
std::optional<std::pair<std::string, double>> drawn_support(const std::string& kind, double angle_deg,
                                                            const std::vector<std::string>& released);

struct SceneLoad {
    std::string type;
    std::optional<std::string> key;
    std::optional<std::string> node;
    std::optional<std::string> member;
    std::optional<double> a, b, p, dx, dy, w1, w2;
    int stack = 0;
    bool dashed = false;
    bool unknown = false;  // an unknown action (a redundant on a primary structure)
    std::optional<std::string> label;
    std::optional<std::string> load_case;  // present and not empty
    // Of a part of a long truss drawn in parts: whether the whole truss
    // hangs the load from its joint (true) or pushes it on (false), as
    // the part draws it too (detail::joint_arrow), though the member that
    // decides it stands in the next part.
    std::optional<bool> hangs{};
};

struct SceneReaction {
    std::string node;
    std::optional<std::string> key;
    std::optional<std::string> type;
    std::optional<std::string> label;
    std::optional<double> value;
    std::optional<double> dx, dy;
};

struct SceneCut {
    std::string member;
    std::optional<double> a;
    // The segment kept ("left": from the joint `from` to the cut), whose
    // shear V and moment M at the cut are drawn, and the distance x.
    std::optional<std::string> keep;
    std::optional<std::string> from;
    // The axial force N at the cut is solved for too: drawn as tension.
    bool axial = false;
};

// A lever arm of a moment equation: from the moment point to the foot of
// the perpendicular on a force's line of action (engineering coordinates),
// with its length as the equation prints it and its highlight key.
struct SceneArm {
    std::string key;
    Pt from, to;
    std::string text;
};

struct SceneDimension {
    std::string axis;
    double from = 0.0;
    double to = 0.0;
    std::string label;
    std::vector<double> ticks{};  // levels between from and to marked as well (the supports a sum passes)
    // Its label a line higher, over the end ticks, where its neighbour's
    // takes the row by the line (a short length at a support).
    bool raised = false;
    // Its label one or two lines lower, under the ticks, where the length
    // before it took the higher line (a run of short lengths alternates).
    int lowered = 0;
    // A cable's sag (axis "sag"): the line stands at x = at, from the
    // cable (from) up to the chord (to) between the joints i and j, which
    // is drawn dashed.
    std::optional<double> at{};
    std::string i{}, j{};
    // A length of a truss drawn in rows (detail::drawn_rows), of a row
    // above the last: the y of that row's lowest joints, under which its
    // chain is drawn.
    std::optional<double> row_base{};
};

struct DiagramLabel {
    double x = 0.0;
    double value = 0.0;
    std::string text;
};

struct DiagramMember {
    std::string member;
    std::string i;
    std::string j;
    std::vector<std::pair<double, double>> points;  // (x, value)
    std::vector<DiagramLabel> labels;
};

// Two members' bands facing each other across a gap: the gap at a
// station (model units) and the two ordinates there that face across it
// (units of the quantity).
struct FacingLimit {
    double gap = 0.0, reach = 0.0;
};

struct SceneDiagram {
    std::string quantity = "M";
    std::optional<std::string> unit;
    std::optional<std::string> quantity_given;
    std::vector<DiagramMember> members;  // as listed (duplicates kept)
    // Of a part of a figure drawn in parts: the whole diagram's largest
    // ordinate, to whose scale the part is drawn (0 for a whole); and the
    // whole's bands facing each other across gaps, which limit that scale
    // alike in every part (none for a whole, which finds its own).
    double peak = 0.0;
    std::optional<std::vector<FacingLimit>> facing;
};

struct SceneDeformed {
    std::vector<std::vector<Pt>> curves;  // in the map's order
    std::map<std::string, std::size_t> curve_of;  // each member's curve in `curves`, by the member's key
    std::vector<Pt> extent;
    double scale = 0.0;  // 0 when missing or null
    bool show_scale = true;
    std::map<std::string, Pt> joints_at;  // where a joint is drawn and named, where not at its node
};

struct JointMember {
    std::string member;
    double angle_deg = 0.0;
    std::optional<double> value;  // absent = unknown
    std::optional<std::string> text;  // the value as printed, in the display units
};

struct JointForce {
    double vx = 0.0;
    double vy = 0.0;
    std::string kind;
    std::string text;
};

struct SceneJoint {
    std::string node;
    std::vector<JointMember> members;
    std::vector<JointForce> forces;
};

struct Scene {
    std::vector<SceneNode> nodes;
    std::vector<SceneMember> members;
    std::vector<SceneSupport> supports;
    std::vector<SceneLoad> loads;
    std::vector<SceneReaction> reactions;
    std::vector<SceneCut> cuts;
    std::vector<SceneArm> arms;
    std::optional<std::vector<std::string>> truss_cut;  // set when truthy
    std::vector<std::string> truss_side;                // the joints of the kept portion
    std::optional<SceneJoint> joint;  // set when "joint" is a record with "forces"
    std::vector<std::string> highlights;
    std::optional<std::map<std::string, double>> axial;
    std::map<std::string, std::string> axial_texts;  // the printed forces, in the display units
    std::optional<std::string> axial_unit;
    bool axial_labels = true;
    bool axial_show_loads = false;
    bool free_body = false;  // the supports replaced by their reactions
    std::vector<std::pair<std::string, std::string>> joint_notes;  // (joint, text) written beside the joint
    std::optional<SceneDiagram> diagram;    // set when truthy
    // Of a part of a figure drawn in parts: the whole figure's largest
    // distributed load's intensity, to whose scale the part's loads are
    // drawn (0 for a whole).
    double load_peak = 0.0;
    std::optional<SceneDeformed> deformed;  // set when truthy
    std::vector<SceneDimension> dimensions;
    // The rest of the structure round a figure of a part of it, cut at the
    // figure's window: light lines, and within the view.
    std::vector<std::pair<Pt, Pt>> surroundings;
    // Of a part of a figure drawn in parts: the members another part draws
    // that meet its joints, each a short light line from its joint (the
    // first) along its way (the second), not taken into the view.
    std::vector<std::pair<Pt, Pt>> stubs;
    // A beam's cut figure drawn as a sketch (as_drawn): the knots (x in the
    // model, x as drawn) of the map its stretches between events are drawn
    // by; empty where the figure is to scale.
    std::vector<std::pair<double, double>> sketch;
    // Whether the sketch is drawn within a whole beam's narrower side
    // margins: where at the usual ones its spans' order leaves the cut's
    // stretches too little room.
    bool sketch_narrow = false;
    // A member-force figure of a truss too long for its width draws its
    // left end alone (detail::drawn_part): how many members the whole has
    // and how many are not drawn (0 for a figure of the whole).
    std::size_t members_in_all = 0;
    std::int64_t members_not_drawn = 0;
    // Of such a part: every member of the whole (its ends and force) and
    // the x-extent of the part, for the outline of the whole drawn above
    // it.
    std::vector<std::tuple<Pt, Pt, double>> whole_truss;
    double part_x0 = 0.0, part_x1 = 0.0;
    // Of such a part: the whole truss's largest tension and compression of
    // each chord and of the web, which its values name first.
    std::vector<LargestForce> largest_of_whole;
    // A long truss's member-force figure drawn in parts on following
    // figures (the scene's "drawn_part"): this part (from 0) and how many.
    std::optional<std::pair<int, int>> part_of;
    // Of a part of a figure drawn in parts: the least width its view fits
    // (its widest part's), so that the parts share one length scale; 0
    // where the view fits the figure's own extent.
    double view_width = 0.0;
    // Of a part of a truss drawn in parts and in rows: the x-extent of its
    // widest part's widest row, which its own rows are drawn as wide as.
    double rows_width = 0.0;
};

// Reads a scene record.  core::KeyError for a missing required key,
// core::TypeError for a value of the wrong kind.
Scene read_scene(const core::Value& scene);

// The scene as a figure of W x H px at scale s draws it.  A beam's section
// cut is a free body sketched, not to scale: each stretch between
// consecutive events along the beam (its ends and joints, point loads,
// couples, a distributed load's ends, the cut) at least 52 px wide at scale
// 1 (the one behind the cut 1.6 times that: the cut's forces and what the
// event at its other end carries stand there), the others narrowed in
// proportion, the beam's length and the events' order kept; the positions
// along it move with them, and its lengths along the beam are not
// dimensioned.  The part the cut discards gives the room first; the kept
// spans between supports, whose reactions' values stand by their arrows,
// keep at least the room those values take at their full size.  The spans
// (joint to joint) keep the order of their lengths: a longer one is never
// drawn shorter, equal ones are drawn equal; the one the cut stands in,
// widened for it, may be drawn wider than longer ones, never narrower than
// shorter ones.  A long truss's member forces: the part of it
// drawn (detail::drawn_part).  Every other scene as it is.
Scene as_drawn(Scene scene, int W, int H, double s);
// Where x along such a beam is drawn (x itself where it is to scale).
double drawn_x(const Scene& scene, double x);

}  // namespace ui_tk::figure_render
