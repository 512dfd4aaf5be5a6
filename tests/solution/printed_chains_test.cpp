// Values the worked solution prints and then uses again, read back as
// printed over the seeded structures: each later line's printed result must
// follow from the printed values it takes, to half a unit of its last digit,
// in SI and in US units.  A deflection's length gives its value in the
// deflection unit beside it; a moment-area deviation gives the slope and the
// deflection; a storey's displacements give its drift; a portal column's
// shear gives its moments; a truss's area in in² gives its stresses.  And a
// number is written with the figures its use needs, not with stray ones.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "solution/numbers.hpp"
#include "solution/printed_reading.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/deflection/record.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "units.hpp"

namespace {

using namespace printed;
using namespace seeded;

std::optional<Solved> solved_by(const ms::StructuralModel& m, const std::string& method, const std::string& deflection) {
    const auto cls = engine::classify(m);
    if (!cls) return std::nullopt;
    auto result = solver::methods::run(m, *cls, method, deflection);
    if (!result.ok) return std::nullopt;
    return Solved{m, result, solution::builder::build(m, *cls, result, "instructor")};
}

// Every markup line of the page: the step equations, the answers and the
// final answers.
std::vector<std::string> markup_of(const SolutionDocument& doc) {
    std::vector<std::string> out(doc.final_answers.begin(), doc.final_answers.end());
    for (const auto& section : doc.sections) {
        for (const auto& st : section.steps) {
            for (const Equation& e : st.equations) out.push_back(e.latex);
            if (st.answer) out.push_back(*st.answer);
        }
    }
    return out;
}

std::string escaped(const std::string& s) { return std::regex_replace(s, std::regex(R"([\\{}^.()|*+?$\[\]])"), R"(\$&)"); }

// A deflection written in the length unit and then in the deflection unit,
// "−0.1246\ \mathrm{ft} = −1.495\ \mathrm{in}": the first converted gives the
// second as printed.
void check_length_beside_small(const Solved& s, const std::string& what) {
    const std::string number = R"((-?[0-9]+(?:\.[0-9]+)?(?: \\times 10\^\{-?[0-9]+\})?))";
    const std::regex pair(number + escaped("\\ " + solution::numbers::unit("length") + " = ") + number +
                          escaped("\\ " + solution::numbers::unit("deflection")));
    const double per_length = units::quantity("deflection").factor / units::quantity("length").factor;
    for (const std::string& line : markup_of(s.doc)) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), pair); it != std::sregex_iterator(); ++it) {
            const Printed length = number_of((*it)[1].str());
            const Printed small = number_of((*it)[2].str());
            EXPECT_LE(std::abs(length.value * per_length - small.value), small.half_unit * TIE)
                << what << ": " << line << " — the printed length gives " << length.value * per_length;
        }
    }
}

// The deviation t printed as "n/EI" or "n\ \mathrm{m}", in the display
// length unit (EI·t when EI is a symbol).
double deviation_length(const Solved& s, const std::string& text, bool symbolic) {
    const Printed n = number_of(text);
    if (text.find("/EI") == std::string::npos || symbolic) return n.value;
    const auto& m = s.model.members().front();
    return n.value / units::to_display(*m.E() * *m.I(), "rigidity");
}

// Moment-area: the printed t_{C/B} gives the printed slope θ_B = −t_{C/B}/L,
// L the span; the deviation t_{x/B} is the number the deflection's sum takes.
void check_moment_area_chain(const Solved& s, const std::string& what) {
    const auto& d = *s.result.deflection;
    const auto& ma = std::get<solver::deflection::MomentArea>(d.payload);
    const bool symbolic = !s.model.members().front().E().has_value();
    std::optional<std::string> t_far, theta_line, t_x, v_line;
    for (const auto& section : s.doc.sections) {
        if (section.key != "deflection") continue;
        for (const auto& st : section.steps) {
            for (const Equation& e : st.equations) {
                const std::string& t = e.latex;
                if (starts_with(t, "t_{x/")) t_x = sides(t).second;
                else if (starts_with(t, "\\int_{x_{") && e.role == "substituted") t_x = sides(t).second;
                else if (starts_with(t, "t_{")) t_far = sides(t).second;
                else if (starts_with(t, "\\theta_{") && t.find("\\frac{t_{") != std::string::npos) theta_line = t;
                else if (e.role == "substituted" && (t.find("v_{max} = ") != std::string::npos ||
                                                     t.find("M}_{max} = ") != std::string::npos))
                    v_line = sides(t).second;
            }
        }
    }
    if (ma.span && d.method == "moment_area") {
        ASSERT_TRUE(t_far && theta_line) << what;
        const double L = units::to_display(ma.span->second - ma.span->first, "length");
        const double from_t = -deviation_length(s, *t_far, symbolic) / L;
        const std::string printed = sides(*theta_line).second;
        const Printed theta = starts_with(printed, "\\frac{") ? number_of(printed.substr(6)) : number_of(printed);
        EXPECT_LE(std::abs(from_t - theta.value), theta.half_unit * TIE)
            << what << ": t = " << *t_far << " over L = " << L << " gives " << from_t << ", the page prints "
            << *theta_line;
    }
    ASSERT_TRUE(t_x && v_line) << what;
    // The deflection's sum takes the deviation as its own line prints it.
    const std::string number = t_x->substr(0, t_x->find_first_of("/\\"));
    const std::string magnitude = starts_with(number, "-") ? number.substr(1) : number;
    EXPECT_NE(v_line->find(magnitude), std::string::npos)
        << what << ": the deviation reads " << *t_x << ", the deflection's sum takes " << *v_line;
}

