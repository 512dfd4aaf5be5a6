#include "solution/cable_sections.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "solution/builder.hpp"
#include "solution/completeness.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "core/text.hpp"
#include "units.hpp"

namespace solution::cable_sections {

namespace {

namespace mc = solver::methods::cable;
using core::Value;
using model::structure::StructuralModel;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::qt;
using schema::Equation;
using schema::Section;
using schema::Step;

const std::string EM = " \u2014 ";

// The cable's type as the document names it: by the shape its loads give.
// Point loads alone hang it straight between them, whichever kind it was
// drawn as.
std::string title_of(const mc::CableRecord& rec, const StructuralModel& model) {
    const solver::cable::CableLoads loads = mc::gather_loads(model).loads;
    if (rec.w <= 0.0 && loads.dists().empty() && !loads.points().empty()) return "Cable under Point Loads";
    return rec.kind == "parabolic" ? "Parabolic Cable" : "Catenary Cable";
}

// Per horizontal metre, or foot in the US system: the unit of the span the
// intensity is read against.
std::string load_word(const std::string& kind) {
    if (kind != "parabolic") return "along the cable length";
    return units::system() == "US" ? "per horizontal foot" : "per horizontal metre";
}

// A number of the working in the display system.
double shown(double v, std::string_view kind) { return units::to_display(v, kind); }

// One count of decimals for every number of a line: the fewest, from 2 up
// to 9, with which `result` of the numbers `values` (display units), each
// as written with that count, reads as the printed `target` (a hair inside
// half its last unit); without a target, reads as 0 at that count.  2 when
// no count does.
int line_decimals(const std::vector<double>& values, const std::function<double(const std::vector<double>&)>& result,
                  const std::optional<std::string>& target = std::nullopt) {
    const std::optional<numbers::ReadBack> shown_target =
        target ? std::optional<numbers::ReadBack>(numbers::read_back(*target)) : std::nullopt;
    for (int d = 2; d <= 9; ++d) {
        std::vector<double> read;
        read.reserve(values.size());
        for (const double v : values) read.push_back(numbers::read_back(numbers::fixed_text(v, d)).value);
        const double got = result(read);
        const double want = shown_target ? shown_target->value : 0.0;
        const double half = shown_target ? shown_target->half_unit : 0.5 * std::pow(10.0, -d);
        if (std::isfinite(got) && std::abs(got - want) <= half * (1.0 - 1e-6)) return d;
    }
    return 2;
}

// `v` (display units) written with `d` decimals, as the first term of a
// line, and as a later term, its sign taken into the operator.
std::string first_at(double v, int d) { return numbers::fixed_text(v, d); }
std::string then_at(double v, int d, bool minus = false) {
    const std::string magnitude = numbers::fixed_text(std::abs(v), d);
    if (numbers::read_back(magnitude).value == 0.0) return (minus ? " - " : " + ") + magnitude;
    return ((minus ? -v : v) < 0.0 ? " - " : " + ") + magnitude;
}
// A number to be squared: a negative one in parentheses.
std::string squared_at(double v, int d) {
    const std::string t = numbers::fixed_text(v, d);
    return (v < 0.0 && t != "0" ? "(" + t + ")" : t) + "^{2}";
}

Equation make_eq(std::string latex, const char* role) {
    Equation e;
    e.latex = std::move(latex);
    e.role = role;
    return e;
}
Equation gov(std::string latex) { return make_eq(std::move(latex), "governing"); }
Equation sub(std::string latex) { return make_eq(std::move(latex), "substituted"); }
Equation res(std::string latex) { return make_eq(std::move(latex), "result"); }

using core::text::lower;

Section section(const char* key, const char* title, std::vector<Step> steps) {
    return Section{key, "STEP " + std::string(title), std::move(steps)};
}

// The cable's own uniform load as scene load entries, one over each
// segment, drawn straight down, named once by its intensity
// ("w = 12.00 kN/m") over the middle segment, as one load over the span.
// Appended to the loads of `scene`.
void add_uniform_load(schema::FigureScene& scene, const StructuralModel& model, const labels::Labels& labels,
                      const mc::CableRecord& rec) {
    if (!(rec.w > 0.0) || !model.cable()) return;
    namespace K = scene_keys;
    const Value* given = scene.find(K::LOADS);
    Value::List loads = given != nullptr && given->is_list() ? given->as_list() : Value::List{};
    std::vector<int> segments;
    const std::vector<int>& chain = model.cable()->nodes();
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
        for (const model::structure::Member& m : model.members())
            if ((m.i() == chain[k] && m.j() == chain[k + 1]) || (m.j() == chain[k] && m.i() == chain[k + 1]))
                segments.push_back(m.id());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const model::structure::Member& m = model.member(segments[k]);
        const auto& ni = model.node(m.i());
        const auto& nj = model.node(m.j());
        const double L = std::hypot(nj.x() - ni.x(), nj.y() - ni.y());
        Value::Map e{{K::KEY, Value("cable_w:" + std::to_string(m.id()))},
                     {K::CASE, Value(std::string())},
                     {K::MEMBER, Value(labels.m(m.id()))},
                     {K::I, Value(labels.n(m.i()))},
                     {K::J, Value(labels.n(m.j()))},
                     {K::DX, Value(0.0)},
                     {K::DY, Value(-1.0)},
                     {K::TYPE, Value(std::string("linear"))},
                     {K::A, Value(0.0)},
                     {K::B, Value(L)},
                     {K::W1, Value(rec.w)},
                     {K::W2, Value(rec.w)}};
        if (k == (segments.size() - 1) / 2) e.insert_or_assign(K::LABEL, Value("w = " + qt(rec.w, "intensity")));
        loads.push_back(Value(std::move(e)));
    }
    scene.set(K::LOADS, Value(std::move(loads)));
}

// The values every step reads.
struct Work {
    Work(builder::Ctx& c, const mc::CableRecord& r) : ctx(c), rec(r) {}
    builder::Ctx& ctx;
    const mc::CableRecord& rec;
    int a = 0, b = 0;
    std::string na{}, nb{};
    double ax = 0, ay = 0, bx = 0, by = 0;
};

// What the loads the cable carries make of its shape: only the kinds of
// load it has.
std::string shape_sentence(const Work& w) {
    const mc::CableRecord& r = w.rec;
    const solver::cable::CableLoads loads = mc::gather_loads(w.ctx.model).loads;
    const bool points = !loads.points().empty();
    const bool spread = r.w > 0.0 || !loads.dists().empty();
    const std::string corners = points ? " Each point load turns the cable at its joint." : "";
    if (r.kind != "parabolic" && r.w > 0.0)
        return "The load is spread along the cable's own length, like self-weight, which gives a catenary shape." +
               corners;
    if (!spread)
        return "The loads are point loads alone, so the cable is straight between them and turns at each "
               "loaded joint.";
    const bool uniform_only = r.w > 0.0 && loads.dists().empty();
    if (uniform_only && !points) return "The load is spread uniformly over the horizontal span, which gives a parabolic shape.";
    return std::string(uniform_only ? "The uniform load is spread over the horizontal span, which makes the "
                                      "cable a parabola between the point loads."
                                    : "The distributed load is spread over the horizontal span: under it the "
                                      "cable follows the bending moment of a simply supported beam of the same "
                                      "span, a parabola where the load is uniform.") +
           corners;
}

// STEP 1
Section model_section(Work& w) {
    Step st;
    st.title = "Assumptions";
    st.explanation =
        "The cable is treated as perfectly flexible and inextensible. It cannot carry bending, "
        "shear or compression, so the force at every point acts along the cable as tension. All "
        "loads are vertical, so the horizontal component of the tension, H, is the same "
        "everywhere. ";
    st.explanation += shape_sentence(w);
    // The reactions are still unknown here (the text works them out in
    // step 3), so they are drawn by name, in their assumed directions.
    scenes::SceneOptions opt;
    opt.reactions = std::string("assumed");
    opt.dims = false;
    opt.extra.insert_or_assign(scene_keys::FREE_BODY, Value(true));
    std::string caption = "Free-body diagram of the cable with the assumed reaction directions.";
    if (w.rec.w > 0.0)
        caption += " A uniform load " + qt(w.rec.w, "intensity") + " acts " + load_word(w.rec.kind) + ".";
    // The free body carries the load it is in equilibrium with: the
    // cable's own uniform load, drawn over every segment, beside the
    // support reactions.
    schema::FigureScene scene = w.ctx.scene(opt);
    add_uniform_load(scene, w.ctx.model, w.ctx.labels, w.rec);
    st.figure = w.ctx.fig("fbd", std::move(scene), caption);
    Section s = section("model", "1 \u2014 Cable Model", {std::move(st)});
    w.ctx.gates.insert_or_assign("fbd", true);
    return s;
}

// STEP 2
Section tension_section(Work& w) {
    const mc::CableRecord& r = w.rec;
    std::vector<Step> steps;
    if (r.kind != "parabolic" && r.w > 0.0) {
        Step st;
        st.title = "Catenary equations";
        st.explanation =
            "With the load along the cable, the vertical force grows with the arc length. Two "
            "conditions fix the two unknowns H and the left vertical force: the cable must reach "
            "the right support, and it must pass the given sag below the chord. These equations "
            "have no closed-form answer, so they are solved numerically.";
        st.explanation += r.has_other_loads
                              ? " Each point load adds a sudden change in the vertical force."
                              : " With no other loads, the shape is the standard catenary.";
        st.equations.push_back(gov(
            std::string("\\frac{dy}{dx} = \\frac{V}{H}, \\quad \\frac{dV}{dx} = w \\sqrt{1 + "
                        "\\left(\\frac{dy}{dx}\\right)^{2}}") +
            (r.has_other_loads ? " + q(x)" : "")));
        if (!r.has_other_loads)
            st.equations.push_back(gov(
                "y = a \\cosh\\left(\\frac{x - x_0}{a}\\right) + C, \\quad a = \\frac{H}{w}"));
        st.equations.push_back(sub("y(L) = " + q(r.rise, "length") + ", \\quad d(x_s) = " +
                                   q(r.sag, "length")));
        if (!r.has_other_loads) {
            st.equations.push_back(res("H = " + q(r.H, "force")));
            st.equations.push_back(res("a = \\frac{H}{w} = " + q(r.H / r.w, "length")));
        }
        st.answer = "H = " + q(r.H, "force");
        steps.push_back(std::move(st));
    } else {
        if (!r.beam) throw core::KeyError("'beam'");
        Step st;
        st.title = "General Cable Theorem";
        st.explanation =
            "At any point, H times the depth of the cable below its chord equals the bending "
            "moment of a simply supported beam of the same span under the same loads.";
        st.equations.push_back(gov("H \\cdot d(x) = M^{0}(x)"));
        st.equations.push_back(sub("M^{0}(x_s) = " + q(r.beam->M0, "moment") +
                                   "\\ \\mathrm{at}\\ x_s = " + q(r.sag_x, "length")));
        {
            const std::vector<double> v{shown(r.beam->M0, "moment"), shown(r.sag, "length")};
            const int d = line_decimals(v, [](const std::vector<double>& x) { return x[0] / x[1]; },
                                        num(shown(r.H, "force")));
            st.equations.push_back(
                sub("H = \\frac{M^{0}(x_s)}{f} = \\frac{" + first_at(v[0], d) + "}{" + first_at(v[1], d) + "}"));
        }
        // The box states H: no plain line of it just above.
        st.answer = "H = " + q(r.H, "force");
        steps.push_back(std::move(st));
        if (r.w > 0.0 && !r.has_other_loads && std::abs(r.sag_x - r.span / 2.0) < 1e-9) {
            Step ck;
            ck.title = "Check with the parabola formula";
            ck.explanation = "A uniform load with the sag at mid-span gives the textbook result.";
            ck.equations.push_back(gov("H = \\frac{w L^{2}}{8 f}"));
            const std::vector<double> v{shown(r.w, "intensity"), shown(r.span, "length"), shown(r.sag, "length")};
            const int d = line_decimals(v, [](const std::vector<double>& x) { return x[0] * x[1] * x[1] / (8.0 * x[2]); },
                                        num(shown(r.w * r.span * r.span / (8.0 * r.sag), "force")));
            ck.equations.push_back(sub("H = \\frac{" + first_at(v[0], d) + " \\cdot " + first_at(v[1], d) +
                                       "^{2}}{8 \\cdot " + first_at(v[2], d) + "}"));
            ck.equations.push_back(
                res("H = " + q(r.w * r.span * r.span / (8.0 * r.sag), "force")));
            steps.push_back(std::move(ck));
        }
    }
    return section("tension", "2 \u2014 Horizontal Tension", std::move(steps));
}

// STEP 3
Section reactions_section(Work& w) {
    const mc::CableRecord& r = w.rec;
    Step st;
    st.title = "Vertical and horizontal reactions";
    st.explanation =
        "Each support pulls the cable outward with force H and upward with the vertical component "
        "of the tension. Positive x acts to the right and positive y acts upward.";
    if (r.kind != "parabolic" && r.w > 0.0) {
        st.equations.push_back(gov("V_{left} = -H \\cdot y'(0), \\quad V_{right} = H \\cdot y'(L)"));
        st.equations.push_back(sub("V_{left} = " + q(r.V_a, "force") + ", \\quad V_{right} = " +
                                   q(r.V_b, "force")));
    } else {
        if (!r.beam) throw core::KeyError("'beam'");
        const double s = r.H * r.rise / r.span;
        st.equations.push_back(gov(
            "V_{left} = V^{0}_{left} - H \\frac{h}{L}, \\quad V_{right} = V^{0}_{right} + H "
            "\\frac{h}{L}"));
        const double v0a = shown(r.beam->V0a, "force"), v0b = shown(r.beam->V0b, "force"), sh = shown(s, "force");
        int dl = line_decimals({v0a, sh}, [](const std::vector<double>& x) { return x[0] - x[1]; },
                                     num(shown(r.V_a, "force")));
        int dr = line_decimals({v0b, sh}, [](const std::vector<double>& x) { return x[0] + x[1]; },
                                     num(shown(r.V_b, "force")));
        // With the supports at different heights, H, h and L are written in
        // first, so the sign h gives the term shows: h < 0 turns the
        // formula's "-" for V_left into "+".
        std::string put_a, put_b;
        if (r.rise != 0.0) {
            const double hh = shown(r.H, "force"), rise = shown(r.rise, "length"), span = shown(r.span, "length");
            auto reads = [&](int d, double at_d_target) {
                const std::string t = numbers::fixed_text(at_d_target, d);
                const numbers::ReadBack want = numbers::read_back(t);
                const double got = numbers::read_back(numbers::fixed_text(hh, d)).value *
                                   numbers::read_back(numbers::fixed_text(rise, d)).value /
                                   numbers::read_back(numbers::fixed_text(span, d)).value;
                return std::abs(got - want.value) <= want.half_unit * (1.0 - 1e-6);
            };
            auto put = [&](int& d, bool minus) {
                while (d < 9 && !reads(d, sh)) ++d;
                return std::string(minus ? " - " : " + ") + numbers::fixed_text(hh, d) + " \\cdot \\frac{" +
                       numbers::fixed_text(rise, d) + "}{" + numbers::fixed_text(span, d) + "} =";
            };
            put_a = put(dl, true);
            put_b = put(dr, false);
        }
        st.equations.push_back(sub("V_{left} = " + first_at(v0a, dl) + put_a + (put_a.empty() ? "" : " " + first_at(v0a, dl)) +
                                   then_at(sh, dl, true) + " = " + q(r.V_a, "force")));
        st.equations.push_back(sub("V_{right} = " + first_at(v0b, dr) + put_b + (put_b.empty() ? "" : " " + first_at(v0b, dr)) +
                                   then_at(sh, dr) + " = " + q(r.V_b, "force")));
    }
    if (r.direct_a != 0.0 || r.direct_b != 0.0)
        st.equations.push_back(sub("\\mathrm{Loads\\ directly\\ on\\ the\\ supports:}\\ " +
                                   q(r.direct_a, "force") + ",\\ " + q(r.direct_b, "force")));
    st.equations.push_back(res(w.na + "_x = " + q(w.ax, "force") + ", \\quad " + w.na + "_y = " +
                               q(w.ay, "force")));
    st.equations.push_back(res(w.nb + "_x = " + q(w.bx, "force") + ", \\quad " + w.nb + "_y = " +
                               q(w.by, "force")));
    Section sec = section("reactions", "3 \u2014 Support Reactions", {std::move(st)});
    w.ctx.gates.insert_or_assign("reactions", true);
    return sec;
}

// STEP 4
Section forces_section(Work& w) {
    const mc::CableRecord& r = w.rec;
    Value::List rows;
    for (const mc::CableJointRow& row : r.rows)
        rows.push_back(Value(Value::List{w.ctx.labels.n(row.node), numbers::cell(row.x, "length", 3),
                                         numbers::cell(row.y, "length", 3), numbers::cell(row.T, "force", 3)}));

    const model::structure::ModelPtr solved = solved_model(w.ctx.model, r);
    Value::Map axial, axial_texts;
    for (const mc::CableSegmentRow& seg : r.segments) {
        axial.insert_or_assign(w.ctx.labels.m(seg.member), Value(seg.T));
        axial_texts.insert_or_assign(w.ctx.labels.m(seg.member),
                                     Value(seg.T > 1e-9 ? numbers::cell(seg.T, "force") + " (T)" : std::string("0")));
    }
    scenes::SceneOptions opt;
    opt.loads = false;
    opt.dims = false;
    opt.extra.insert_or_assign(scene_keys::AXIAL, Value(std::move(axial)));
    opt.extra.insert_or_assign(scene_keys::AXIAL_TEXTS, Value(std::move(axial_texts)));
    opt.extra.insert_or_assign(scene_keys::AXIAL_UNIT, Value(numbers::unit_text("force")));
    opt.extra.insert_or_assign(scene_keys::AXIAL_LABELS,
                               Value(static_cast<int>(r.segments.size()) <= SHOW_LOADS));
    // The largest tension, at the support where it acts (the steepest end
    // of a cable under downward loads), as STEP 4 states it.
    const double end_tol = 1e-9 * std::max(1.0, r.span);
    const bool max_at_support = std::fabs(r.T_max_x) <= end_tol || std::fabs(r.T_max_x - r.span) <= end_tol;
    if (max_at_support)
        opt.extra.insert_or_assign(
            scene_keys::JOINT_NOTES,
            Value(Value::List{Value(Value::Map{{scene_keys::NODE, Value(std::fabs(r.T_max_x) <= end_tol ? w.na : w.nb)},
                                               {scene_keys::TEXT, Value("Tmax = " + qt(r.T_max, "force"))}})}));
    Value force_scene = scenes::structure_scene(*solved, w.ctx.labels, w.ctx.lbl, opt);

    std::string low_note;
    if (r.low_x > 1e-9 && r.low_x < r.span - 1e-9) {
        low_note = "The lowest point is " + qt(r.low_x, "length") + " from " + w.na + ", " +
                   qt(std::abs(r.low_y), "length") + " " + (r.low_y < 0.0 ? "below" : "above") +
                   " " + w.na + ".";
    } else {
        low_note = "The cable falls steadily toward " + (r.low_x <= 1e-9 ? w.na : w.nb) +
                   ", so its lowest point is at that support.";
    }

    Step st;
    st.title = "Tension at any point";
    st.explanation =
        "The tension is the resultant of H and the local vertical force, so it is smallest at the "
        "flattest part of the cable and largest at its steepest part. " +
        low_note;
    st.equations.push_back(gov("T = \\sqrt{H^{2} + V^{2}}"));
    // One count of decimals for both support lines: the larger either needs.
    const auto ends = {std::tuple(w.na, r.V_a, r.T_a), std::tuple(w.nb, r.V_b, r.T_b)};
    int d = 2;
    for (const auto& [name, V, T] : ends)
        d = std::max(d, line_decimals({shown(r.H, "force"), shown(V, "force")},
                                      [](const std::vector<double>& x) { return std::hypot(x[0], x[1]); },
                                      num(shown(T, "force"))));
    for (const auto& [name, V, T] : ends) {
        const std::vector<double> v{shown(r.H, "force"), shown(V, "force")};
        st.equations.push_back(sub("T_{" + name + "} = \\sqrt{" + squared_at(v[0], d) + " + " + squared_at(v[1], d) +
                                   "} = " + q(T, "force")));
    }
    st.equations.push_back(res("T_{max} = " + q(r.T_max, "force") + "\\ \\mathrm{at}\\ x = " +
                               q(r.T_max_x, "length")));
    st.equations.push_back(res("\\mathrm{Cable\\ length} = " + q(r.length, "length")));
    Value::Map tab;
    tab.insert_or_assign("columns", Value(Value::List{"Joint", numbers::column("x", "length"),
                                                      numbers::column("y", "length"), numbers::column("T", "force")}));
    tab.insert_or_assign("rows", Value(std::move(rows)));
    // A load at a joint makes the tension jump there: the table then gives
    // the larger of its values either side.  Under a spread load alone the
    // tension is continuous and one value is the whole truth.
    const bool jumps = !mc::gather_loads(w.ctx.model).loads.points().empty();
    tab.insert_or_assign("caption",
                         Value(jumps ? "Position (from the left support) and tension at each joint; where a "
                                       "load at a joint makes the tension change, T is the larger of its "
                                       "values either side."
                                     : "Position (from the left support) and tension at each joint."));
    st.table = Value(std::move(tab));
    // The figure prints each segment's tension: the table beside it states
    // them all, as printed.
    Step segments;
    segments.title = "Tension in each segment";
    segments.explanation = "Each segment carries the tension at its middle.";
    if (max_at_support)
        segments.explanation += " The figure marks the largest tension, Tmax = " + qt(r.T_max, "force") + ", at " +
                                (std::fabs(r.T_max_x) <= end_tol ? w.na : w.nb) + ".";
    Value::List segment_rows;
    for (const mc::CableSegmentRow& seg : r.segments) {
        // Each segment by its joints from left to right, as the joints'
        // table runs ("IB", not the member's "BI"), where that names it alone.
        const std::string left = w.ctx.labels.n(seg.i), right = w.ctx.labels.n(seg.j);
        const std::string name = w.ctx.labels.m(seg.member);
        const bool pair = name == labels::pair_name(left, right) || name == labels::pair_name(right, left);
        segment_rows.push_back(
            Value(Value::List{pair ? labels::pair_name(left, right) : name, numbers::cell(seg.T, "force")}));
    }
    Value::Map segment_tab;
    segment_tab.insert_or_assign("columns",
                                 Value(Value::List{"Segment", numbers::column("T", "force")}));
    segment_tab.insert_or_assign("rows", Value(std::move(segment_rows)));
    segment_tab.insert_or_assign("caption", Value("Tension at the middle of each segment"));
    segments.table = Value(std::move(segment_tab));
    segments.figure = w.ctx.fig("member_force", std::move(force_scene),
                                "Cable tension in each segment, on the loaded shape.");
    Section sec = section("forces", "4 \u2014 Tension Along the Cable", {std::move(st), std::move(segments)});
    w.ctx.gates.insert_or_assign("tension", true);
    return sec;
}

// STEP 5
Section shape_section(Work& w) {
    const mc::CableRecord& r = w.rec;
    std::string note;
    if (r.reshaped > 0.001 * std::max(r.sag, 1e-9))
        note = "The loads move the cable from the drawn shape by up to " +
               qt(r.reshaped, "length", 3) +
               ". A cable always takes the shape of its loads, so these results use the loaded "
               "shape. It keeps the same span and the same sag at the sag point.";
    else
        note = "The drawn shape already matches the loads, so the two lines coincide.";
    Value::List curve;
    for (const auto& [x, y] : r.curve) curve.push_back(Value(Value::List{x, y}));
    Value::Map curves;
    curves.insert_or_assign("shape", Value(std::move(curve)));
    Value::Map deformed;
    deformed.insert_or_assign(scene_keys::CURVES, Value(std::move(curves)));
    // The joints stand on the loaded shape, where the text's table puts
    // them and the loads act: each is drawn and named there.
    Value::Map joints;
    const model::structure::ModelPtr loaded = solved_model(w.ctx.model, r);
    for (const model::structure::Node& n : loaded->nodes())
        joints.insert_or_assign(w.ctx.labels.n(n.id()), Value(Value::List{n.x(), n.y()}));
    deformed.insert_or_assign(scene_keys::JOINTS_AT, Value(std::move(joints)));
    scenes::SceneOptions opt;
    opt.loads = false;
    opt.dims = false;
    opt.extra.insert_or_assign(scene_keys::DEFORMED, Value(std::move(deformed)));
    Step st;
    st.title = "Loaded shape";
    st.explanation = std::move(note);
    st.figure = w.ctx.fig("deflected", w.ctx.scene(opt),
                          "Drawn shape (thin) and loaded shape (coloured).");
    Section sec = section("shape", "5 \u2014 Cable Shape", {std::move(st)});
    w.ctx.gates.insert_or_assign("shape", true);
    return sec;
}

// STEP 6
Section verification_section(Work& w) {
    const mc::CableRecord& r = w.rec;
    const double scale = std::max({1.0, r.total_down, r.H});
    const double limit = (r.kind == "parabolic" ? 1e-6 : 1e-4) * scale;
    struct CheckRow {
        std::string title, latex;
        double error;
    };
    // Each sum with its terms written alike, with the decimals at which
    // they add up to 0 as written.
    const auto sum_line = [](const std::string& head, const std::vector<double>& terms, const std::vector<bool>& minus) {
        const int d = line_decimals(terms, [&](const std::vector<double>& x) {
            double total = 0.0;
            for (std::size_t k = 0; k < x.size(); ++k) total += minus[k] ? -x[k] : x[k];
            return total;
        });
        std::string out = head + first_at(terms[0], d);
        for (std::size_t k = 1; k < terms.size(); ++k) out += then_at(terms[k], d, minus[k]);
        return out + " = 0";
    };
    const CheckRow checks[] = {
        {"Horizontal forces",
         sum_line("\\sum F_x = ", {shown(w.ax, "force"), shown(w.bx, "force")}, {false, false}), w.ax + w.bx},
        {"Vertical forces",
         sum_line("\\sum F_y = ",
                  {shown(w.ay, "force"), shown(w.by, "force"), shown(r.total_down + r.direct_a + r.direct_b, "force")},
                  {false, false, true}),
         w.ay + w.by - r.total_down - r.direct_a - r.direct_b},
        {"Moments about " + w.na,
         sum_line("\\sum M_{" + w.na + "} = ",
                  {shown(r.span * r.V_b, "moment"), shown(r.rise * r.H, "moment"), shown(r.moment_a, "moment")},
                  {false, true, true}),
         r.span * r.V_b - r.rise * r.H - r.moment_a},
        {"Sag", "d(x_s) = " + q(r.sag_found, "length"), r.sag_found - r.sag},
    };
    std::vector<Step> steps;
    bool all = true;
    for (const CheckRow& c : checks) {
        // A non-finite error is never within the limit.
        const bool good = std::abs(c.error) <= limit;
        all = all && good;
        Step st;
        st.title = c.title;
        st.equations.push_back(sub(c.latex));
        st.checks.push_back(good ? schema::Check{"\\checkmark\\ \\mathrm{Satisfied}", true}
                                 : schema::Check{"Not satisfied", false});
        steps.push_back(std::move(st));
    }
    Section sec = section("verification", "6 \u2014 Verification", std::move(steps));
    w.ctx.gates.insert_or_assign("verification", all);
    return sec;
}

}  // namespace

