// The free-body diagram section of the worked solution.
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

// ---------------------------------------------------------------------------
// Free-body diagram

namespace {

// A load's intensity at the start or the end of its loaded length: its
// symbol with the mark beside its number, w_{5} → w_{5,\mathrm{start}}, or
// under a symbol without a number, w → w_{\mathrm{start}}.
std::string end_intensity(const std::string& symbol, std::string_view mark) {
    const std::string m = "\\mathrm{" + std::string(mark) + "}";
    const std::size_t open = symbol.rfind("_{");
    if (open != std::string::npos && !symbol.empty() && symbol.back() == '}' &&
        symbol.find('}', open) + 1 == symbol.size())
        return symbol.substr(0, symbol.size() - 1) + "," + m + "}";
    return symbol + "_{" + m + "}";
}

}  // namespace

std::string resultants_drawn(const schema::Figure& figure) {
    const core::Value* loads = figure.scene.find(scene_keys::LOADS);
    if (loads == nullptr || !loads->is_list()) return "";
    std::vector<std::string> drawn;
    for (const core::Value& ld : loads->as_list()) {
        const core::Value* dashed = ld.is_map() ? ld.find(scene_keys::DASHED) : nullptr;
        const core::Value* label = ld.is_map() ? ld.find(scene_keys::LABEL) : nullptr;
        if (dashed != nullptr && dashed->is_bool() && dashed->as_bool() && label != nullptr && label->is_text())
            drawn.push_back(label->as_text());
    }
    if (drawn.empty()) return "";
    std::string out = drawn.size() == 1 ? " The resultant drawn: " : " The resultants drawn: ";
    for (std::size_t k = 0; k < drawn.size(); ++k)
        out += (k == 0 ? "" : (k + 1 == drawn.size() ? " and " : ", ")) + drawn[k];
    return out + ".";
}