// The storey drifts: each floor's printed displacement less the printed one
// of the floor below (the fixed or pinned base's, zero, for the first) gives
// the printed drift.
void check_drift(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("displacements");
    if (section == nullptr) return;
    for (const auto& st : section->steps) {
        if (st.title != "Story drift" || !st.table) continue;
        // Floor by floor (the drift less the floor below's printed
        // displacement), or column by column (its top's less its foot's).
        const bool by_column = st.table->get("columns").size() == 5;
        double below = 0.0;
        for (const core::Value& row : st.table->get("rows").as_list()) {
            const core::Value::List& r = row.as_list();
            const std::size_t at = by_column ? 2 : 1;
            const std::string ux = r[at].as_text(), drift = r.back().as_text();
            if (by_column) {
                const std::string foot = r[3].as_text();
                below = number_of(foot.substr(0, foot.find('/'))).value;
            }
            const Printed u = number_of(ux.substr(0, ux.find('/')));
            const Printed dr = number_of(drift.substr(0, drift.find('/')));
            EXPECT_LE(std::abs(u.value - below - dr.value), dr.half_unit * TIE)
                << what << ": " << ux << " less " << below << " is " << u.value - below << ", the drift prints "
                << drift;
            below = u.value;
        }
    }
}

// Portal method: a column's printed shear times the printed h/2 (h at a
// pinned base) gives its printed top moment.
void check_portal(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("approximate");
    if (section == nullptr) return;
    for (const auto& st : section->steps) {
        if (!st.table || st.table->get("columns").as_list().size() != 4) continue;
        const std::string head = "column height h = ";
        const std::size_t at = st.explanation.find(head);
        ASSERT_NE(at, std::string::npos) << what << ": " << st.explanation;
        const double h = number_of(st.explanation.substr(at + head.size())).value;
        const bool at_base = st.equations.front().latex.find("M_{base} = 0") != std::string::npos;
        for (const core::Value& row : st.table->get("rows").as_list()) {
            const core::Value::List& r = row.as_list();
            const Printed V = number_of(r[1].as_text());
            const Printed M = number_of(r[2].as_text());
            const double got = std::abs(V.value) * (at_base ? h : h / 2.0);
            EXPECT_LE(std::abs(got - std::abs(M.value)), M.half_unit * TIE)
                << what << ", column " << r[0].as_text() << ": " << r[1].as_text() << " × " << (at_base ? h : h / 2.0)
                << " = " << got << ", the table prints " << r[2].as_text();
        }
    }
}

// A truss on a US page: each member's printed force over its area as the
// caption prints it in in² gives its printed stress.
void check_stresses(const Solved& s, const std::string& what) {
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            if (st.title != "Member forces" || !st.table) continue;
            const std::string caption = st.table->get("caption").as_text();
            const std::string head = " mm\u00b2 = ";
            const std::size_t at = caption.find(head);
            if (at == std::string::npos) continue;
            const double A = number_of(caption.substr(at + head.size())).value;  // one area in the generated trusses
            for (const core::Value& row : st.table->get("rows").as_list()) {
                const core::Value::List& r = row.as_list();
                const Printed N = number_of(r[1].as_text());
                const Printed stress = number_of(r[3].as_text());
                EXPECT_LE(std::abs(N.value / A - std::abs(stress.value)), stress.half_unit * TIE)
                    << what << ", member " << r[0].as_text() << ": " << r[1].as_text() << " / " << A << " = "
                    << N.value / A << ", the table prints " << r[3].as_text() << " (" << caption << ")";
            }
        }
    }
}

// The significant figures of a printed number "−0.0870857" → 6.
int figures_of(const std::string& text) {
    int out = 0;
    bool leading = true;
    for (const char c : text.substr(0, text.find(" \\times"))) {
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++out;
    }
    return out;
}