model::structure::ModelPtr solved_model(const StructuralModel& model, const mc::CableRecord& rec) {
    std::map<int, double> solved;
    for (const mc::CableJointRow& r : rec.rows) solved[r.node] = r.y;
    if (!model.cable() || model.cable()->nodes().empty())
        throw core::ValueError("The model has no cable.");
    const double base = model.node(model.cable()->nodes().front()).y();
    std::vector<model::structure::Node> nodes;
    nodes.reserve(model.nodes().size());
    for (const model::structure::Node& n : model.nodes()) {
        const auto it = solved.find(n.id());
        nodes.push_back(it == solved.end() ? n
                                           : model::structure::Node(n.id(), n.x(), base + it->second));
    }
    model::structure::ModelChanges changes;
    changes.nodes = std::move(nodes);
    return model.replace(changes);
}

schema::SolutionDocument build(const StructuralModel& model,
                               const engine::types::Classification& cls,
                               const solver::result::AnalysisResult& result,
                               std::string_view mode) {
    labels::Labels labels = labels::make_labels(model);
    equations::LoadLabels lbl = equations::load_labels(model, &labels);
    builder::Ctx ctx(model, cls, result, std::string(mode), std::move(labels), std::move(lbl));

    const mc::CableRecord rec = mc::CableRecord::from_value(result.record);
    if (!model.cable() || model.cable()->nodes().empty())
        throw core::ValueError("The model has no cable.");
    Work w(ctx, rec);
    w.a = model.cable()->nodes().front();
    w.b = model.cable()->nodes().back();
    w.na = ctx.labels.n(w.a);
    w.nb = ctx.labels.n(w.b);

    schema::Problem prob = builder::problem(ctx);
    if (prob.figure) {
        // The structure with its loads and the dimensions of its span and
        // heights, as the given lines state them.
        schema::FigureScene scene = ctx.scene(scenes::SceneOptions{});
        add_uniform_load(scene, model, ctx.labels, rec);
        // Across the span, the chain of the joints; up, the height of B
        // above (or below) A alone, as the given lines state it, not the
        // levels of the joints between, which the loads set.
        if (const Value* dims = scene.find(scene_keys::DIMENSIONS); dims != nullptr && dims->is_list()) {
            Value::List kept;
            for (const Value& d : dims->as_list())
                if (d.is_map() && d.get(scene_keys::AXIS).as_text() == scene_keys::X) kept.push_back(d);
            const double ya = model.node(w.a).y(), yb = model.node(w.b).y();
            if (std::fabs(yb - ya) > 1e-9)
                kept.push_back(Value(Value::Map{{scene_keys::AXIS, Value(scene_keys::Y)},
                                                {scene_keys::FROM, Value(std::min(ya, yb))},
                                                {scene_keys::TO, Value(std::max(ya, yb))},
                                                {scene_keys::LABEL, Value(qt(std::fabs(yb - ya), "length"))}}));
            // The sag, as the given lines state it: f below the chord at
            // the sag point.
            const double xa = model.node(w.a).x(), xb = model.node(w.b).x();
            if (rec.sag > 0.0 && xb != xa) {
                const double chord = ya + (yb - ya) * rec.sag_x / (xb - xa);
                kept.push_back(Value(Value::Map{{scene_keys::AXIS, Value(scene_keys::SAG)},
                                                {scene_keys::FROM, Value(chord - rec.sag)},
                                                {scene_keys::TO, Value(chord)},
                                                {scene_keys::X, Value(xa + rec.sag_x)},
                                                {scene_keys::I, Value(w.na)},
                                                {scene_keys::J, Value(w.nb)},
                                                {scene_keys::LABEL, Value("f = " + qt(rec.sag, "length"))}}));
            }
            scene.set(scene_keys::DIMENSIONS, Value(std::move(kept)));
        }
        prob.figure->scene = std::move(scene);
    }
    const std::string title = title_of(rec, model);
    prob.given.clear();
    prob.given.push_back("Cable type: " + lower(title));
    prob.given.push_back("Horizontal span L = " + qt(rec.span, "length"));
    prob.given.push_back("Support " + w.nb + " is " + qt(std::abs(rec.rise), "length") + " " +
                         (rec.rise >= 0.0 ? "above" : "below") + " support " + w.na);
    prob.given.push_back("Sag f = " + qt(rec.sag, "length") + " below the chord, " +
                         qt(rec.sag_x, "length") + " from " + w.na);
    if (rec.w > 0.0)
        prob.given.push_back("Uniform load w = " + qt(rec.w, "intensity") + " " + load_word(rec.kind));
    for (const auto& ld : model.nodal_loads())
        prob.given.push_back("Load " + builder::describe_load(ctx, ld));
    for (const auto& ld : model.member_loads())
        prob.given.push_back("Load " + builder::describe_load(ctx, ld));
    prob.required = {"Support reactions", "Horizontal tension", "Maximum tension",
                     "Tension along the cable", "Cable shape and length"};

    // The reactions as the analysis recorded them.
    w.ax = result.reaction(w.a, "Rx");
    w.ay = result.reaction(w.a, "Ry");
    w.bx = result.reaction(w.b, "Rx");
    w.by = result.reaction(w.b, "Ry");

    schema::SolutionDocument doc;
    doc.title = !model.title().empty() ? model.title() : title + EM + "Cable Analysis";
    doc.structure_type = "cable";
    doc.problem = std::move(prob);
    doc.mode = std::string(mode);
    doc.cover.method = "Cable Analysis";
    doc.cover.structure = title;

    doc.sections.push_back(model_section(w));
    doc.sections.push_back(tension_section(w));
    doc.sections.push_back(reactions_section(w));
    doc.sections.push_back(forces_section(w));
    doc.sections.push_back(shape_section(w));
    doc.sections.push_back(verification_section(w));

    doc.final_answers = {"H = " + q(rec.H, "force"),
                         "T_{max} = " + q(rec.T_max, "force"),
                         w.na + "_x = " + q(w.ax, "force"),
                         w.na + "_y = " + q(w.ay, "force"),
                         w.nb + "_x = " + q(w.bx, "force"),
                         w.nb + "_y = " + q(w.by, "force"),
                         "\\mathrm{Cable\\ length} = " + q(rec.length, "length")};
    ctx.gates.insert_or_assign("final_answers", true);
    doc.completeness = completeness::evaluate("cable", ctx.gates);
    return doc;
}

}  // namespace solution::cable_sections
