// The derivation of the approximate lateral-load methods (portal and
// cantilever): the assumptions, one step per story (titled by its level
// above the column bases) with its governing equation and a table of its
// columns, and the member-end moments.  The
// tables show the solver's stored values (column moments counter-clockwise
// positive on the member, axial forces tension positive); the member-end
// lines show the moments clockwise positive.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/method_catalog.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solver/methods/approximate.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

using numbers::cell;
using numbers::column;
using numbers::plain;
using numbers::q;
using numbers::qt;
using schema::Equation;
using schema::Section;
using schema::Step;
namespace ap = solver::methods::approximate;

bool is_pinned(const std::optional<std::string>& base) { return base && *base == "pinned"; }

// The height of the column bases: the lowest support joint.  The model's
// y keeps wherever the frame was drawn, so levels are read from here.
double base_level(const model::structure::StructuralModel& model) {
    std::optional<double> base;
    for (const auto& s : model.supports()) {
        const double y = model.node(s.node()).y();
        if (!base || y < *base) base = y;
    }
    return base.value_or(0.0);
}

// The level above the column bases, in the display system like the story's
// shear and height.
std::string story_title(double top, double base) {
    return "Story below level y = " + plain(units::to_display(top - base, "length")) + " " +
           numbers::unit_text("length");
}