// No stray digits: a point of contraflexure is written with at most six
// decimals, and a sway equation's chord rotations and work with no more
// figures than the member-end rows they multiply carry.
void check_figures(const Solved& s, const std::string& what) {
    if (const auto* bmd = s.doc.section("bmd")) {
        for (const auto& st : bmd->steps) {
            if (!st.note) continue;
            const std::regex position(R"(x = -?[0-9]+\.([0-9]+))");
            for (auto it = std::sregex_iterator(st.note->begin(), st.note->end(), position); it != std::sregex_iterator();
                 ++it) {
                EXPECT_LE((*it)[1].length(), 6) << what << ": " << *st.note;
            }
        }
    }
    const auto* sd = s.doc.section("slope_deflection");
    if (sd == nullptr) return;
    int row_figures = 0;
    const std::regex coefficient(R"([0-9]+\.[0-9]+)");
    for (const auto& st : sd->steps) {
        for (const Equation& e : st.equations) {
            if (e.role != "substituted") continue;
            const std::string body = sides(e.latex).second;
            for (auto it = std::sregex_iterator(body.begin(), body.end(), coefficient); it != std::sregex_iterator(); ++it) {
                row_figures = std::max(row_figures, figures_of(it->str()));
            }
        }
    }
    for (const auto& st : sd->steps) {
        for (const Equation& e : st.equations) {
            if (!starts_with(e.latex, "\\mathrm{Sway\\ ")) continue;
            const std::regex factor(R"(\)\((-?[0-9]+\.[0-9]+)\))");
            for (auto it = std::sregex_iterator(e.latex.begin(), e.latex.end(), factor); it != std::sregex_iterator();
                 ++it) {
                EXPECT_LE(figures_of((*it)[1].str()), std::max(row_figures, 4))
                    << what << ": " << e.latex << " beside rows of " << row_figures << " figures";
            }
        }
    }
}

struct Family {
    const char* name;
    Generated (*make)(Rng&, const Scale&);
    std::vector<std::string> methods;
    std::vector<std::string> deflections;
    int count;
};

struct Pass {
    const char* name;
    bool drawn_us;
    const char* system;
};
constexpr Pass PASSES[] = {{"SI", false, "SI"}, {"US", true, "US"}, {"SI shown in US", false, "US"}};

void sweep(const Family& f, unsigned seed) {
    for (const Pass& pass : PASSES) {
        const test_support::UnitsGuard guard(pass.system);
        Rng rng(seed);
        for (int k = 0; k < f.count; ++k) {
            const Generated g = f.make(rng, Scale{pass.drawn_us});
            int solved = 0;
            for (std::size_t m = 0; m < f.methods.size(); ++m) {
                for (const std::string& deflection : f.deflections) {
                    const std::string& method = f.methods[m];
                    const std::string what = g.name + " #" + core::num::integer(k) + " (seed " +
                                             core::num::integer(seed) + ", " + pass.name + ") by " + method + " + " +
                                             deflection;
                    SCOPED_TRACE(what);
                    const auto s = solved_by(g.model, method, deflection);
                    if (!s) continue;
                    ++solved;
                    try {
                        check_length_beside_small(*s, what);
                        const std::string code = s->result.deflection ? s->result.deflection->method : "";
                        if ((code == "moment_area" || code == "conjugate_beam") && s->result.deflection->ok) {
                            check_moment_area_chain(*s, what);
                        }
                        check_drift(*s, what);
                        check_portal(*s, what);
                        check_stresses(*s, what);
                        check_figures(*s, what);
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << what << ": the page could not be read back: " << e.what();
                    }
                }
            }
            EXPECT_GT(solved, 0) << g.name << " #" << k << ": no method took it";
        }
    }
}

const std::vector<std::string> BEAM_DEFLECTION_METHODS{"double_integration", "moment_area", "conjugate_beam",
                                                       "unit_load", "castigliano_deflection"};

TEST(PrintedChains, BeamDeflectionsFollowFromTheirPrintedValues) {
    sweep({"beam", beam, {"classical_equilibrium", "three_moment"}, BEAM_DEFLECTION_METHODS, 16}, 91);
}

TEST(PrintedChains, SteppedBeamsCarryTheirDeviationsFigures) {
    sweep({"stepped beam", stepped_beam, {"classical_equilibrium", "direct_stiffness"},
           {"moment_area", "conjugate_beam", "unit_load"}, 14},
          92);
}

TEST(PrintedChains, FramesCarryTheFiguresOfTheirDisplacementsAndShears) {
    sweep({"frame", portal, {"direct_stiffness", "slope_deflection", "portal_method", "cantilever_method"},
           {"unit_load", "from_displacement_method"}, 10},
          93);
    sweep({"gable", gable, {"direct_stiffness", "slope_deflection"}, {"unit_load"}, 6}, 94);
}

