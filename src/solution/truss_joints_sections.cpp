// The joint-by-joint truss sections of the dispatch table: the method of
// joints (zero-force members, then each joint in the solver's order), the
// tension coefficients and the equilibrium matrix.
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/angle.hpp"
#include "core/errors.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solution/truss_sections.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace ts = truss_sections;
namespace tr = solver::methods::truss;
using numbers::num;
using numbers::plain;
using numbers::q;
using schema::Equation;
using schema::Section;
using schema::Step;
using ts::force_shown;
using ts::joint_step;
using ts::signed_force;

std::vector<Section> joints_sections(builder::Ctx& ctx, int start) {
    const tr::JointsRecord rec = tr::JointsRecord::from_value(ctx.result.record);
    const labels::Labels& labels = ctx.labels;
    const bool figures = ctx.mode != "compact";

    std::vector<Section> secs = schema::moved_list(builder::reactions_by_equilibrium(ctx, start));

    // Zero-force members.
    Section zero{"zero_force", step_heading(start + 1, "Zero-Force Members"), {}};
    core::OrderedMap<int, double> known;
    for (const tr::ZeroForceEntry& z : rec.zero_force) {
        const std::string name = labels.m(z.member);
        Step st;
        st.title = "Zero-force member " + name;
        if (z.rule == 1) {
            st.explanation = "Joint " + labels.n(z.joint) +
                             " has only two non-collinear members and no external load or "
                             "reaction. Therefore member " +
                             name + " is a zero-force member.";
        } else {
            st.explanation = "At joint " + labels.n(z.joint) + ", members " +
                             labels.m(z.collinear->first) + " and " +
                             labels.m(z.collinear->second) +
                             " are collinear and no external load or reaction acts. Therefore "
                             "member " +
                             name + " is a zero-force member.";
        }
        if (figures) {
            scenes::SceneOptions opts;
            opts.dims = false;
            opts.styles[z.member] = scene_keys::STYLE_HIGHLIGHT;
            st.figure = ctx.fig("structure", ctx.scene(std::move(opts)), "Zero-force member " + name + ".");
        }
        zero.steps.push_back(std::move(st));
        known.insert_or_assign(z.member, 0.0);
    }
    if (rec.zero_force.empty()) {
        zero.steps.push_back(Step{"Zero-force members",
                                  "No joint satisfies the zero-force member rules, so every "
                                  "member may carry force."});
    }
    secs.push_back(std::move(zero));

    // Joint by joint.
    Section joints{"joints", step_heading(start + 2, "Method of Joints"), {}};
    for (const tr::JointEntry& e : rec.sequence) {
        joints.steps.push_back(joint_step(ctx, e, known, figures));
    }
    if (!rec.simultaneous.empty()) {
        Step st;
        st.title = "Remaining members";
        st.explanation =
            "No remaining joint has only two unknown forces, so the remaining joint equations are "
            "solved together as one system for " +
            ts::join(ts::member_names(rec.simultaneous, labels), ", ") + ".";
        for (int member : rec.simultaneous) {
            st.equations.push_back(
                Equation{ts::force_symbol(labels, member) + " = " + signed_force(ctx.result.axial.at(member)),
                         std::nullopt, "result"});
        }
        joints.steps.push_back(std::move(st));
    }
    secs.push_back(std::move(joints));
    return secs;
}

std::vector<Section> tension_sections(builder::Ctx& ctx, int start) {
    std::vector<Section> secs = schema::moved_list(builder::reactions_by_equilibrium(ctx, start));
    const std::vector<tr::TensionRow> table =
        tr::TensionRow::list_from_value(ctx.result.record.get("table"));

    // The table in the display system; t and L are multiplied to give F,
    // so they keep the figures of coefficients.
    const auto shown = [](double v, std::string_view kind) { return units::to_display(v, kind); };
    core::Value::List rows;
    for (const tr::TensionRow& r : table) {
        const std::string sense = r.N > 1e-9 ? "T" : r.N < -1e-9 ? "C" : "0";
        rows.emplace_back(core::Value::List{
            ctx.labels.m(r.member), numbers::coef_text(shown(r.dx, "length")),
            numbers::coef_text(shown(r.dy, "length")), numbers::coef_text(shown(r.L, "length")),
            numbers::coef_text(shown(r.t, "intensity"), 4), numbers::cell(r.N, "force"), sense});
    }
    core::Value::Map tab;
    tab.insert_or_assign(
        "columns", core::Value(core::Value::List{
                       "Member", numbers::column("\u0394x", "length"), numbers::column("\u0394y", "length"),
                       numbers::column("L", "length"), numbers::column("t", "intensity"),
                       numbers::column("F", "force"), "T/C"}));
    tab.insert_or_assign("rows", core::Value(std::move(rows)));
    tab.insert_or_assign("caption", core::Value("Tension coefficients and member forces."));

    Step st;
    st.title = "Tension coefficients";
    st.explanation =
        "For member ij the tension coefficient is t = F/L. The force components follow from the "
        "coordinate differences, so no angles are needed. At each joint:";
    st.equations.push_back(Equation{"\\sum t_{ij}(x_j - x_i) + P_x = 0", ctx.n(), "governing"});
    st.equations.push_back(Equation{"\\sum t_{ij}(y_j - y_i) + P_y = 0", ctx.n(), "governing"});
    st.equations.push_back(Equation{"F_{ij} = t_{ij} L_{ij}", std::nullopt, "governing"});
    st.table = core::Value(std::move(tab));
    secs.push_back(Section{
        "tension_coefficients", step_heading(start + 1, "Tension Coefficients"), schema::moved_list(std::move(st))});
    return secs;
}

