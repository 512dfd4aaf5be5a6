// The member steps of frames and trusses: each member's fields, end forces
// and diagrams, and a truss's beam-columns.
#include "core/parallel.hpp"
#include "solution/post_sections_internal.hpp"
#include "solution/residue.hpp"

namespace solution::post_sections {

using namespace internal;

namespace detail {

std::vector<Poly> pieces(const Piecewise& pw, const std::vector<double>& breaks) {
    std::vector<Poly> out;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        out.push_back(pw.pieces()[pw.index((breaks[k] + breaks[k + 1]) / 2.0)]);
    }
    return out;
}

}  // namespace detail

namespace internal {

// A frame of more members draws each member's figure as a detail, and its
// caption says so.
constexpr std::size_t MEMBER_FIGURES_OF_THE_WHOLE_UP_TO = 40;
constexpr std::string_view DETAIL_CAPTION_END = " highlighted, with the part of the frame around it.";

std::vector<schema::Section> frame_sections(builder::Ctx& ctx, int start) {
    std::vector<schema::Section> out;
    const core::parallel::ReleasedOnUnwind<std::vector<schema::Section>> out_dropped(out);
    schema::Section members{"members", heading(start, "Member Analysis"), {}};
    const core::parallel::ReleasedOnUnwind<schema::Section> members_dropped(members);
    members.steps.reserve(ctx.model.members().size() + 1);
    {
        schema::Step intro;
        intro.title = "Member-by-member analysis";
        intro.explanation =
            "Each member is isolated with the end forces found above. Local axes are used: x\u2032 "
            "runs along the member from its start joint toward its end joint (each member's step "
            "names them), and y\u2032 is 90\u00B0 counter-clockwise from x\u2032. Axial force is positive in tension, shear is positive "
            "upward on the left face of a cut (in local axes), and moment is positive when it "
            "causes tension on the \u2212y\u2032 side (sagging in local axes).";
        members.steps.push_back(std::move(intro));
    }
    // Each member's step is made from the shared, unchanging model, result
    // and labels alone; the figures, which take the running figure numbers,
    // follow in model order.
    const auto& members_of_model = ctx.model.members();
    std::vector<schema::Step> made = parallel::in_order(members_of_model.size(), [&](std::size_t k) {
        const auto& m = members_of_model[k];
        const auto& f = fields_of(ctx, m.id());
        const std::string name = ctx.labels.m(m.id());
        const auto g = ctx.model.geometry(m);
        schema::Step step;
        if (m.release_i() || m.release_j()) {
            step.equations.push_back(line_eq("M = 0\\ \\mathrm{at\\ the\\ hinge}", "governing"));
        }
        const std::vector<double>& br = f.M.breaks();
        const std::vector<Poly> np = detail::pieces(f.N, br);
        const std::vector<Poly> vp = detail::pieces(f.V, br);
        const ActionSizes size = action_sizes(f);
        step.equations.reserve(step.equations.size() + 3 * np.size());
        for (std::size_t p = 0; p + 1 < br.size(); ++p) {
            const WrittenEnds written = written_ends(
                {{{&np[p], "force", size.forces}, {&vp[p], "force", size.forces},
                  {&f.M.pieces()[p], "moment", size.moments}},
                 {dv(br[p], "length"), dv(br[p + 1], "length")}});
            const std::vector<double>& ends = written.read;
            step.equations.push_back(
                line_eq("N(x') = " + member_line(np[p], "force", size.forces, ends) + "\\ " + unit("force") +
                            "\\quad (" + written.text[0] + " \\leq x' \\leq " + written.text[1] + ")",
                        "result"));
            step.equations.push_back(
                line_eq("V(x') = " + member_line(vp[p], "force", size.forces, ends) + "\\ " + unit("force"),
                        "result"));
            step.equations.push_back(line_eq(
                "M(x') = " + member_line(f.M.pieces()[p], "moment", size.moments, ends) + "\\ " + unit("moment"),
                "result"));
        }
        const double angle = std::atan2(g.s, g.c) * 180.0 / std::numbers::pi;
        step.title = "Member " + name;
        step.explanation = "Member " + name + " has length " + qt(g.L, "length") + ", runs from " +
                           ctx.labels.n(m.i()) + " to " + ctx.labels.n(m.j()) + " (the direction of x\u2032)" +
                           " and is inclined at " + plain(angle, 1) +
                           "\u00B0 to the +x axis. Section equilibrium of the part between the end "
                           "and a cut at x\u2032 gives the expressions below.";
        step.table = end_table(ctx, m, f, false,
                               "Internal forces at the ends of member " + name + " (local axes).");
        return step;
    });
    const core::parallel::ReleasedOnUnwind<std::vector<schema::Step>> made_dropped(made);
    if (ctx.mode != "compact" && !made.empty()) {
        // Every member figure is the structure with all members faded and
        // one drawn as it is: the scene without that one member's style,
        // copied, with the style of its member added (the records of the
        // structure are the ones every figure shares).
        // The solved reactions are drawn with their values, which each
        // step states beside its figure.
        scenes::SceneOptions options;
        options.reactions = ctx.result.reactions;
        options.dims = false;
        options.other_style = scene_keys::STYLE_FADED;
        const schema::FigureScene faded = ctx.scene(std::move(options));
        // A large frame's member is drawn with the part of the frame around
        // it: the whole frame in each of its figures would bury the member
        // and cost every figure as much as the frame.
        const bool detail = made.size() > MEMBER_FIGURES_OF_THE_WHOLE_UP_TO;
        std::optional<scenes::MemberSurroundings> around;
        if (detail) around.emplace(faded);
        // The figures take their numbers in model order here; their scenes,
        // copies of the shared one, are made on several threads.
        for (std::size_t k = 0; k < made.size(); ++k) {
            made[k].figure = ctx.fig("fbd", {},
                                     "Member " + ctx.labels.m(members_of_model[k].id()) +
                                         std::string(detail ? DETAIL_CAPTION_END : " highlighted."));
        }
        (void)parallel::in_order(made.size(), [&](std::size_t k) {
            schema::FigureScene scene = detail ? around->around(ctx.labels.m(members_of_model[k].id())) : faded;
            scene.set(scene_keys::STYLES,
                      core::Value(core::Value::Map{
                          {scene_keys::OTHERS, core::Value(scene_keys::STYLE_FADED)},
                          {scene_keys::MEMBERS,
                           core::Value(core::Value::Map{
                               {ctx.labels.m(members_of_model[k].id()),
                                core::Value(scene_keys::STYLE_NORMAL)}})}}));
            if (const core::Value* drawn = scene.find(scene_keys::REACTIONS))
                if (const std::string text = scenes::reactions_drawn_text(*drawn); !text.empty())
                    made[k].explanation += " " + text;
            made[k].figure->scene = std::move(scene);
            return 0;
        });
    }
    for (schema::Step& step : made) members.steps.push_back(std::move(step));
    ctx.gates.insert_or_assign("member_forces", true);
    out.push_back(std::move(members));

    struct Row {
        const char* key;
        const char* field;
        const char* kind;
        const char* title;
        const char* caption;
    };
    static constexpr Row ROWS[] = {
        {"afd", "N", "force", "Axial-Force Diagram", "Axial-force diagram (tension +)."},
        {"sfd", "V", "force", "Shear-Force Diagram", "Shear-force diagram."},
        {"bmd", "M", "moment", "Bending-Moment Diagram",
         "Bending-moment diagram drawn on the members."},
    };
    const auto& model_members = ctx.model.members();
    for (const Row& row : ROWS) {
        // Each member's largest value, found on several threads.
        const std::vector<std::optional<double>> owns = parallel::in_order(model_members.size(), [&](std::size_t k) {
            const auto& f = fields_of(ctx, model_members[k].id());
            const Piecewise& field = row.field[0] == 'N' ? f.N : (row.field[0] == 'V' ? f.V : f.M);
            std::optional<double> own;
            for (const auto& p : field.extrema()) {
                if (!own || std::abs(p.second) > std::abs(*own)) own = p.second;
            }
            return own;
        });
        // Members whose largest values are one size but for residue (the
        // two ends of a knee, mirror images), or that print alike (two
        // columns whose axial forces their shortening parts in the fifth
        // figure), tie: the first of them is named whichever method solved
        // the structure, as the final answers name it.
        const auto ties = [&](double a, double b) {
            return residue::same_size(a, b) || qt(std::abs(a), row.kind) == qt(std::abs(b), row.kind);
        };
        std::optional<std::pair<int, double>> best;
        for (std::size_t k = 0; k < model_members.size(); ++k) {
            const std::optional<double>& own = owns[k];
            if (own && (!best || (std::abs(*own) > std::abs(best->second) && !ties(*own, best->second)))) {
                best = std::pair{model_members[k].id(), *own};
            }
        }
        if (!best) throw core::ValueError("no member fields to draw");
        schema::Step step;
        step.title = row.title;
        step.explanation = "The largest value is " + qt(std::abs(best->second), row.kind) +
                           " in member " + ctx.labels.m(best->first) +
                           ". Each diagram is drawn perpendicular to its own member.";
        step.figure = ctx.fig(row.key, diagram_figure_scene(ctx, row.field, row.kind), row.caption);
        // The member steps' tables give every member's end values.
        state_marks(step, start);
        out.push_back(schema::Section{
            row.key, heading(start + static_cast<int>(out.size()), row.title), schema::moved_list(std::move(step))});
        ctx.gates.insert_or_assign(row.key, true);
    }
    out.push_back(displacement_section(ctx, start + 4));
    return out;
}

// ---------------------------------------------------------------------------
// Truss sections

std::vector<schema::Section> beam_column_sections(
    builder::Ctx& ctx, int start, const solver::truss_member_loads::TransferInfo& info) {
    std::vector<schema::Section> out;
    schema::Section first{
        "beam_columns", heading(start, "Shear and Bending in Loaded Members"), {}};
    {
        schema::Step intro;
        intro.title = "Pin-ended beam-columns";
        intro.explanation =
            "Each member below is isolated with its end forces. Local axes: x\u2032 runs along the "
            "member from its start joint toward its end joint (each member's step names them) and "
            "y\u2032 is 90\u00B0 counter-clockwise from x\u2032. Both end moments are zero because the ends are pinned; the moment inside the "
            "span is not. Shear is positive upward on the left face of a cut, and moment is "
            "positive when it causes tension on the \u2212y\u2032 side.";
        first.steps.push_back(std::move(intro));
    }
    for (const int id : info.beam_columns) {
        const auto& m = ctx.model.member(id);
        const auto& f = fields_of(ctx, id);
        const double L = ctx.model.geometry(m).L;
        const std::string name = ctx.labels.m(id);
        schema::Step step;
        step.equations.push_back(
            line_eq("M_{i} = M_{j} = 0\\ \\mathrm{(pinned\\ ends)}", "governing"));
        const std::vector<double>& br = f.M.breaks();
        const std::vector<Poly> vp = detail::pieces(f.V, br);
        const ActionSizes size = action_sizes(f);
        for (std::size_t k = 0; k + 1 < br.size(); ++k) {
            const WrittenEnds written = written_ends(
                {{{&vp[k], "force", size.forces}, {&f.M.pieces()[k], "moment", size.moments}},
                 {dv(br[k], "length"), dv(br[k + 1], "length")}});
            const std::vector<double>& ends = written.read;
            step.equations.push_back(
                line_eq("V(x') = " + member_line(vp[k], "force", size.forces, ends) + "\\ " + unit("force") +
                            "\\quad (" + written.text[0] + " \\leq x' \\leq " + written.text[1] + ")",
                        "result"));
            step.equations.push_back(line_eq(
                "M(x') = " + member_line(f.M.pieces()[k], "moment", size.moments, ends) + "\\ " + unit("moment"),
                "result"));
        }
        std::optional<post::polynomial::Point> mpk;
        for (const auto& p : f.M.extrema()) {
            if (!mpk || std::abs(p.second) > std::abs(mpk->second)) mpk = p;
        }
        double vpk = std::max(std::abs(f.V(0.0, Side::Right)), std::abs(f.V(L, Side::Left)));
        for (const auto& p : f.V.extrema()) vpk = std::max(vpk, std::abs(p.second));
        const post::polynomial::Point peak = mpk.value_or(post::polynomial::Point{0.0, 0.0});
        step.title = "Member " + name;
        step.explanation = "Member " + name + " has length " + qt(L, "length") + " and runs from " +
                           ctx.labels.n(m.i()) + " to " + ctx.labels.n(m.j()) +
                           " (the direction of x\u2032). The largest bending moment is " +
                           qt(std::abs(peak.second), "moment") +
                           " at x\u2032 = " + qt(peak.first, "length") +
                           ", and the largest shear is " + qt(vpk, "force") + ".";
        step.table = end_table(ctx, m, f, true, "End forces of member " + name + " (local axes).");
        step.answer = "M_{max," + name + "} = " + q(std::abs(peak.second), "moment");
        first.steps.push_back(std::move(step));
    }
    out.push_back(std::move(first));
    struct Row {
        const char* key;
        const char* quantity;
        const char* kind;
        const char* title;
        const char* caption;
    };
    static constexpr Row ROWS[] = {
        {"sfd", "V", "force", "Shear-Force Diagram",
         "Shear-force diagram; axial-only members carry no shear."},
        {"bmd", "M", "moment", "Bending-Moment Diagram",
         "Bending-moment diagram; zero at every pinned joint."},
    };
    for (const Row& row : ROWS) {
        schema::Step step;
        step.title = row.title;
        step.explanation =
            "Only the members that carry load between their joints have shear and bending.";
        step.figure =
            ctx.fig(row.key, diagram_figure_scene(ctx, row.quantity, row.kind), row.caption);
        state_marks(step);
        out.push_back(schema::Section{
            row.key, heading(start + static_cast<int>(out.size()), row.title), schema::moved_list(std::move(step))});
        ctx.gates.insert_or_assign(row.key, true);
    }
    ctx.gates.insert_or_assign("beam_columns", true);
    return out;
}

std::vector<schema::Section> truss_sections(builder::Ctx& ctx, int start) {
    const auto info = transfer(ctx);
    std::set<int> bc;
    if (info) bc.insert(info->beam_columns.begin(), info->beam_columns.end());

    std::vector<std::vector<std::string>> rows;
    Value::Map axial, axial_texts;
    // A member's force as the figure prints it: as the table does, in the
    // display units, with its sense.
    const auto axial_text = [](double N) {
        return N > 1e-9 ? cell(N, "force") + " (T)" : N < -1e-9 ? cell(-N, "force") + " (C)" : std::string("0");
    };
    std::vector<std::string> force_marks;  // as the figure prints them
    // Each area with the forces of its members, whose stresses it gives; on
    // a US page the caption prints it in in² (numbers::area_conversion) and
    // a force is written with the figures from which, over it, its stress
    // follows.
    const auto axial_of = [&](int id) { return ctx.result.axial.contains(id) ? ctx.result.axial.at(id) : 0.0; };
    std::vector<double> areas;
    std::vector<std::vector<double>> area_forces;
    std::map<double, std::vector<double>> by_area;
    for (const auto& m : ctx.model.members()) {
        if (!m.A().has_value() || *m.A() == 0.0) continue;
        areas.push_back(*m.A());
        area_forces.push_back({axial_of(m.id())});
        by_area[*m.A()].push_back(axial_of(m.id()));
    }
    std::map<double, std::string> area_in2;
    if (units::system() == "US") {
        for (const auto& [A, forces] : by_area) area_in2[A] = numbers::area_text(A, forces);
    }
    for (const auto& m : ctx.model.members()) {
        const double N = axial_of(m.id());
        const std::optional<double>& A = m.A();
        const bool stressed = A.has_value() && *A != 0.0;
        std::vector<std::string> row = {
            ctx.labels.m(m.id()),
            stressed && area_in2.contains(*A) ? numbers::stress_force_text(N, *A, area_in2.at(*A))
                                              : cell(std::abs(N), "force"),
            N > 1e-9 ? "Tension" : (N < -1e-9 ? "Compression" : "Zero-force"),
            A.has_value() && *A != 0.0 ? cell(N / *A, "stress") : EM_DASH};
        if (info) row.push_back(bc.contains(m.id()) ? "Beam-column (pinned ends)" : "Axial-only");
        rows.push_back(std::move(row));
        axial.insert_or_assign(ctx.labels.m(m.id()), Value(N));
        axial_texts.insert_or_assign(ctx.labels.m(m.id()), Value(axial_text(N)));
        force_marks.push_back(ctx.labels.m(m.id()) + ": " + axial_text(N));
    }
    std::vector<std::string> columns = {"Member", column("Force", "force"), "State",
                                        column("Stress", "stress")};
    if (info) columns.push_back("Analysed as");
    schema::Step summary;
    summary.title = "Member forces";
    summary.explanation =
        "A positive result (tension) pulls away from the joints; a negative result means the "
        "member "
        "is in compression.";
    if (!bc.empty()) {
        summary.explanation +=
            " For a beam-column the force shown is the axial force at its start joint; its "
            "shear and bending are given in the following steps.";
    }
    // The given areas stay in mm² on a US page: the caption says what they
    // are in the in² that give the stresses in ksi.
    const std::string area_note = numbers::area_conversion(areas, area_forces);
    summary.table = make_table(columns, rows,
                               "Axial forces in all members." +
                                   (area_note.empty() ? std::string() : " Stress = N/A with " + area_note));
    ctx.gates.insert_or_assign("member_axial_forces", true);
    ctx.gates.insert_or_assign("tc_classification", true);

    scenes::SceneOptions options;
    options.reactions = ctx.result.reactions;
    options.dims = false;
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL), Value(std::move(axial)));
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL_TEXTS), Value(std::move(axial_texts)));
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL_UNIT), Value(numbers::unit_text("force")));
    schema::Step diagram;
    diagram.title = "Member-force diagram";
    diagram.figure =
        ctx.fig("member_force", ctx.scene(std::move(options)),
                "Member-force diagram: tension blue, compression red, zero-force dashed.");
    // The step states what its figure prints: each member's force (past a
    // few dozen members the list would run for pages: the summary's table
    // gives them) and the reactions.  The figure leaves out, with a note,
    // the values it has no room for, so the list is of what it marks
    // where room allows.
    if (force_marks.size() > scenes::DIAGRAM_VALUES_MAX_MEMBERS) {
        diagram.explanation = "The figure marks each member's force as the table of Step " +
                              core::num::integer(start) + " gives it, where room allows.";
    } else {
        diagram.explanation = "The figure marks these forces (" + numbers::unit_text("force") +
                              ") where room allows: " + join(force_marks, "; ") + ".";
    }
    if (const core::Value* drawn = diagram.figure->scene.find(scene_keys::REACTIONS))
        if (const std::string text = scenes::reactions_drawn_text(*drawn); !text.empty())
            diagram.explanation += " " + text;
    ctx.gates.insert_or_assign("member_force_diagram", true);

    std::vector<schema::Section> out;
    out.push_back(schema::Section{
        "tc", heading(start, "Tension / Compression Summary"), schema::moved_list(std::move(summary))});
    out.push_back(schema::Section{
        "member_force", heading(start + 1, "Member-Force Diagram"), schema::moved_list(std::move(diagram))});
    if (info && !info->beam_columns.empty()) {
        for (auto& s : beam_column_sections(ctx, start + 2, *info)) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace internal

}  // namespace solution::post_sections