// Storey frames of one to three storeys and two or three bays, h and the
// bay in round numbers of the system, sideways loads at every floor.
Generated storeys(Rng& rng, const Scale& s) {
    const int n = pick(rng, 1, 3);
    const int bays = pick(rng, 2, 3);
    const double h = s.length(s.us ? one_of(rng, std::vector<int>{10, 12, 14}) : one_of(rng, std::vector<int>{3, 4}));
    const double b = s.length(s.us ? one_of(rng, std::vector<int>{16, 20, 24}) : one_of(rng, std::vector<int>{5, 6, 7}));
    const double lateral = s.force(s.us ? one_of(rng, std::vector<double>{3, 5, 7}) : one_of(rng, std::vector<double>{10, 15, 23}));
    return {core::num::integer(n) + "-storey frame of " + core::num::integer(bays) + " bays",
            test_support::storey_frame(n, bays, h, b, lateral, s.intensity(s.us ? 1.0 : 10.0))};
}

TEST(PrintedChains, StoreyDriftsAndPortalMomentsFollowFromTheirPrintedValues) {
    sweep({"storeys", storeys, {"direct_stiffness", "slope_deflection", "portal_method", "cantilever_method"},
           {"from_displacement_method"}, 10},
          95);
}

TEST(PrintedChains, TrussStressesFollowFromThePrintedArea) {
    sweep({"truss", truss, {"method_of_joints", "force_method"}, {"unit_load"}, 8}, 96);
}

// By hand: 1.495 in is 0.1245833 ft, which 0.12 ft (1.44 in) does not give
// but 0.1246 ft (1.4952 in) does; 3.000 in follows from 0.25 ft as it is;
// 1.80652 in (0.1505433 ft) prints 1.807, which 0.1505 ft (1.806) and
// 0.15054 ft (1.80648) miss and 0.150543 ft (1.806516) gives; a metre in
// the exponent form keeps its three mantissa decimals.
TEST(PrintedChains, ACarriedValueTakesTheFiguresItsUseNeeds) {
    using solution::numbers::carried;
    using solution::numbers::read_back;
    const auto inches = [](double ft) { return ft * 12.0; };
    EXPECT_EQ(carried(-1.495 / 12.0, 2, inches, read_back("-1.495")), "-0.1246");
    EXPECT_EQ(carried(0.25, 2, inches, read_back("3.000")), "0.25");
    EXPECT_EQ(carried(1.80652 / 12.0, 2, inches, read_back("1.807")), "0.150543");
    EXPECT_EQ(carried(-1.495e-3, 2, [](double m) { return m * 1000.0; }, read_back("-1.495")),
              "-1.495 \\times 10^{-3}");
    EXPECT_EQ(solution::numbers::carried_text(2.5291, 2, [](double v) { return v * 19.685 / 2.0; },
                                              read_back("24.89")),
              "2.529");
}

// By hand: 2000 mm² is 2000 / 645.16 = 3.100006 in².  26 kip over it is
// 8.38708 ksi (8.39), and over 3.100 it is 8.38710, 8.39 as well: four
// figures do.  2580.64 mm² is 4 in² exactly (written 2581 mm²).  A stress
// of 8.384995 ksi (8.38) reads 8.385010 over 3.100, which prints 8.39, but
// 8.384985 over 3.10001: that area takes five decimals.  And a force on a
// tie, 9.375 kip (9.38) over 3.100 in², gives 3.0242 ksi (3.02), which
// 9.38 over it would not (3.0258): the force is written 9.375.
TEST(PrintedChains, AnAreaAndItsForcesCarryTheFiguresTheirStressesNeed) {
    const test_support::UnitsGuard guard("US");
    using solution::numbers::area_conversion;
    const double in2 = 0.0254 * 0.0254;
    EXPECT_EQ(area_conversion({0.002}, {{26.0 * units::KN_PER_KIP}}), "A = 2000 mm\u00b2 = 3.100 in\u00b2.");
    EXPECT_EQ(area_conversion({4 * in2}, {{15.0 * units::KN_PER_KIP}}), "A = 2581 mm\u00b2 = 4.000 in\u00b2.");
    EXPECT_EQ(area_conversion({0.002}, {{8.384995 * (0.002 / in2) * units::KN_PER_KIP}}),
              "A = 2000 mm\u00b2 = 3.10001 in\u00b2.");
    const double tie = 9.375 * units::KN_PER_KIP;
    EXPECT_EQ(solution::numbers::area_text(0.002, {tie}), "3.100");
    EXPECT_EQ(solution::numbers::stress_force_text(tie, 0.002, "3.100"), "9.375");
    EXPECT_EQ(solution::numbers::stress_force_text(26.0 * units::KN_PER_KIP, 0.002, "3.100"), "26.00");
}

}  // namespace