std::vector<Section> eqmatrix_sections(builder::Ctx& ctx, int start) {
    std::vector<Section> secs = schema::moved_list(builder::reactions_by_equilibrium(ctx, start));
    const auto& model = ctx.model;
    const labels::Labels& labels = ctx.labels;

    // The known forces at each joint: its reactions (found above) and its
    // loads, those between joints carried to the joints as the truss
    // methods carry them.
    model::structure::ModelPtr condensed;
    if (solver::truss_member_loads::has_member_loads(model)) {
        condensed = solver::truss_member_loads::condense(model).first;
    }
    const auto& loaded = condensed ? *condensed : model;
    const auto known = [&](int joint, bool along_x) {
        double sum = 0.0;
        for (const auto& r : ctx.result.reactions) {
            if (r.node != joint || r.component == "Mz") continue;
            const double a = core::radians(r.line_deg());
            if (along_x && r.component != "Ry") sum += r.value * std::cos(a);
            if (!along_x && r.component != "Rx") sum += r.value * std::sin(a);
        }
        for (const auto& ld : loaded.nodal_loads()) {
            if (ld.node() == joint) sum += along_x ? ld.fx() : ld.fy();
        }
        return force_shown(sum);
    };

    // The system [A]{F} = -{P}, one row a joint's direction: its direction
    // cosines and its known force.  It is printed with the figures that make
    // it, solved with its printed numbers, give the printed forces.
    struct Row {
        int joint = 0;
        bool along_x = true;
        std::vector<double> cosines;  // one a member, in model order
        double known = 0.0;
    };
    std::vector<int> member_ids;
    std::map<int, std::size_t> column_of;
    for (const auto& m : model.members()) {
        column_of.emplace(m.id(), member_ids.size());
        member_ids.push_back(m.id());
    }
    std::vector<Row> rows;
    for (int joint : model.used_node_ids()) {
        const auto& here = model.node(joint);
        for (const bool along_x : {true, false}) {
            Row row{joint, along_x, std::vector<double>(member_ids.size(), 0.0), 0.0};
            bool any = false;
            for (const auto& m : model.members_at(joint)) {
                const auto& far = model.node(m.i() == joint ? m.j() : m.i());
                const double dx = far.x() - here.x();
                const double dy = far.y() - here.y();
                const double L = std::sqrt(dx * dx + dy * dy);
                if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
                const double c = (along_x ? dx : dy) / L;
                if (std::abs(c) > 1e-12) {
                    row.cosines[column_of.at(m.id())] += c;
                    any = true;
                }
            }
            if (!any) continue;
            row.known = known(joint, along_x);
            rows.push_back(std::move(row));
        }
    }
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    for (const Row& row : rows) {
        a.push_back(row.cosines);
        b.push_back(-row.known);
    }
    std::vector<double> printed;
    std::vector<double> halves;
    for (const int id : member_ids) {
        const numbers::ReadBack r = numbers::read_back(num(force_shown(ctx.result.axial.at(id))));
        printed.push_back(r.value);
        halves.push_back(r.half_unit);
    }
    const int digits = numbers::consistent_system_digits(
        a, b, printed, halves,
        [](double v, int d) { return numbers::read_back(numbers::coef(v, 3, d)).value; },
        [](double v, int d) { return numbers::read_back(numbers::coef(v, 2, d)).value; });

    std::vector<Equation> joint_lines;
    for (const Row& row : rows) {
        std::string terms;
        for (std::size_t k = 0; k < member_ids.size(); ++k) {
            if (row.cosines[k] == 0.0) continue;
            terms += numbers::coef_term(row.cosines[k], ts::force_symbol(labels, member_ids[k]), terms.empty(), 3, digits);
        }
        const std::string p_text = numbers::coef(std::abs(row.known), 2, digits);
        if (numbers::read_back(p_text).value != 0.0) terms += (row.known < 0.0 ? " - " : " + ") + p_text;
        joint_lines.push_back(Equation{"\\mathrm{Joint\\ " + labels.n(row.joint) + "}\\ (" +
                                           (row.along_x ? "x" : "y") + "):\\ " + terms + " = 0",
                                       std::nullopt, "governing"});
    }
    std::vector<Equation> results;
    for (const auto& m : model.members()) {
        results.push_back(
            Equation{ts::force_symbol(labels, m.id()) + " = " + q(ctx.result.axial.at(m.id()), "force"),
                     std::nullopt, "result"});
    }

    Step joints;
    joints.title = "Joint equations";
    joints.explanation =
        "Two equilibrium equations (\u03A3Fx = 0, \u03A3Fy = 0) are written at every joint with "
        "the member forces assumed tensile and the loads and reactions found above as numbers. "
        "Together they form [A]{F} + {P} = {0}, {P} holding the known joint forces.";
    if (ctx.mode != "compact") joints.equations = std::move(joint_lines);
    Step solution;
    solution.title = "Solution of the system";
    solution.explanation = "Solving the equations gives every member force at once.";
    solution.equations = std::move(results);
    secs.push_back(Section{"equilibrium_matrix",
                           step_heading(start + 1, "Equilibrium Matrix"),
                           schema::moved_list(std::move(joints), std::move(solution))});
    return secs;
}

}  // namespace solution::method_sections