// Whether a beam span runs through a joint that no column meets.
bool pieced_beam(const model::structure::StructuralModel& model) {
    const ap::FrameLayout layout = ap::_frame_layout(model);
    for (const double level : layout.levels) {
        for (const ap::BeamSpan& span : ap::_level_spans(model, layout.beams, level)) {
            if (span.members.size() > 1) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Section> approx_sections(builder::Ctx& ctx, int start) {
    const std::string& code = ctx.result.primary_method;
    const bool portal = code == "portal_method";
    std::vector<Step> story_steps;
    bool pinned = false;
    bool relaxed = false;
    solver::statics::KnownMoments moments;
    const double base = base_level(ctx.model);

    if (portal) {
        const auto rec = ap::PortalRecord::from_value(ctx.result.record);
        relaxed = rec.beam_inflection_relaxed;
        moments = rec.moments;
        for (const auto& st : rec.stories) {
            const bool at_base = is_pinned(st.base);
            pinned = pinned || at_base;
            std::vector<Row> rows;
            // A column's printed shear times the printed h/2 (h at a pinned
            // base) gives its printed top moment: the shears carry the
            // figures that take with h itself, then h the figures that take
            // with the shears as printed.
            const double h = units::to_display(st.h, "length");
            const double arm = at_base ? 1.0 : 0.5;
            std::vector<std::function<double(double)>> by_h;
            std::vector<numbers::ReadBack> moments_printed;
            for (const auto& c : st.columns) {
                const double shear = units::to_display(c.shear, "force");
                const std::string moment = cell(c.moment, "moment");
                const double sense = c.shear * c.moment < 0.0 ? -arm : arm;
                const std::string shear_text = numbers::carried_text(
                    shear, 2, [sense, h](double v) { return v * sense * h; }, numbers::read_back(moment));
                const double printed_shear = numbers::read_back(shear_text).value;
                by_h.emplace_back([sense, printed_shear](double x) { return printed_shear * sense * x; });
                moments_printed.push_back(numbers::read_back(moment));
                rows.push_back({ctx.labels.m(c.member), shear_text, moment, cell(c.moment_bottom, "moment")});
            }
            const std::string h_text =
                numbers::carried_text(h, 2, by_h, moments_printed) + " " + numbers::unit_text("length");
            Step s{story_title(st.top, base),
                   "Story shear V = " + qt(st.V, "force") + " (all horizontal loads above the "
                   "inflection points at " +
                       (at_base ? "the column bases" : "mid-height of the columns") +
                       "); column height h = " + h_text + ".",
                   {Equation{at_base ? "M_{top} = V_{col}\\,h,\\quad M_{base} = 0"
                                     : "M_{col} = V_{col}\\frac{h}{2}",
                             ctx.n(), "governing"}}};
            s.table = make_table({"Column", column("Shear", "force"), column("Top moment", "moment"),
                                  column("Bottom moment", "moment")},
                                 rows, "Portal-method column shears and moments.");
            story_steps.push_back(std::move(s));
        }
    } else {
        const auto rec = ap::CantileverRecord::from_value(ctx.result.record);
        moments = rec.moments;
        for (const auto& st : rec.stories) {
            const bool at_base = is_pinned(st.base);
            pinned = pinned || at_base;
            std::vector<Row> rows;
            for (const auto& c : st.columns) {
                rows.push_back({ctx.labels.m(c.member), cell(c.x, "length"), cell(c.N, "force")});
            }
            // The axial forces are tension positive with x measured to the
            // right of the centroid, so a clockwise overturning moment puts
            // the columns left of the centroid in tension: the equation
            // carries the minus sign that makes it agree with the table.
            Step s{story_title(st.top, base),
                   std::string(at_base ? "Overturning moment about the column bases"
                                       : "Overturning moment at mid-height") +
                       " = " + qt(st.Mot, "moment") + ".",
                   {Equation{"N_i = -M_{ot}\\frac{A_i x_i}{\\sum A x^{2}}", ctx.n(), "governing"}}};
            s.table = make_table({"Column", column("x from centroid", "length"), column("Axial force", "force")}, rows,
                                 "Cantilever-method column axial forces.");
            story_steps.push_back(std::move(s));
        }
    }

    std::string first = "This is an approximate method. Inflection points are assumed at mid-height of every column";
    if (pinned) {
        first += " (at the base of the pinned-base ground-story columns, which carry no moment there)";
    }
    first += " and mid-span of every beam";
    if (pieced_beam(ctx.model)) {
        first += " (a beam drawn with joints between its columns is one span from column to "
                 "column, with its inflection point at the middle of that span)";
    }
    first += portal ? "; interior columns are assumed to carry twice the shear of exterior columns."
                    : "; column axial forces are assumed proportional to their distance from the "
                      "centroid of the columns.";

    std::vector<Equation> mlines;
    for (const auto& [mid, pair] : moments) {
        const double Mi = pair.first;
        const double Mj = pair.second;
        const bool equal =
            std::abs(Mi - Mj) <= 1e-9 * std::max({1.0, std::abs(Mi), std::abs(Mj)});
        std::string l;
        if (equal) {
            l = _end(ctx, mid, "i") + " = " + _end(ctx, mid, "j") + " = " + q(-Mi, "moment");
        } else {
            l = _end(ctx, mid, "i") + " = " + q(-Mi, "moment") + ",\\quad " + _end(ctx, mid, "j") +
                " = " + q(-Mj, "moment");
        }
        mlines.push_back(Equation{l, std::nullopt, "result"});
    }
    std::string expl =
        "Beam end moments follow from joint equilibrium; a member with its inflection point at "
        "mid-length carries equal moments at both ends, and a pinned-base column carries none at "
        "its base (clockwise positive).";
    if (relaxed) {
        expl += " Loads on the columns over-determine the assumptions, so the beam moments keep "
                "exact joint equilibrium and stay as close as possible to the mid-span inflection "
                "condition.";
    }

    std::vector<Step> steps;
    steps.push_back(Step{"Approximate analysis", first});
    for (auto& s : story_steps) steps.push_back(std::move(s));
    steps.push_back(Step{"Member-end moments (approximate)", expl, std::move(mlines)});

    std::vector<Section> out;
    out.push_back(Section{"approximate",
                          step_heading(start, std::string(engine::method_catalog::title_of(code))),
                          std::move(steps)});
    out.push_back(reactions_from_members(ctx, start + 1,
                                         "The remaining forces and the reactions follow from statics."));
    return out;
}

}  // namespace solution::method_sections
