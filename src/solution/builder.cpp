#include "solution/builder.hpp"
#include "solution/builder_internal.hpp"
#include "core/text.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <exception>
#include <utility>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "engine/method_catalog.hpp"
#include "solution/cable_sections.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/method_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/post_sections.hpp"
#include "solution/scenes.hpp"
#include "solution/verification.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/loads.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"
#include "utils/applog.hpp"

namespace solution::builder {

using equations::LinEq;
using equations::Unknown;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using numbers::num;
using numbers::plain;
using numbers::qt;

using namespace internal;


std::string reaction_mismatch(std::string_view symbol) {
    return "The worked solution cannot be shown: working by equilibrium gives another value for "
           "the reaction " +
           std::string(symbol) + " than the analysis did.";
}

// ---------------------------------------------------------------------------
// Ctx

Ctx::Ctx(const StructuralModel& model_, const engine::types::Classification& cls_,
         const solver::result::AnalysisResult& result_, std::string mode_,
         labels::Labels labels_, equations::LoadLabels lbl_, int eq_no_, int fig_no_,
         completeness::Gates gates_)
    : model(model_),
      cls(cls_),
      result(result_),
      mode(std::move(mode_)),
      labels(std::move(labels_)),
      lbl(std::move(lbl_)),
      eq_no(eq_no_),
      fig_no(fig_no_),
      gates(std::move(gates_)) {}

int Ctx::n() { return ++eq_no; }

schema::Figure Ctx::fig(std::string kind, schema::FigureScene scene_value, std::string_view caption,
                        std::vector<std::string> highlights) {
    ++fig_no;
    schema::Figure f;
    f.kind = std::move(kind);
    f.scene = std::move(scene_value);
    f.caption = "Figure " + core::num::integer(fig_no) + ". " + std::string(caption);
    f.highlights = std::move(highlights);
    return f;
}

const std::string& Ctx::stype() const { return cls.structure_type(); }

bool Ctx::truss() const { return stype() == "truss"; }

schema::FigureScene Ctx::scene(scenes::SceneOptions options) const {
    return parts->scene(model, labels, lbl, std::move(options));
}

// ---------------------------------------------------------------------------
// Assembly

std::string renumber_heading(const std::string& heading, int n) {
    const std::size_t pos = heading.find(EM_DASH);
    if (pos == std::string::npos) return heading;
    const std::string rest = trim(std::string_view(heading).substr(pos + EM_DASH.size()));
    return step_heading(n, rest);
}

namespace {

// A table's caption and cells with the reader's minus sign.
// `text` with the printed minus sign; a text without a hyphen, most of
// them, stays as it is (no copy).
void minus_in_place(std::string& text) {
    if (text.find('-') != std::string::npos) text = numbers::text_minus(text);
}

void table_minus(core::Value& table) {
    if (!table.is_map()) return;
    for (const char* key : {"title", "caption"}) {
        if (core::Value* text = table.find(key); text && text->is_text()) minus_in_place(text->as_text());
    }
    core::Value* rows = table.find("rows");
    if (!rows || !rows->is_list()) return;
    for (core::Value& row : rows->as_list()) {
        if (!row.is_list()) continue;
        for (core::Value& cell : row.as_list()) {
            if (cell.is_text()) minus_in_place(cell.as_text());
        }
    }
}

// The finished document's prose and table cells with the minus sign that
// its equations and figures print ("−22.59", not "-22.59"); the math markup
// is left to the typesetter.
schema::SolutionDocument with_text_minus(schema::SolutionDocument doc) {
    for (std::string& g : doc.problem.given) minus_in_place(g);
    for (std::string& r : doc.problem.required) minus_in_place(r);
    for (schema::Section& section : doc.sections) {
        for (schema::Step& step : section.steps) {
            minus_in_place(step.title);
            minus_in_place(step.explanation);
            if (step.note) minus_in_place(*step.note);
            if (step.figure) minus_in_place(step.figure->caption);
            if (step.table) table_minus(*step.table);
        }
    }
    for (core::Value& t : doc.final_tables) table_minus(t);
    return doc;
}

}  // namespace

// The document as its sections make it, before with_text_minus.
static schema::SolutionDocument document(const StructuralModel& model,
                                         const engine::types::Classification& cls,
                                         const solver::result::AnalysisResult& result,
                                         std::string_view mode);

schema::SolutionDocument build(const StructuralModel& model,
                               const engine::types::Classification& cls,
                               const solver::result::AnalysisResult& result,
                               std::string_view mode) {
    return with_text_minus(document(model, cls, result, mode));
}

static schema::SolutionDocument document(const StructuralModel& model,
                                         const engine::types::Classification& cls,
                                         const solver::result::AnalysisResult& result,
                                         std::string_view mode) {
    if (cls.structure_type() == "cable") {
        return cable_sections::build(model, cls, result, mode);
    }

    core::cancel::check();
    labels::Labels labels = labels::make_labels(model);
    core::cancel::check();
    equations::LoadLabels lbl = equations::load_labels(model, &labels);
    core::cancel::check();
    Ctx ctx(model, cls, result, std::string(mode), std::move(labels), std::move(lbl));
    core::cancel::check();

    const std::string method_title =
        engine::method_catalog::title_for(result.primary_method, cls.structure_type());

    schema::SolutionDocument doc;
    // A cancel late in a large frame's document leaves thousands of steps to
    // free: the freeing thread takes them, and the parts the figures share.
    const core::parallel::ReleasedOnUnwind<schema::SolutionDocument> doc_dropped(doc);
    const core::parallel::ReleasedOnUnwind<std::shared_ptr<scenes::StructureParts>> parts_dropped(ctx.parts);
    doc.title = !model.title().empty()
                    ? model.title()
                    : cls.configuration() + " " + std::string(EM_DASH) + " " + method_title;
    doc.structure_type = cls.structure_type();
    doc.problem = problem(ctx);
    doc.mode = std::string(mode);

    doc.cover = schema::Cover{};
    doc.cover.method = method_title;
    doc.cover.structure = cls.configuration();

    const auto next = [&doc] { return static_cast<int>(doc.sections.size()) + 1; };
    const auto append_all = [&doc](std::vector<schema::Section> list) {
        for (auto& s : list) doc.sections.push_back(std::move(s));
    };

    doc.sections.push_back(classification_section(ctx));
    if (ctx.truss()) doc.sections.push_back(post_sections::truss_behaviour(ctx));
    doc.sections.push_back(fbd_section(ctx, next()));
    append_all(method_sections::sections(ctx, next()));
    append_all(post_sections::sections(ctx, next()));
    append_all(deflection_sections::sections(ctx, next()));
    doc.sections.push_back(verification::deformed_section(ctx, next()));
    doc.sections.push_back(verification::verification_section(ctx, next()));

    doc.final_answers = verification::final_answers(ctx);
    try {
        doc.final_tables = verification::final_tables(ctx);
    } catch (const core::Cancelled&) {
        throw;  // the run was stopped: no document at all
    } catch (const std::exception& e) {
        // The final tables are a convenience; the document stands without them.
        utils::applog::debug("The final tables could not be made: %s", std::string(e.what()));
        doc.final_tables.clear();
    }

    ctx.gates.insert_or_assign("final_answers", !doc.final_answers.empty());
    doc.completeness = completeness::evaluate(cls.structure_type(), ctx.gates);

    for (std::size_t k = 0; k < doc.sections.size(); ++k) {
        doc.sections[k].heading =
            renumber_heading(doc.sections[k].heading, static_cast<int>(k) + 1);
    }
    return doc;
}

// ---------------------------------------------------------------------------
// Classification section

std::string det_latex(const engine::types::Determinacy& d, bool truss) {
    using core::num::integer;
    if (truss) {
        return "D_s = m + r - 2j = " + integer(d.m()) + " + " + integer(d.r()) + " - 2(" +
               integer(d.j()) + ") = " + integer(d.degree());
    }
    return "D_s = r + 3m - 3j - h = " + integer(d.r()) + " + 3(" + integer(d.m()) + ") - 3(" +
           integer(d.j()) + ") - " + integer(d.h()) + " = " + integer(d.degree());
}

schema::Section classification_section(Ctx& ctx) {
    const engine::types::Classification& c = ctx.cls;
    const engine::types::Determinacy& d = c.determinacy();

    schema::Equation line;
    line.latex = det_latex(d, ctx.truss());
    line.role = "governing";

    const std::string verdict = d.degree() == 0 ? std::string("statically determinate")
                                                : "statically indeterminate to degree " +
                                                      core::num::integer(d.degree());

    std::string explanation = "The structure is a " + ctx.stype() + " (" + c.configuration() +
                              "). It is " + core::text::lower(c.stability()) + ". ";
    if (ctx.truss()) {
        explanation +=
            "For a plane truss the degree of indeterminacy is D = m + r \u2212 2j, where m is "
            "the number of members, r the number of reaction components and j the number of "
            "joints.";
    } else {
        explanation +=
            "For a plane beam or frame the degree of indeterminacy is D = r + 3m \u2212 3j "
            "\u2212 h, where h counts the independent moment releases (hinges).";
    }

    schema::Section section{"classification", step_heading(1, "Structural Classification"), {}};

    schema::Step s1;
    s1.title = "Degree of static indeterminacy";
    s1.explanation = std::move(explanation);
    s1.equations.push_back(std::move(line));
    s1.note = "Therefore the structure is " + verdict + ".";
    section.steps.push_back(std::move(s1));

    std::string title;
    std::string reason;
    if (const auto offer = c.find(ctx.result.primary_method)) {
        title = offer->title();
        reason = offer->reason();
    } else {
        const std::string_view t = engine::method_catalog::title_of(ctx.result.primary_method);
        title = t.empty() ? ctx.result.primary_method : std::string(t);
    }
    schema::Step s2;
    s2.title = "Method of analysis";
    s2.explanation = "The primary analysis uses the " + title + ". " + reason;
    section.steps.push_back(std::move(s2));

    if (c.assumes_constant_EI()) {
        schema::Step s3;
        s3.title = "Stiffness assumption";
        const auto relative = ctx.truss() ? std::nullopt : solver::deflection::relative_rigidity(ctx.model);
        s3.explanation =
            relative ? "E is not assigned, so it is taken as common to every member, each member keeping its own "
                       "I. The forces do not depend on the value of E; deflections are expressed in terms of EI, with I that of member " + ctx.labels.m(relative->member) + "."
            : ctx.truss() ? "No elastic properties were assigned, so AE is taken as constant for every member. The "
                          "forces do not depend on its value; deflections are expressed in terms of AE."
                        : "No elastic properties were assigned, so EI (or AE) is taken as constant for every "
                          "member. The forces do not depend on its value; deflections are expressed in terms "
                          "of EI.";
        section.steps.push_back(std::move(s3));
    }
    return section;
}

// ---------------------------------------------------------------------------
// Problem statement and load descriptions

// An angle in degrees, 0 to 360, as the text gives it: "120°", "37.50°".
std::string angle_text(double deg) {
    double a = std::fmod(deg, 360.0);
    if (a < 0.0) a += 360.0;
    const double whole = std::round(a);
    return (std::fabs(a - whole) < 1e-6 ? core::num::integer(static_cast<std::int64_t>(whole) % 360)
                                         : plain(a, 2)) +
           "\u00B0";
}

const core::OrderedMap<std::string, std::string>& SUPPORT_WORDS() {
    static const core::OrderedMap<std::string, std::string> words{
        {"fixed", "fixed support"},       {"pin", "pin (hinge) support"},
        {"roller", "roller support"},     {"link", "link support"},
        {"cable", "cable support"},
    };
    return words;
}

schema::Problem problem(Ctx& ctx) {
    const StructuralModel& model = ctx.model;
    const labels::Labels& labels = ctx.labels;

    schema::Problem p;
    // With sections but no material E is common and unknown: each member's
    // I is given with its rigidity as the multiple of EI the working uses.
    const auto relative = ctx.truss() ? std::nullopt : solver::deflection::relative_rigidity(model);
    for (const Member& m : model.members()) {
        if (p.given.size() % 64 == 0) core::cancel::check();
        const double L = model.geometry(m).L;
        std::string line;
        line.reserve(96);
        line += "Member ";
        line += labels.m(m.id());
        line += ": length ";
        line += qt(L, "length");
        if (!ctx.truss() && m.has_EI()) {
            line += "; E = ";
            line += plain(*m.E() / 1000000.0, 1);
            line += " GPa, I = ";
            line += plain(*m.I() * 1e12 / 1e6, 2);
            line += " \u00D7 10\u2076 mm\u2074";
        } else if (relative && !m.axial_only() && m.I() && *m.I() > 0.0) {
            line += "; I = ";
            line += plain(*m.I() * 1e12 / 1e6, 2);
            line += " \u00D7 10\u2076 mm\u2074 (";
            line += numbers::rigidity_multiple(solver::deflection::rigidity(m, relative));
            line += ")";
        } else if (ctx.truss() && m.has_EA()) {
            line += "; E = ";
            line += plain(*m.E() / 1000000.0, 1);
            line += " GPa, A = ";
            line += plain(*m.A() * 1e6, 0);
            line += " mm\u00B2";
        }
        // A truss member of a frame (a strut) is pinned at both its ends,
        // as the figure draws it, whether or not its ends are released.
        const bool strut = !ctx.truss() && m.axial_only();
        if (strut || m.release_i() || m.release_j()) {
            std::vector<std::string> ends;
            if (strut || m.release_i()) ends.push_back(labels.n(m.i()));
            if (strut || m.release_j()) ends.push_back(labels.n(m.j()));
            line += "; pinned (moment release) at " + join(ends, " and ");
        }
        p.given.push_back(std::move(line));
    }
    for (const auto& s : model.supports()) {
        if (p.given.size() % 64 == 0) core::cancel::check();
        const auto& words = SUPPORT_WORDS();
        const std::string word = words.contains(s.kind()) ? words.at(s.kind()) : s.kind();
        std::string line = "Support " + labels.n(s.node()) + ": " + word;
        // A support that reacts along one direction other than the vertical
        // (a roller on an incline) says which.
        if (const std::vector<std::string> comps = s.components();
            comps.size() == 1 && comps.front() == model::structure::component::RN &&
            std::fabs(std::cos(core::radians(s.angle_deg()))) > 1e-9)
            line += ", reaction along " + angle_text(s.angle_deg()) + " from the +x axis";
        p.given.push_back(std::move(line));
    }
    // The loads in the order they are numbered (P1, P2, …): by their place
    // in the label table, the joint loads and then the member loads; one
    // without a label keeps its place after those with one.
    const auto rank = [&](const char* kind, int id) {
        const auto at = ctx.lbl.find(equations::LoadKey{kind, id});
        return at == ctx.lbl.end() ? ctx.lbl.size() : static_cast<std::size_t>(at - ctx.lbl.begin());
    };
    std::vector<const NodalLoad*> nodal_order;
    for (const NodalLoad& ld : model.nodal_loads()) nodal_order.push_back(&ld);
    std::stable_sort(nodal_order.begin(), nodal_order.end(), [&](const NodalLoad* a, const NodalLoad* b) {
        return std::min(rank("n", a->id()), rank("nm", a->id())) < std::min(rank("n", b->id()), rank("nm", b->id()));
    });
    for (const NodalLoad* ld : nodal_order) {
        if (p.given.size() % 64 == 0) core::cancel::check();
        p.given.push_back("Load " + describe_load(ctx, *ld));
    }
    const auto& member_loads = model.member_loads();
    std::vector<std::size_t> member_order(member_loads.size());
    for (std::size_t k = 0; k < member_order.size(); ++k) member_order[k] = k;
    std::stable_sort(member_order.begin(), member_order.end(), [&](std::size_t a, std::size_t b) {
        return rank("m", member_loads[a].id()) < rank("m", member_loads[b].id());
    });
    for (std::string& text : parallel::in_order(member_loads.size(), [&](std::size_t k) {
             return "Load " + describe_load(ctx, member_loads[member_order[k]]);
         })) {
        p.given.push_back(std::move(text));
    }
    p.given.push_back("Loads analysed: " + analysed_loads(model, ctx.result));
    p.given.push_back(units::system() == "SI" ? "Units: SI (kN, m)"
                                              : "Units: US customary (kip, ft)");

    if (ctx.truss()) {
        // Joint deflections are worked out only by a deflection method.
        p.required = {"Support reactions", "Axial force in every member (tension or compression)",
                      "Member-force diagram"};
        if (ctx.result.deflection) p.required.push_back("Joint deflection");
        p.required.push_back("Deformed shape");
    } else if (ctx.stype() == "frame") {
        p.required = {"Support reactions", "Member-end forces",
                      "Axial-force, shear-force and bending-moment diagrams",
                      "Joint rotations and translations", "Deformed shape"};
    } else {
        p.required = {"Support reactions", "Shear-force diagram", "Bending-moment diagram",
                      "Maximum deflection", "Deflected shape"};
    }

    p.figure = ctx.fig("structure", ctx.scene(), "The structure and its loading.");
    ctx.gates.insert_or_assign("structural_diagram", true);
    return p;
}

std::string analysed_loads(bool combination, const std::string& case_name, const std::string& formula) {
    if (combination) {
        std::string text = "load combination " + case_name;
        if (!formula.empty() && formula != "\u2014") text += " (" + formula + ")";
        return text;
    }
    if (case_name.empty() || case_name == model::structure::DEFAULT_LOAD_CASE_NAME) return "basic loads";
    // A live-load case solves the loads that are not Live together with the
    // Live loads of its pattern, none of them factored.
    static constexpr std::string_view PATTERN = "Live-load pattern";
    if (case_name.starts_with(PATTERN)) {
        return "dead load + live-load pattern" + case_name.substr(PATTERN.size()) + " (unfactored)";
    }
    return case_name;
}

std::string analysed_loads(const StructuralModel& model, const solver::result::AnalysisResult& result) {
    const auto text = [&](const char* key) {
        const core::Value* v = result.record.is_map() ? result.record.find(key) : nullptr;
        return v != nullptr && v->is_text() ? v->as_text() : std::string();
    };
    if (text("load_case_type") == "Load combination") {
        const std::string name = text("load_combination_name");
        return analysed_loads(true, name.empty() ? model.load_case_name() : name, text("load_combination_formula"));
    }
    return analysed_loads(false, model.load_case_name());
}

std::string describe_load(const Ctx& ctx, const NodalLoad& ld) {
    std::vector<std::string> parts;
    const std::string joint = ctx.labels.n(ld.node());
    const double mag = std::sqrt(ld.fx() * ld.fx() + ld.fy() * ld.fy());
    if (mag > 1e-12) {
        std::string part = scenes::plain_sym(find_label(ctx.lbl, "n", ld.id()).value_or("P"));
        if (!ld.case_().empty()) part += " (" + ld.case_() + ")";
        part += " = " + qt(mag, "force") + " " + numbers::direction_word(ld.fx(), ld.fy()) +
                " at joint " + joint;
        parts.push_back(std::move(part));
    }
    if (std::fabs(ld.mz()) > 1e-12) {
        std::string part = scenes::plain_sym(find_label(ctx.lbl, "nm", ld.id()).value_or("M"));
        part += " = " + qt(std::fabs(ld.mz()), "moment") + " " +
                (ld.mz() > 0 ? "counter-clockwise" : "clockwise") + " at joint " + joint;
        parts.push_back(std::move(part));
    }
    return join(parts, "; ");
}

std::string describe_load(const Ctx& ctx, const MemberLoad& ld) {
    const Member& member = ctx.model.member(ld.member());
    const std::string sym = scenes::plain_sym(find_label(ctx.lbl, "m", ld.id()).value_or(""));
    const std::string ref = ctx.labels.n(member.i());
    const std::string name = ctx.labels.m(member.id());
    const std::string dir = numbers::direction_word(ld.dx(), ld.dy());

    if (ld.kind() == "point") {
        return sym + " = " + qt(ld.p(), "force") + " " + dir + " on member " + name + ", " +
               qt(ld.a(), "length") + " from " + ref;
    }
    if (ld.kind() == "moment") {
        return sym + " = " + qt(std::fabs(ld.p()), "moment") + " " +
               (ld.p() > 0 ? "counter-clockwise" : "clockwise") + " on member " + name + ", " +
               qt(ld.a(), "length") + " from " + ref;
    }
    const double b = ld.b().value_or(ld.a());
    const std::string span = "from " + qt(ld.a(), "length") + " to " + qt(b, "length") +
                             " measured from " + ref;
    if (ld.kind() == "parabolic") {
        return sym + ": parabolic load, peak " + qt(ld.w1(), "intensity") + " " + dir + ", on " +
               name + " " + span;
    }
    if (std::fabs(ld.w1() - ld.w2()) < 1e-12) {
        return sym + " = " + qt(ld.w1(), "intensity") + " " + dir + " (uniform) on " + name + " " +
               span;
    }
    return sym + ": linearly varying load " + plain(units::to_display(ld.w1(), "intensity"), 2) +
           " to " + qt(ld.w2(), "intensity") + " " + dir + " on " + name + " " + span;
}

}  // namespace solution::builder
