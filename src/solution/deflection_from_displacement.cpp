#include "solution/deflection_sections_internal.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/post_sections.hpp"
#include "solution/residue.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"

namespace solution::deflection_sections {

// ---------------------------------------------------------------------------
// From the displacement method

std::vector<Step> from_displacement(builder::Ctx& ctx, const sd::Record& d) {
    const auto& fd = payload<sd::FromDisplacement>(d);
    const bool numeric = fd.real && !symbolic(ctx);
    // Without E and I a translation is E·I·u (kN·m³): a length once divided
    // by E·I (kN·m²); a rotation E·I·θ (kN·m²).  Nothing over EI is 0.
    const auto over_EI = [](const std::string& value) { return value == "0" ? value : value + "/EI"; };
    // A displacement is judged against those about its joint and the
    // forces its members carry there: what the solve left of a zero is 0,
    // as every table of displacements writes it.
    solver::result::Displacements by_node;
    for (const sd::JointRow& r : fd.rows)
        by_node.insert_or_assign(r.node, solver::result::JointDisplacement{r.ux, r.uy, r.rz});
    const residue::DisplacementSizes about(ctx.model, by_node, ctx.result.fields);
    // At a hinge the member ends turn by different angles: such a joint
    // gets one row per member end, named by its member, with that end's
    // own rotation.
    const auto ends_at = [&](int node) {
        std::vector<solver::result::MemberEnd> ends;
        bool released = false;
        for (const auto& m : ctx.model.members_at(node)) {
            if (m.i() == node) {
                ends.emplace_back(m.id(), "i");
                released = released || m.release_i();
            }
            if (m.j() == node) {
                ends.emplace_back(m.id(), "j");
                released = released || m.release_j();
            }
        }
        if (!released) ends.clear();
        return ends;
    };
    bool hinged = false;
    for (const sd::JointRow& r : fd.rows) hinged = hinged || !ends_at(r.node).empty();
    core::Value::List rows;
    for (sd::JointRow r : fd.rows) {
        core::cancel::check();
        r.ux = about.ux(r.node, r.ux);
        r.uy = about.uy(r.node, r.uy);
        const auto row = [&](const std::string& end, double rz) {
            core::Value::List out{ctx.labels.n(r.node)};
            if (hinged) out.emplace_back(end);
            if (numeric) {
                out.emplace_back(numbers::cell(r.ux, "deflection", 3));
                out.emplace_back(numbers::cell(r.uy, "deflection", 3));
                out.emplace_back(sci_text(rz));
            } else {
                out.emplace_back(over_EI(numbers::cell_figures(r.ux, "rigidity_length", 3)));
                out.emplace_back(over_EI(numbers::cell_figures(r.uy, "rigidity_length", 3)));
                out.emplace_back(over_EI(numbers::cell_figures(rz, "rigidity", 3)));
            }
            rows.push_back(core::Value(std::move(out)));
        };
        const std::vector<solver::result::MemberEnd> ends = ends_at(r.node);
        if (ends.empty()) row("\u2014", about.rz(r.node, r.rz));
        for (const solver::result::MemberEnd& end : ends) {
            row(ctx.labels.m(end.first), ctx.result.end_rotations.contains(end)
                                             ? about.end_rotation(end.first, r.node, ctx.result.end_rotations.at(end))
                                             : about.rz(r.node, r.rz));
        }
    }
    const std::string length = numeric ? "deflection" : "length";
    std::vector<Step> steps;
    Step jd;
    jd.title = "Joint displacements";
    // Where the values come from: the unknowns of the stiffness and the
    // slope-deflection methods; for any other method, which finds member
    // forces and not joint displacements, the stiffness method's solution of
    // the same structure, as the other method assumes it.
    const std::string& primary = ctx.result.primary_method;
    std::string source;
    if (primary == "direct_stiffness") {
        source = "The joint rotations and translations are the unknowns of the stiffness method, so they are read "
                 "directly from its solution";
    } else if (primary == "slope_deflection") {
        source = "The joint rotations and the sway translations are the unknowns of the slope-deflection method, so "
                 "they are read from its solution, the other translations following from them as the members, "
                 "which do not stretch, require";
    } else {
        source = std::string("This method finds the member forces, not the joint displacements: the joint rotations and "
                             "translations are those that the stiffness method gives for the same structure") +
                 (ctx.truss() ? "" : " with axially rigid members, as this method assumes") +
                 ", whose member forces agree with this method's";
    }
    jd.explanation = source + " (translations in " + numbers::unit_text(length) +
                     (numeric ? "" : " with EI in " + numbers::unit_text("rigidity")) +
                     ", rotations in rad, counter-clockwise positive).";
    if (hinged) {
        jd.explanation += " The member ends at a hinge rotate separately, so each has its own row, named by its member.";
    }
    core::Value::List columns{"Joint"};
    if (hinged) columns.emplace_back("Member end");
    for (std::string c : {numbers::column("u\u2093", length), numbers::column("uy", length), std::string("\u03b8 (rad)")})
        columns.emplace_back(std::move(c));
    jd.table = table(std::move(columns), std::move(rows), "Joint displacements.");
    steps.push_back(std::move(jd));

    if (ctx.stype() == "beam") {
        // The maximum is worked out here for the section only; the shared
        // analysis result keeps its own record.  A beam line that cannot fix
        // its elastic curve leaves the step out rather than the document.
        std::optional<sd::ReportPoint> best;
        try {
            const sd::BeamLine line(ctx.model, ctx.result);
            const sd::Curve curve = sd::solve_curve(line);
            for (const sd::ReportPoint& p : sd::critical(line, curve.v))
                if (!best || std::abs(p.v) > std::abs(best->v)) best = p;
        } catch (const core::DeflectionUnavailable&) {
            best.reset();
        }
        if (best) {
            Step mx;
            mx.title = "Maximum deflection";
            mx.explanation =
                "Inside each member the elastic curve follows from the end displacements and the "
                "member loads.";
            mx.equations.push_back(eq(max_line(ctx, best->v, best->x), "result"));
            mx.answer = delta_max(ctx, best->v);
            steps.push_back(std::move(mx));
        }
    }
    return steps;
}

}  // namespace solution::deflection_sections