schema::Section fbd_section(Ctx& ctx, int number) {
    const StructuralModel& model = ctx.model;
    bool has_dist = false;
    for (const MemberLoad& ld : model.member_loads()) {
        if (is_distributed(ld)) has_dist = true;
    }

    schema::Section section{"fbd", step_heading(number, "Free-Body Diagram"), {}};

    schema::Step s1;
    s1.title = "Free-body diagram";
    s1.explanation =
        "The supports are replaced by their reaction components, drawn in their assumed "
        "positive directions.";
    if (has_dist) {
        s1.explanation +=
            " Each distributed load is replaced temporarily by its statically equivalent "
            "resultant acting through the centroid of the loaded length.";
    }
    // An inclined load enters the equations by its two components (a
    // distributed one by those of its resultant): said here, before every
    // method's equations use them.
    {
        std::vector<std::pair<std::string, std::string>> inclined;  // label, sentence part
        const auto resolve = [&inclined](const std::string& label, double fx, double fy) {
            const double mag = std::hypot(fx, fy);
            if (!(mag > 1e-12) || std::fabs(fx) <= 1e-9 * mag || std::fabs(fy) <= 1e-9 * mag) return;
            const std::string name = scenes::plain_sym(label);
            inclined.emplace_back(name, name + " = " + qt(mag, "force") + " gives " + qt(std::fabs(fx), "force") +
                                            " " + numbers::direction_word(fx, 0.0) + " and " +
                                            qt(std::fabs(fy), "force") + " " + numbers::direction_word(0.0, fy));
        };
        for (const NodalLoad& ld : model.nodal_loads())
            resolve(find_label(ctx.lbl, "n", ld.id()).value_or("P"), ld.fx(), ld.fy());
        for (const MemberLoad& ld : model.member_loads()) {
            const std::optional<std::string> label = find_label(ctx.lbl, "m", ld.id());
            if (ld.kind() == "point") {
                resolve(label.value_or("P"), ld.p() * ld.dx(), ld.p() * ld.dy());
            } else if (ld.kind() != "moment" && !equations::couple_of(model, ld)) {
                const double W = solver::loads::resultant(ld).first;
                resolve(label ? replace_all(*label, "w_", "W_") : std::string("W"), W * ld.dx(), W * ld.dy());
            }
        }
        std::stable_sort(inclined.begin(), inclined.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        if (!inclined.empty()) {
            s1.explanation += inclined.size() == 1 ? " The inclined load enters the equations by its components: "
                                                   : " The inclined loads enter the equations by their components: ";
            for (std::size_t k = 0; k < inclined.size(); ++k) s1.explanation += (k == 0 ? "" : "; ") + inclined[k].second;
            s1.explanation += ".";
        }
    }
    scenes::SceneOptions opts;
    opts.reactions = std::string("assumed");
    opts.resultants = has_dist;
    opts.extra.insert_or_assign(scene_keys::FREE_BODY, core::Value(true));
    s1.figure = ctx.fig("fbd", ctx.scene(opts),
                        "Free-body diagram with the assumed reaction directions.");
    // The resultants the free body draws, named with their values beside it.
    s1.explanation += resultants_drawn(*s1.figure);

    const std::string force_unit = numbers::unit("force");
    const std::string length_unit = numbers::unit("length");
    const std::string moment_unit = numbers::unit("moment");
    // The lines of each distributed load, made apart (on several threads for
    // many loads) and put together in load order; a couple's load says so.
    struct Resultant {
        std::vector<schema::Equation> lines;
        bool couple = false;
    };
    std::vector<const MemberLoad*> distributed;
    for (const MemberLoad& ld : model.member_loads()) {
        if (is_distributed(ld)) distributed.push_back(&ld);
    }
    std::vector<Resultant> made = parallel::in_order(distributed.size(), [&](std::size_t k) {
        const MemberLoad& ld = *distributed[k];
        Resultant out;
        std::vector<schema::Equation>& lines = out.lines;
        const auto [W, xbar] = solver::loads::resultant(ld);
        (void)finite(W);
        (void)finite(xbar);
        const std::optional<double> couple = equations::couple_of(model, ld);
        if (couple) (void)finite(*couple);
        const std::optional<std::string> label = find_label(ctx.lbl, "m", ld.id());
        const std::string symbol = label ? replace_all(*label, "w_", "W_") : std::string("w");
        // The lines read in the display system: w and L are converted with
        // W, so that each product still holds.
        const double L = disp(ld.b().value_or(ld.a()) - ld.a(), "length");
        const double w1 = disp(ld.w1(), "intensity");
        const double w2 = disp(ld.w2(), "intensity");
        const double Wd = disp(W, "force");

        // The factors are multiplied, so they carry the figures of
        // coefficients, as many as the product takes to read as printed.
        const bool uniform = ld.kind() == "linear" && std::fabs(ld.w1() - ld.w2()) < 1e-12;
        const auto product = [&](int d) {
            const auto read = [d](double v) { return numbers::read_back(numbers::coef(v, 2, d)).value; };
            if (uniform) return read(w1) * read(L);
            if (ld.kind() == "linear") return (read(w1) + read(w2)) * read(L) / 2.0;
            return 2.0 / 3.0 * read(w1) * read(L);
        };
        const std::string W_text = num(Wd);
        const int figures = numbers::substitution_digits(
            {{1.0}}, {0.0}, [&](int d) { return std::vector<double>{product(d)}; },
            {numbers::read_back(W_text).value}, {numbers::read_back(W_text).half_unit}, numbers::COEF_DIGITS);
        const auto factor = [figures](double v) { return numbers::coef(v, 2, figures); };
        std::string first;
        if (uniform) {
            first = symbol + " = wL = (" + factor(w1) + ")(" + factor(L) + ") = " + W_text + "\\ " + force_unit;
        } else if (ld.kind() == "linear") {
            // The end intensities are named by the load's own symbol, so
            // that neither reads as the name of another load.
            const std::string own = label.value_or("w");
            first = symbol + " = \\frac{(" + end_intensity(own, "start") + " + " + end_intensity(own, "end") +
                    ")L}{2} = \\frac{(" + factor(w1) + " + " + factor(w2) + ")(" +
                    factor(L) + ")}{2} = " + W_text + "\\ " + force_unit;
        } else {
            first = symbol + " = \\frac{2}{3} w L = \\frac{2}{3}(" + factor(w1) + ")(" + factor(L) + ") = " +
                    W_text + "\\ " + force_unit;
        }
        lines.push_back(result_line(std::move(first)));
        if (couple) {
            // No resultant force: the load is the couple its diagram makes.
            out.couple = true;
            lines.push_back(result_line("C_{" + symbol + "} = " +
                                        num(std::fabs(disp(*couple, "moment"))) + "\\ " +
                                        moment_unit + "\\ \\mathrm{(" +
                                        (*couple >= 0 ? "counter-clockwise" : "clockwise") +
                                        ")}"));
            return out;
        }
        const std::string end_i = ctx.labels.n(model.member(ld.member()).i());
        lines.push_back(result_line("\\bar{x} = " + num(disp(xbar, "length")) + "\\ " + length_unit +
                                    "\\ \\mathrm{from}\\ " + end_i));
        return out;
    });
    std::vector<schema::Equation> lines;
    bool has_couple = false;
    for (Resultant& r : made) {
        has_couple = has_couple || r.couple;
        for (schema::Equation& e : r.lines) lines.push_back(std::move(e));
    }
    if (!lines.empty()) {
        schema::Step s2;
        s2.title = "Equivalent resultants of distributed loads";
        s2.explanation =
            "The resultant equals the area of the load diagram and acts through its centroid.";
        if (has_couple) s2.explanation += " " + std::string(COUPLE_EXPLANATION);
        s2.equations = std::move(lines);
        section.steps.push_back(std::move(s2));
    }
    // The free body draws each resultant with its value, so the resultants
    // are worked out first and the diagram follows them.
    section.steps.push_back(std::move(s1));
    ctx.gates.insert_or_assign("fbd", true);
    return section;
}

}  // namespace solution::builder
