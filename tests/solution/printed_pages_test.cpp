// Whole worked solutions of structures no hand-made test holds, read back as
// printed: seeded generators make beams, frames and trusses with their
// dimensions and loads in round numbers of the display system (metres and
// kN, or feet and kip), every method that takes them solves them in both
// unit systems, and each page is read as its reader reads it.  Every printed
// system solved with its printed numbers, every product and sum, every
// polynomial evaluated at its region's ends must give the printed answer to
// half a unit of its last printed digit; and a US page names no metric unit
// except the member properties of the given data.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/numtext.hpp"
#include "solution/labels.hpp"
#include "solution/printed_beams.hpp"
#include "solution/printed_deflections.hpp"
#include "solution/printed_methods.hpp"
#include "solution/printed_page_checks.hpp"
#include "solution/printed_reading.hpp"
#include "solution/printed_trusses.hpp"
#include "solution/seeded_structures.hpp"
#include "support/si_units.hpp"
#include "support/structures.hpp"
#include "support/solution_ctx.hpp"
#include "units.hpp"

namespace {

using namespace printed;
using namespace seeded;

// ---------------------------------------------------------------------------
// Reading a whole page

// The structure solved by `method` with `deflection`, or nothing when the
// method does not take it.
std::optional<Solved> try_solve(const ms::StructuralModel& m, const std::string& method,
                                const std::string& deflection) {
    const auto cls = engine::classify(m);
    if (!cls) return std::nullopt;
    auto result = solver::methods::run(m, *cls, method, deflection);
    if (!result.ok) return std::nullopt;
    Solved s{m, result, solution::builder::build(m, *cls, result, "instructor")};
    return s;
}

bool has_section(const SolutionDocument& doc, const std::string& key) { return doc.section(key) != nullptr; }

bool has_table(const SolutionDocument& doc, const std::string& key, const std::string& title) {
    const auto* section = doc.section(key);
    if (section == nullptr) return false;
    for (const auto& st : section->steps) {
        if (st.title == title && st.table) return true;
    }
    return false;
}

// Equilibrium matrix: the joint equations "Joint A (x): 0.707107F_{AB} +
// F_{AC} - 20.00 = 0", two a joint, are solved together as printed (there
// are three more of them than bar forces, the reactions being known, so the
// reader's system is consistent and its solution that of any full set), and
// each equation that holds one bar force alone is solved by itself: both
// give every printed force.
inline void check_eqmatrix(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("equilibrium_matrix");
    if (section == nullptr) return;
    std::vector<Linear> rows;
    std::map<std::string, Printed> printed;
    for (const auto& st : section->steps) {
        for (const Equation& e : st.equations) {
            if (starts_with(e.latex, "\\mathrm{Joint\\ ")) {
                const std::size_t colon = e.latex.find("):\\ ");
                ASSERT_NE(colon, std::string::npos) << what << ": " << e.latex;
                rows.push_back(linear(sides(e.latex.substr(colon + 4)).first));
            } else if (e.role == "result" && starts_with(e.latex, "F_{")) {
                const auto [symbol, p] = printed_value(e.latex);
                printed[symbol] = p;
            }
        }
    }
    ASSERT_FALSE(printed.empty()) << what;
    const std::vector<std::string> keys = keys_of(printed);
    const auto n = static_cast<core::linalg::Index>(keys.size());
    core::linalg::Matrix A = core::linalg::Matrix::Zero(static_cast<core::linalg::Index>(rows.size()), n);
    core::linalg::Vector b = core::linalg::Vector::Zero(static_cast<core::linalg::Index>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row = static_cast<core::linalg::Index>(r);
        b(row) = -rows[r].constant;
        for (const auto& [symbol, c] : rows[r].coef) {
            const auto it = std::find(keys.begin(), keys.end(), symbol);
            ASSERT_NE(it, keys.end()) << what << ": " << symbol << " has no printed value";
            A(row, it - keys.begin()) += c;
        }
        if (rows[r].coef.size() == 1) {
            const auto& [symbol, c] = *rows[r].coef.begin();
            expect_substituted(-rows[r].constant / c, printed.at(symbol), what + ", the equation of " + symbol + " alone");
        }
    }
    const core::linalg::LstsqResult x = core::linalg::lstsq(A, b);
    ASSERT_EQ(x.rank, n) << what;
    std::map<std::string, double> solved;
    for (core::linalg::Index k = 0; k < n; ++k) solved[keys[static_cast<std::size_t>(k)]] = x.x(k);
    expect_printed(solved, printed, what + ", the joint equations solved together");
}

// The reactions that no single equation gives: each equation of the step
// is named by what it is taken about ("Moments about hinge C (portion
// AC):"), and the equations, read with their printed numbers and solved
// together, give every printed reaction.
inline void check_simultaneous(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("reactions");
    if (section == nullptr) return;
    for (const auto& st : section->steps) {
        if (st.title != "Solve the remaining equations together") continue;
        std::map<std::string, Printed> printed;
        std::vector<std::string> lines;
        for (const Equation& e : st.equations) {
            if (e.role == "substituted") lines.push_back(e.latex);
            if (e.role == "result") {
                const auto [symbol, p] = printed_value(e.latex);
                printed[symbol] = p;
            }
        }
        ASSERT_EQ(lines.size(), printed.size()) << what;
        std::vector<Linear> rows;
        for (const std::string& line : lines) {
            const bool labelled = starts_with(line, "\\mathrm{");
            EXPECT_TRUE(labelled) << what << ": no label says what " << line << " is taken about";
            if (labelled) {
                const std::string label = line.substr(0, line.find(":}\\ "));
                EXPECT_TRUE(label.find("Moments\\ about\\ ") != std::string::npos ||
                            label.find("forces") != std::string::npos)
                    << what << ": " << label;
            }
            Linear l;
            for (auto [sign, piece] : signed_pieces(sides(labelled ? after_label(line) : line).first)) {
                if (starts_with(piece, "-")) {
                    sign = -sign;
                    piece = piece.substr(1);
                }
                bool found = false;
                for (const auto& [symbol, p] : printed) {
                    const std::size_t at = piece.find(symbol);
                    if (at == std::string::npos) continue;
                    l.coef[symbol] += sign * product(piece.substr(0, at) + piece.substr(at + symbol.size()));
                    found = true;
                    break;
                }
                if (!found) l.constant += sign * product(piece);
            }
            rows.push_back(l);
        }
        expect_printed(solve_printed(rows, keys_of(printed)), printed, what + ", " + st.title);
    }
}

// The member stiffnesses as a reader forms them from the fixed-end moment
// table's L and EI: moment distribution prints K = 4EI/L or 3EI/L for each
// member end, Kani the rotation factors u = −½ K/ΣK with K = EI/L; both must
// follow from the table's numbers (in US units its lengths are feet that
// are not round).
inline void check_stiffness_factors(const Solved& s, const std::string& what, const std::string& method) {
    const auto* section = s.doc.section(method);
    if (section == nullptr) return;
    std::map<std::string, std::pair<double, double>> L_EI;  // member name -> (L, EI), EI 1 when symbolic
    const core::Value& fem = table_of(s.doc, method, "Fixed-end moments");
    for (const core::Value& row : fem.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        const std::string ei = r.at(2).as_text();
        L_EI[r.at(0).as_text()] = {number_of(r.at(1).as_text()).value, ei == "EI" ? 1.0 : number_of(ei).value};
    }
    // The member of an end "MAB" (near A, far B) and its near joint.
    const auto member_of = [&](const std::string& end) -> std::optional<std::pair<std::string, std::string>> {
        const std::string ends = end.substr(1);
        for (const auto& [name, v] : L_EI) {
            for (std::size_t cut = 1; cut < name.size(); ++cut) {
                const std::string a = name.substr(0, cut);
                const std::string b = name.substr(cut);
                if (ends == a + b) return std::pair{name, a};
                if (ends == b + a) return std::pair{name, b};
            }
        }
        return std::nullopt;
    };
    if (method == "moment_distribution") {
        const core::Value& t = table_of(s.doc, method, "Stiffness and distribution factors");
        const core::Value::List& columns = t.get("columns").as_list();
        const core::Value::List* form = nullptr;
        const core::Value::List* k = nullptr;
        for (const core::Value& row : t.get("rows").as_list()) {
            if (row.as_list().front().as_text() == "K =") form = &row.as_list();
            if (row.as_list().front().as_text() == "K") k = &row.as_list();
        }
        ASSERT_TRUE(form != nullptr && k != nullptr) << what;
        for (std::size_t c = 1; c < columns.size(); ++c) {
            const std::string f = form->at(c).as_text();
            if (f != "4EI/L" && f != "3EI/L") continue;
            const auto m = member_of(columns[c].as_text());
            ASSERT_TRUE(m.has_value()) << what << ": " << columns[c].as_text();
            const auto [L, EI] = L_EI.at(m->first);
            expect_substituted((f == "4EI/L" ? 4.0 : 3.0) * EI / L, number_of(k->at(c).as_text()),
                               what + ", K of " + columns[c].as_text() + " from the table's L and EI");
        }
        return;
    }
    const core::Value& t = table_of(s.doc, method, "Rotation factors");
    std::vector<std::pair<std::string, Printed>> u;
    for (const core::Value& row : t.get("rows").as_list()) {
        u.emplace_back(row.as_list().at(0).as_text(), number_of(row.as_list().at(1).as_text()));
    }
    for (const auto& [end, printed] : u) {
        const auto m = member_of(end);
        ASSERT_TRUE(m.has_value()) << what << ": " << end;
        double sum = 0.0;
        for (const auto& [other, p] : u) {
            const auto o = member_of(other);
            if (o && o->second == m->second) sum += L_EI.at(o->first).second / L_EI.at(o->first).first;
        }
        const auto [L, EI] = L_EI.at(m->first);
        expect_substituted(-0.5 * (EI / L) / sum, printed, what + ", u of " + end + " from the table's L and EI");
    }
}

// The virtual-work table written alike, column by column: every number of
// a column (the exponent form and "0" aside) has one count of decimals, so
// "60.00" and "-44.72136" never stand in one column.
inline void check_contribution_columns(const Solved& s, const std::string& what) {
    const core::Value& table = table_of(s.doc, "deflection", "Member contributions");
    const core::Value::List& columns = table.get("columns").as_list();
    for (std::size_t c = 1; c < columns.size(); ++c) {
        core::Value::List one;
        for (const core::Value& row : table.get("rows").as_list()) {
            one.push_back(core::Value(core::Value::List{"", row.as_list().at(c)}));
        }
        core::Value::Map column;
        column.insert_or_assign("rows", core::Value(std::move(one)));
        EXPECT_LE(decimals_of_cells(core::Value(std::move(column))).size(), 1u)
            << what << ": the column " << columns[c].as_text() << " mixes counts of decimals";
    }
}

// A member's step: its N(x'), V(x') and M(x'), evaluated at the ends of
// their range as the range prints them, give the end forces of its table
// (the first piece at the start joint, the last at the end joint).
inline void check_member_ends(const Solved& s, const std::string& what) {
    const auto* members = s.doc.section("members");
    if (members == nullptr) return;
    std::size_t checked = 0;
    for (const auto& st : members->steps) {
        if (!starts_with(st.title, "Member ") || !st.table) continue;
        struct Piece {
            double from = 0.0, to = 0.0;
            std::map<std::string, std::string> lines;  // "N", "V", "M" → polynomial
        };
        std::vector<Piece> pieces;
        for (const Equation& e : st.equations) {
            const std::string& t = e.latex;
            if (t.size() < 8 || t.substr(1, 7) != "(x') = ") continue;
            const std::string field = t.substr(0, 1);
            std::string body = t.substr(8);
            if (const std::size_t range = body.find("\\quad ("); range != std::string::npos) {
                const std::string r = body.substr(range + 7);
                Piece p;
                p.from = number_of(r).value;
                p.to = number_of(r.substr(r.find("\\leq x' \\leq ") + 13)).value;
                pieces.push_back(p);
                body = body.substr(0, range);
            }
            ASSERT_FALSE(pieces.empty()) << what << ": " << t;
            std::string x = body;
            for (std::size_t at = x.find("x'"); at != std::string::npos; at = x.find("x'")) x.erase(at + 1, 1);
            pieces.back().lines[field] = x;
        }
        if (pieces.empty()) continue;
        const core::Value::List& rows = st.table->get("rows").as_list();
        const core::Value::List& columns = st.table->get("columns").as_list();
        for (const auto& [row, piece, x] : {std::tuple{0, &pieces.front(), pieces.front().from},
                                            std::tuple{1, &pieces.back(), pieces.back().to}}) {
            for (std::size_t c = 1; c < columns.size(); ++c) {
                const std::string field = columns[c].as_text().substr(0, 1);
                if (!piece->lines.contains(field)) continue;
                expect_substituted(poly_at(piece->lines.at(field), x), number_of(rows.at(static_cast<std::size_t>(row)).as_list().at(c).as_text()),
                                   what + ", " + st.title + ": " + field + "(x') at x' = " + core::num::fixed_display(x, 6));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u) << what;
}

// The closing equilibrium checks: a substituted line "(8.54) + (8.99) -
// 6.74 - 10.79 = 0" under "0 = 0" sums, with its printed numbers, to zero
// at the two decimals of the page.
inline void check_verification(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("verification");
    if (section == nullptr) return;
    for (const auto& st : section->steps) {
        const Equation* substituted = nullptr;
        for (const Equation& e : st.equations) {
            if (e.role == "substituted") substituted = &e;
            if (e.role != "result" || e.latex != "0 = 0" || substituted == nullptr) continue;
            double sum = 0.0;
            for (auto [sign, piece] : signed_pieces(sides(substituted->latex).first)) {
                if (starts_with(piece, "-")) {
                    sign = -sign;
                    piece = piece.substr(1);
                }
                sum += sign * product(piece);
            }
            EXPECT_LE(std::abs(sum), 0.005 * TIE) << what << ", " << st.title << ": " << substituted->latex
                                                  << " sums to " << sum << ", not 0";
        }
    }
}

// The largest moments "M_{max}^{+} = 3.07 kip·ft at x = 10.39 ft": the
// printed M(x) of a region that holds the printed x (its printed range, to
// half a unit of its last digit), evaluated there, gives the printed moment.
inline void check_extreme_positions(const Solved& s, const std::string& what) {
    const auto* regions = s.doc.section("regions");
    const auto* bmd = s.doc.section("bmd");
    if (regions == nullptr || bmd == nullptr) return;
    struct Region {
        double from = 0.0, to = 0.0;
        std::string M;
    };
    std::vector<Region> found;
    for (const auto& st : regions->steps) {
        if (!starts_with(st.title, "Region ")) continue;
        const std::string range = st.title.substr(st.title.find(": ") + 2);
        const std::string le = "\u2264 x \u2264 ";
        Region r;
        r.from = number_of(range).value;
        r.to = number_of(range.substr(range.find(le) + le.size())).value;
        for (const Equation& e : st.equations) {
            if (e.role == "result" && starts_with(e.latex, "M(x) = ")) r.M = sides(e.latex).second;
        }
        if (!r.M.empty()) found.push_back(r);
    }
    for (const auto& st : bmd->steps) {
        for (const Equation& e : st.equations) {
            if (!starts_with(e.latex, "M_{max}^{")) continue;
            const std::size_t at = e.latex.find("\\ \\mathrm{at}\\ x = ");
            ASSERT_NE(at, std::string::npos) << what << ": " << e.latex;
            const Printed m = number_of(e.latex.substr(e.latex.find(" = ") + 3));
            const Printed x = number_of(e.latex.substr(at + 19));
            bool holds = false;
            std::string got;
            for (const Region& r : found) {
                if (x.value < r.from - 0.005 || x.value > r.to + 0.005) continue;
                const double v = poly_at(r.M, x.value);
                got += " " + core::num::fixed_display(v, 4);
                holds = holds || std::abs(v - m.value) <= m.half_unit * TIE;
            }
            EXPECT_TRUE(holds) << what << ": " << e.latex << ", the regions' M(x) there give" << got;
        }
    }
}

// The unit a printed value carries: the "\mathrm{…}" after its number, ""
// when it has none.
std::string unit_of(const std::string& value) {
    const std::size_t at = value.find("\\mathrm{");
    if (at == std::string::npos) return {};
    int depth = 0;
    for (std::size_t k = at + 7; k < value.size(); ++k) {
        if (value[k] == '{') ++depth;
        if (value[k] == '}' && --depth == 0) return value.substr(at, k + 1 - at);
    }
    return value.substr(at);
}

// Without a material EI is a symbol, and a slope, a deflection, a deviation
// from a tangent or an integration constant is printed over it, or as EI
// times it in the unit of EI times its own: a line "t = 504.536 m" or
// "C₁ = θ(0) = −84.089 rad" names a length or an angle where the number is
// EI times one.  Each piece of each line ("a = …,\quad b = …") whose
// symbol is such a quantity is read: over EI, or "EI θ" and C₁ in the unit
// of EI (kN·m² or kip·ft²), "EI v" and C₂ in that unit times a length, or
// no unit at all.
inline void check_over_EI(const Solved& s, const std::string& what) {
    if (!s.result.assumes_constant_EI || s.model.members().front().role() == "truss") return;
    const std::string slope_unit = units::quantity("rigidity").unit;
    const std::string deflection_unit = units::quantity("rigidity_length").unit;
    const auto begins = [](const std::string& t, std::initializer_list<const char*> heads) {
        for (const char* h : heads) {
            if (starts_with(t, h)) return true;
        }
        return false;
    };
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            for (const Equation& e : st.equations) {
                std::vector<std::string> pieces;
                std::string rest = e.latex;
                for (std::size_t at = rest.find("\\quad"); at != std::string::npos; at = rest.find("\\quad")) {
                    pieces.push_back(rest.substr(0, at));
                    rest = rest.substr(at + 5);
                }
                pieces.push_back(rest);
                for (std::string piece : pieces) {
                    piece = trim(piece);
                    if (!piece.empty() && piece.front() == ',') piece = trim(piece.substr(1));
                    const std::size_t first = piece.find(" = ");
                    const std::size_t last = piece.rfind(" = ");
                    if (first == std::string::npos) continue;
                    const std::string symbol = piece.substr(0, first);
                    const std::string value = piece.substr(last + 3);
                    // (A unit is a symbol; a "\mathrm{…}" of words is none.)
                    std::string unit = unit_of(value);
                    if (unit.find("\\ ") != std::string::npos) unit.clear();
                    const bool over_EI = value.find("{EI}") != std::string::npos || value.find("/EI") != std::string::npos;
                    const bool times_EI = begins(symbol, {"EI"});
                    const bool slope = begins(symbol, {"C_1", "EI\\,\\theta", "EI\\theta", "EI\\,\\Delta\\theta",
                                                       "\\theta", "\\Delta\\theta", "\\bar{V}"});
                    const bool deflection = begins(symbol, {"C_2", "EI\\,v", "EI\\, v", "EI\\,\\bar{M}", "t_{", "v_{",
                                                            "v(", "\\delta", "\\bar{M}"});
                    if (!slope && !deflection) continue;
                    const std::string where = what + ", " + st.title + ": " + e.latex;
                    if (times_EI || begins(symbol, {"C_1", "C_2"})) {
                        EXPECT_FALSE(over_EI) << where;
                        if (!unit.empty()) {
                            EXPECT_EQ(unit, slope ? slope_unit : deflection_unit) << where;
                        }
                        continue;
                    }
                    if (over_EI && !unit.empty()) {
                        EXPECT_EQ(unit, slope ? slope_unit : deflection_unit) << where;
                    } else if (!over_EI) {
                        EXPECT_EQ(unit, "") << where << ": EI times the value is printed in the unit of the value";
                    }
                }
            }
        }
    }
}

// Sections without a material: the given data state each member's I and
// the rigidity as the multiple of EI it is (its I over the least I, "2EI"),
// and the fixed-end moment table, from which a reader forms the stiffness
// of each member, gives the same multiple.
inline void check_given_rigidity(const Solved& s, const std::string& what, const std::string& method) {
    if (!s.result.assumes_constant_EI || s.model.members().front().role() == "truss") return;
    double least = 0.0;
    for (const auto& m : s.model.members()) {
        if (m.axial_only()) continue;
        if (!m.I()) return;  // without a section EI is one symbol for all
        least = least == 0.0 ? *m.I() : std::min(least, *m.I());
    }
    const auto multiple = [](const std::string& text) {
        EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "EI") << text;
        return text == "EI" ? 1.0 : number_of(text.substr(0, text.size() - 2)).value;
    };
    const solution::labels::Labels labels = solution::labels::make_labels(s.model);
    std::map<std::string, double> ratio;
    for (const auto& m : s.model.members()) {
        if (m.axial_only()) continue;
        const std::string name = labels.m(m.id());
        ratio[name] = *m.I() / least;
        const std::string head = "Member " + name + ": ";
        bool stated = false;
        for (const std::string& g : s.doc.problem.given) {
            if (!starts_with(g, head)) continue;
            const std::size_t open = g.find(" mm\u2074 (");
            ASSERT_NE(open, std::string::npos) << what << ": the given data state no I of " << name << ": " << g;
            const std::size_t from = open + std::string(" mm\u2074 (").size();
            EXPECT_NEAR(multiple(g.substr(from, g.find(')', from) - from)), ratio[name], 1e-9 * ratio[name])
                << what << ": " << g;
            stated = true;
        }
        EXPECT_TRUE(stated) << what << ": no given line for member " << name;
    }
    if (method != "slope_deflection" && method != "moment_distribution" && method != "kani") return;
    if (s.doc.section(method) == nullptr) return;
    for (const core::Value& row : table_of(s.doc, method, "Fixed-end moments").get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        const std::string name = r.at(0).as_text();
        if (!ratio.contains(name)) continue;
        const Printed printed{multiple(r.at(2).as_text()), 0.0};
        EXPECT_NEAR(printed.value, ratio.at(name), 1e-4 * ratio.at(name))
            << what << ": the fixed-end moment table gives " << name << " " << r.at(2).as_text();
    }
}

// The checks of one page: the method's own family, then whatever the page
// holds of the closing sections.
void check_page(const Solved& s, const std::string& method, const std::string& what) {
    check_table_shapes(s, what);
    check_over_EI(s, what);
    check_given_rigidity(s, what, method);
    using Check = void (*)(const Solved&, const std::string&);
    const std::vector<std::pair<std::string, Check>> families{
        {"three_moment", check_three_moment},
        {"three_moment", check_three_moment_table},
        {"slope_deflection", check_slope_deflection},
        {"slope_deflection", check_sd_substitution},
        {"kani", check_kani},
    };
    for (const auto& [code, check] : families) {
        if (code == method) check(s, what);
    }
    if ((method == "force_method" || method == "flexibility_matrix" || method == "castigliano") &&
        has_section(s.doc, "force_method")) {
        check_force_method(s, what);
        check_force_tables(s, what);
    }
    if (method == "moment_distribution" && has_section(s.doc, "moment_distribution")) {
        check_md_table(s, what);
        for (const auto& st : s.doc.section("moment_distribution")->steps) {
            if (st.title == "Sway correction") {
                check_sway_correction(s, what);
                check_md_superposition(s, what);
            }
        }
    }
    if (method == "moment_distribution" || method == "kani") check_stiffness_factors(s, what, method);
    if (method == "method_of_joints") check_joints(s, what);
    if (method == "method_of_sections") {
        check_sections(s, what);
        check_remaining(s, what);
    }
    if (method == "equilibrium_matrix") check_eqmatrix(s, what);
    if (method == "direct_stiffness") check_stiffness_system(s, what);
    // The deflection sections, where the page holds them.
    const std::string& deflection = s.result.deflection_method.value_or("");
    if (has_section(s.doc, "deflection")) {
        if (deflection == "double_integration") check_macaulay(s, what);
        if (deflection == "moment_area") check_moment_area(s, what);
        if ((deflection == "unit_load" || deflection == "castigliano_deflection") && has_table(s.doc, "deflection", "Member contributions")) {
            check_virtual_work_sum(s, what);
            check_contribution_columns(s, what);
        }
    }
    if (method == "force_method" && s.model.members().front().role() == "truss" && has_section(s.doc, "tc")) {
        check_truss_superposition(s, what);
    }
    check_resultants(s, what);
    check_no_noise(s, what);
    check_no_residue(s, what);
    check_displacements_agree(s, what);
    check_member_ends(s, what);
    check_verification(s, what);
    if (method == "classical_equilibrium" || method == "method_of_joints" || method == "method_of_sections") {
        check_reaction_steps(s, what);
        check_simultaneous(s, what);
    }
    if (has_section(s.doc, "regions")) {
        check_regions(s, what);
        check_region_ends(s, what);
        check_contraflexure(s, what);
        check_extreme_positions(s, what);
    }
}

// The deflection sections alone, and what the page says of the moment's
// signs: for structures whose other sections other families of checks read.
void check_deflection_page(const Solved& s, const std::string& /*method*/, const std::string& what) {
    const std::string& deflection = s.result.deflection_method.value_or("");
    ASSERT_TRUE(has_section(s.doc, "deflection")) << what;
    if (deflection == "double_integration") check_macaulay(s, what);
    if ((deflection == "unit_load" || deflection == "castigliano_deflection") &&
        has_table(s.doc, "deflection", "Member contributions")) {
        check_virtual_work_sum(s, what);
    }
    check_no_noise(s, what);
    check_no_residue(s, what);
    check_displacements_agree(s, what);
    check_contraflexure(s, what);
}

struct Family {
    const char* name;
    Generated (*make)(Rng&, const Scale&);
    const std::vector<std::string>* methods;
    const std::vector<std::string>* deflections;
    int count;
    void (*check)(const Solved&, const std::string&, const std::string&) = check_page;
};

// The three ways a page meets its numbers: a structure drawn in metres and
// kN and read in SI, one drawn in feet and kip and read in US units, and
// one drawn in SI and read in US units (a user who switches the display),
// whose converted lengths and loads are no longer round.
struct Pass {
    const char* name;
    bool drawn_us;
    const char* system;
};
constexpr Pass PASSES[] = {{"SI", false, "SI"}, {"US", true, "US"}, {"SI shown in US", false, "US"}};

void sweep(const Family& f, unsigned seed) {
    for (const Pass& pass : PASSES) {
        const test_support::UnitsGuard guard(pass.system);
        const bool us = std::string(pass.system) == "US";
        Rng rng(seed);
        const Scale scale{pass.drawn_us};
        for (int k = 0; k < f.count; ++k) {
            const Generated g = f.make(rng, scale);
            int solved = 0;
            for (std::size_t m = 0; m < f.methods->size(); ++m) {
                const std::string& method = (*f.methods)[m];
                const std::string deflection =
                    f.deflections ? (*f.deflections)[(m + static_cast<std::size_t>(k)) % f.deflections->size()]
                                  : std::string("unit_load");
                const std::string what = g.name + " #" + core::num::integer(k) + " (seed " +
                                         core::num::integer(seed) + ", " + pass.name + ") by " + method +
                                         " + " + deflection;
                SCOPED_TRACE(what);
                const auto s = try_solve(g.model, method, deflection);
                if (!s) continue;
                ++solved;
                try {
                    f.check(*s, method, what);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << what << ": the page could not be read back: " << e.what();
                }
                if (us) {
                    EXPECT_EQ(test_support::si_units_in_document(s->doc), std::vector<std::string>{}) << what;
                }
            }
            EXPECT_GT(solved, 0) << g.name << " #" << k << ": no method took it";
        }
    }
}

TEST(PrintedPages, BeamsReadAsPrinted) { sweep({"beam", beam, &BEAM_METHODS, &BEAM_DEFLECTIONS, 24}, 77); }

TEST(PrintedPages, FramesReadAsPrinted) { sweep({"frame", portal, &FRAME_METHODS, &FRAME_DEFLECTIONS, 16}, 78); }

// Sections without a material: every member keeps its I, E being common
// and unknown, so that the working carries each member's rigidity as a
// multiple of EI.
Generated beam_of_I(Rng& rng, const Scale& s) { return with_I_alone(beam(rng, s)); }
Generated portal_of_I(Rng& rng, const Scale& s) { return with_I_alone(portal(rng, s)); }
Generated gerber_of_I(Rng& rng, const Scale& s) { return with_I_alone(gerber_spans(rng, s)); }
// The seeds hold beams whose moment checks sum terms of a thousand and
// more (their roundings add up past the second decimal), reactions whose
// lever arms in feet are not round, points of contraflexure a hair from a
// load where M is not zero, one 0.022 m from a pin among points written
// with four decimals, and pinned ends where Kani's iteration stops a few
// parts in 10⁹ short of zero; and a portal whose Kani sway contributions
// add up with its rotation contributions to the final moments.
TEST(PrintedPages, SectionsWithoutAMaterialReadAsPrinted) {
    for (const unsigned seed : {84u, 91u, 98u, 100u, 103u, 105u, 106u, 107u}) {
        sweep({"beam of I alone", beam_of_I, &BEAM_METHODS, &BEAM_DEFLECTIONS, 12}, seed);
    }
    for (const unsigned seed : {85u, 86u, 87u}) {
        sweep({"frame of I alone", portal_of_I, &FRAME_METHODS, &FRAME_DEFLECTIONS, 6}, seed);
    }
    // (Gerber beams whose reactions are solved together, their lever arms in
    // feet not round.)
    for (const unsigned seed : {83u, 86u, 90u, 101u}) {
        sweep({"gerber of I alone", gerber_of_I, &BEAM_METHODS, &GERBER_SPAN_DEFLECTIONS, 6}, seed);
    }
}

TEST(PrintedPages, GableFramesReadAsPrinted) { sweep({"gable", gable, &FRAME_METHODS, &FRAME_DEFLECTIONS, 14}, 80); }

// Members of 1,000 m², near rigid axially: their shortening, a millionth of
// the sway, is a real value that every table prints alike, by every method
// and in SI and US units, and the rest of each page reads as printed.  The
// storeys on a sliding base have up to sixteen redundants (terms f1,12 and
// f11,2 of the force method are two), columns on a level roller that carry
// no moment, and slope-deflection systems solved as printed; the portals
// hold an end moment on a rounding tie (23.175 kN·m).
TEST(PrintedPages, FramesOfNearRigidMembersReadAsPrinted) {
    for (const unsigned seed : {91u, 95u}) {
        sweep({"near-rigid portal", near_rigid_portal, &FRAME_METHODS, &FRAME_DEFLECTIONS, 6}, seed);
    }
    sweep({"near-rigid gable", near_rigid_gable, &FRAME_METHODS, &FRAME_DEFLECTIONS, 4}, 92);
    for (const unsigned seed : {93u, 99u}) {
        sweep({"near-rigid storeys", near_rigid_storeys, &FRAME_METHODS, &FRAME_DEFLECTIONS, 4}, seed);
    }
    // A bracket propped by a strut at its tip: the strut's NnL/AE is all
    // of the tip's deflection.
    for (const unsigned seed : {94u, 96u}) {
        sweep({"near-rigid braced frame", near_rigid_strut_frame, &FRAME_METHODS, &FRAME_DEFLECTIONS, 4}, seed);
    }
}

// A hinge's slope jump is an unknown of the elastic curve beside C₁ and C₂.
const std::vector<std::string> GERBER_DEFLECTIONS{"double_integration", "unit_load", "castigliano_deflection"};

TEST(PrintedPages, GerberBeamsReadAsPrinted) {
    sweep({"gerber", gerber, &BEAM_METHODS, &GERBER_DEFLECTIONS, 12, check_deflection_page}, 83);
}

// A Gerber beam worked by hand: fixed at A (x = 0), a hinge C at 4 m, a
// roller B at 10 m and a free end D at 12 m; 12 kN/m on A–B and 30 kN down
// at D; EI = 20,000 kN·m².  The part C–D on the roller: B_y·6 = 72·3 + 30·8,
// B_y = 76 kN; the hinge passes 26 kN down to A–C: A_y = 74 kN, M_A = 200
// kN·m.  EI v = −100x² + 12.333x³ − 0.5x⁴ + … with C₁ = C₂ = 0 (the fixed
// end); v(10) = 0 gives 6·EIΔθ_C = 2,666.67, EIΔθ_C = 444.444 kN·m²; then
// EI v(4) = −938.67 and EI v(12) = +208.89 kN·m³ (10.444 mm up).
TEST(PrintedPages, GerberBeamJumpsAtItsHinge) {
    for (const char* system : {"SI", "US"}) {
        for (const bool with_section : {true, false}) {
            const test_support::UnitsGuard guard(system);
            SCOPED_TRACE(std::string(system) + (with_section ? "" : " without a section"));
            const auto member = [&](int id, int i, int j, bool hinge) {
                return with_section ? ms::Member(id, i, j, "auto", false, hinge, 200e6, 0.01, 1e-4)
                                    : ms::Member(id, i, j, "auto", false, hinge);
            };
            const Solved s = solve(
                ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0), ms::Node(4, 12, 0)},
                                    {member(1, 1, 2, true), member(2, 2, 3, false), member(3, 3, 4, false)},
                                    {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {ms::NodalLoad(1, 4, 0.0, -30.0)},
                                    {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 12.0, 12.0),
                                     ms::MemberLoad(2, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 12.0, 12.0)}),
                "classical_equilibrium", "double_integration");
            check_macaulay(s, system);
            // The jump as printed, in kN·m² or kip·ft².
            std::optional<Printed> jump;
            std::string largest;
            for (const Equation& e : lines_of(s.doc, "deflection")) {
                if (starts_with(e.latex, "EI\\,\\Delta\\theta_{")) jump = printed_value(e.latex).second;
                if (e.latex.find("largest\\ deflection") != std::string::npos) largest = e.latex;
            }
            ASSERT_TRUE(jump.has_value());
            EXPECT_NEAR(jump->value, units::to_display(4000.0 / 9.0, "rigidity"), jump->half_unit * TIE);
            // The largest deflection is at the hinge (EI v = −938.67 there),
            // where the slope jumps: the page says so in words that read true.
            EXPECT_NE(largest.find("hinge\\ C"), std::string::npos) << largest;
            // The tip deflection of the final table: 208.89/EI up.
            bool tip = false;
            for (const core::Value& t : s.doc.final_tables) {
                if (t.get("title").as_text().find("Deflection") == std::string::npos) continue;
                for (const core::Value& row : t.get("rows").as_list()) {
                    const core::Value::List& r = row.as_list();
                    if (r[1].as_text() != "End D") continue;
                    const double want = with_section ? units::to_display(208.888889 / 20000.0, "deflection")
                                                     : units::to_display(208.888889, "rigidity_length");
                    const Printed p = number_of(r[3].as_text());
                    EXPECT_NEAR(p.value, want, p.half_unit * TIE);
                    tip = true;
                }
            }
            EXPECT_TRUE(tip);
        }
    }
}

// A beam with a couple on its span and two overhangs, worked by hand:
// free end at 0, pin B at 2 m, roller C at 8 m, free end D at 10 m; 6 kN/m
// on the left overhang, a clockwise 30 kN·m couple at 3.5 m, 20 kN down at
// 6 m and 10 kN down at D.  ΣM_B: 6C_y = 30 + 80 + 80 − 12, C_y = 29.667 kN,
// B_y = 12.333 kN.  M = −3x² on the overhang (never changing sign), −11.50
// kN·m just left of the couple and +18.50 just right of it (a change of sign
// by a jump, not through zero), 19.33 at 6 m, 0 at x = 6 + 19.333/19.667 =
// 6.983 m (the one point of contraflexure), −20.00 at C.  In feet and kip
// (lengths × 3, loads as given) the same page reads the same way.
TEST(PrintedPages, CoupleOnASpanChangesSignByAJump) {
    for (const Pass& pass : PASSES) {
        const test_support::UnitsGuard guard(pass.system);
        const Scale s{pass.drawn_us};
        const double unit = pass.drawn_us ? 3.0 : 1.0;  // a span of 6 m, or of 18 ft
        const ms::StructuralModel model(
            {ms::Node(1, 0, 0), ms::Node(2, s.length(2 * unit), 0), ms::Node(3, s.length(8 * unit), 0),
             ms::Node(4, s.length(10 * unit), 0)},
            {section_member(1, 1, 2, false), section_member(2, 2, 3, false), section_member(3, 3, 4, false)},
            {ms::Support(2, "pin"), ms::Support(3, "roller")}, {ms::NodalLoad(1, 4, 0.0, -s.force(10))},
            {ms::MemberLoad(1, 1, "linear", 0.0, s.length(2 * unit), 0.0, -1.0, 0.0, s.intensity(6), s.intensity(6)),
             ms::MemberLoad(2, 2, "moment", s.length(1.5 * unit), std::nullopt, 0.0, -1.0,
                            -(pass.drawn_us ? 30.0 * units::KNM_PER_KIPFT : 30.0)),
             ms::MemberLoad(3, 2, "point", s.length(4 * unit), std::nullopt, 0.0, -1.0, s.force(20))});
        for (const std::string& method : BEAM_METHODS) {
            const std::string what = std::string(pass.name) + " by " + method;
            SCOPED_TRACE(what);
            const auto solved = try_solve(model, method, "unit_load");
            if (!solved) continue;
            check_page(*solved, method, what);
            std::string note;
            for (const auto& st : solved->doc.section("bmd")->steps) note += st.note.value_or("");
            // In SI one point of contraflexure, at 6.983 m (22.910 ft), and
            // the jump at the couple.  In feet the couple at 10.5 ft leaves M
            // negative on both sides (−73.50 and −43.50 kip·ft): B_y = 43.667
            // kip, M = 7.6667x − 124 up to the point load, 0 at 16.174 ft;
            // then 14 − 12.333(x − 18), 0 at 19.135 ft (B_y = 131/3, so the
            // zeros are 124·3/23 and 18 + 42/37).
            // The points are written with the figures at which the printed
            // M(x) reads zero there (6.98305 m has M' = −19.67 kN·m/m, so
            // 6.98 would read M = 0.06), and lie within a ten-thousandth of
            // the hand values (the printed coefficients' rounding).
            const std::string unit_text = pass.system == std::string("US") ? " ft" : " m";
            const std::vector<double> hand = pass.drawn_us ? std::vector<double>{124.0 * 3.0 / 23.0, 18.0 + 42.0 / 37.0}
                                             : pass.system == std::string("US")
                                                 ? std::vector<double>{(6.0 + 58.0 / 59.0) / 0.3048}
                                                 : std::vector<double>{6.0 + 58.0 / 59.0};
            const std::string head = "Points of contraflexure (M = 0): ";
            ASSERT_EQ(note.rfind(head, 0), 0u) << note;
            std::size_t at = head.size();
            for (std::size_t k = 0; k < hand.size(); ++k) {
                ASSERT_EQ(note.compare(at, 4, "x = "), 0) << note;
                at += 4;
                const auto x = read_number(note, at);
                ASSERT_TRUE(x.has_value()) << note;
                EXPECT_NEAR(x->value, hand[k], 1e-4 * hand[k]) << note;
                ASSERT_EQ(note.compare(at, unit_text.size(), unit_text), 0) << note;
                at += unit_text.size() + (k + 1 < hand.size() ? 2 : 0);
            }
            const std::string rest = pass.drawn_us ? ""
                                                   : "; M changes sign at the couple at " +
                                                         std::string(pass.system == std::string("US") ? "x = 11.48 ft"
                                                                                                       : "x = 3.50 m") +
                                                         " by a jump, without passing through zero";
            EXPECT_EQ(note.substr(at), rest);
        }
    }
}

// The notes of the moment diagram of a beam solved by a method (none when
// the method is not offered), its points of contraflexure checked against
// the printed regions.
std::optional<std::string> contraflexure_note(const ms::StructuralModel& model, const std::string& method,
                                              const std::string& what) {
    const auto solved = try_solve(model, method, "unit_load");
    if (!solved) return std::nullopt;
    check_contraflexure(*solved, what);
    std::string note;
    for (const auto& st : solved->doc.section("bmd")->steps) note += st.note.value_or("");
    return note;
}

// A Gerber beam, worked by hand: pin A at 0, rollers B at 6 m, C at 12 m and
// D at 18 m, hinges E at 7.5 m and F at 10.5 m; a triangular load rising from
// 0 at A to 12 kN/m at D, entered as one load on each of the five members, and
// 20 kN down at 9 m.  The suspended span E–F gives 18.5 kN at E and 19.5 kN at
// F; ΣM_C of F–D gives D_y = 25.75 kN, ΣM_A of A–E gives B_y = 38.75 kN and
// A_y = −1.50 kN.  M = 0 at both hinges, where it changes sign (−33.00 at B,
// +21.75 at 9 m, −37.50 at C), and past C on −832.5 + 82.25x − x³/9 = 0 at
// x = 13.299 m.  The note lists the three points as one kind of number, each
// with the same decimals: "7.50 m, 10.50 m, 13.299 m" reads as two precisions.
// By moment distribution the hinge E, a rounding off zero on one side, is
// still a point where M changes sign, not a jump.
TEST(PrintedPages, ContraflexureAtHingesAndOnASpanReadWithOnePrecision) {
    const double xs[] = {0.0, 6.0, 7.5, 10.5, 12.0, 18.0};
    std::vector<ms::Node> nodes;
    for (int k = 0; k < 6; ++k) nodes.emplace_back(k + 1, xs[k], 0.0);
    std::vector<ms::Member> members;
    for (int k = 0; k < 5; ++k) {
        members.emplace_back(k + 1, k + 1, k + 2, "auto", k == 2, k == 2, 200e6, 0.01, 1e-4);
    }
    std::vector<ms::MemberLoad> loads;
    for (int k = 0; k < 5; ++k) {
        loads.emplace_back(k + 1, k + 1, "linear", 0.0, xs[k + 1] - xs[k], 0.0, -1.0, 0.0, 12.0 * xs[k] / 18.0,
                           12.0 * xs[k + 1] / 18.0);
    }
    loads.emplace_back(6, 3, "point", 1.5, std::nullopt, 0.0, -1.0, 20.0);
    const ms::StructuralModel model(nodes, members,
                                    {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(5, "roller"),
                                     ms::Support(6, "roller")},
                                    {}, loads);
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard guard(system);
        const bool us = system == std::string("US");
        const double to = us ? 1.0 / 0.3048 : 1.0;
        const std::vector<double> hand{7.5 * to, 10.5 * to, 13.29914 * to};
        const std::string unit_text = us ? " ft" : " m";
        for (const std::string& method : BEAM_METHODS) {
            const std::string what = std::string(system) + " by " + method;
            SCOPED_TRACE(what);
            const auto found = contraflexure_note(model, method, what);
            if (!found) continue;
            const std::string& note = *found;
            const std::string head = "Points of contraflexure (M = 0): ";
            ASSERT_EQ(note.rfind(head, 0), 0u) << note;
            std::size_t at = head.size();
            std::vector<std::size_t> decimals;
            for (std::size_t k = 0; k < hand.size(); ++k) {
                ASSERT_EQ(note.compare(at, 4, "x = "), 0) << note;
                at += 4;
                const std::size_t from = at;
                const auto x = read_number(note, at);
                ASSERT_TRUE(x.has_value()) << note;
                EXPECT_NEAR(x->value, hand[k], 2e-3 * to) << note;
                const std::string text = note.substr(from, at - from);
                const std::size_t dot = text.find('.');
                decimals.push_back(dot == std::string::npos ? 0 : text.size() - dot - 1);
                ASSERT_EQ(note.compare(at, unit_text.size(), unit_text), 0) << note;
                at += unit_text.size() + (k + 1 < hand.size() ? 2 : 0);
            }
            EXPECT_EQ(at, note.size()) << note;
            // In feet a hinge is no round number (7.5 m = 24.606 ft): it reads
            // as its regions' ends print it, whatever the other points need.
            if (us) continue;
            for (const std::size_t d : decimals) EXPECT_EQ(d, decimals.front()) << note;
        }
    }
}

// The same kind of beam made indeterminate (a third support at 14 m, a
// triangular and a trapezoidal load, the overhang at 14–16 m): an iterative
// method leaves the moment at the free end x = 0 a rounding off zero, and
// M = −3x² on the overhang still never changes sign there.
TEST(PrintedPages, NoPointOfContraflexureFromRounding) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 2, 0), ms::Node(3, 8, 0), ms::Node(4, 14, 0), ms::Node(5, 16, 0)},
        {section_member(1, 1, 2, false), section_member(2, 2, 3, false), section_member(3, 3, 4, false),
         section_member(4, 4, 5, false)},
        {ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {ms::NodalLoad(1, 5, 0.0, -10.0)},
        {ms::MemberLoad(1, 1, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 6.0, 6.0),
         ms::MemberLoad(2, 2, "moment", 1.5, std::nullopt, 0.0, -1.0, -30.0),
         ms::MemberLoad(3, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 30.0),
         ms::MemberLoad(4, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 0.0, 12.0)});
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard guard(system);
        for (const std::string& method : BEAM_METHODS) {
            const std::string what = std::string(system) + " by " + method;
            SCOPED_TRACE(what);
            const auto found = contraflexure_note(model, method, what);
            if (!found) continue;
            const std::string& note = *found;
            EXPECT_EQ(note.find("\u00d7 10"), std::string::npos) << note;
            EXPECT_NE(note.find("M changes sign at the couple at x = "), std::string::npos) << note;
        }
    }
}

// A portal with a hinge and a couple at a joint: fixed feet A and B, knees
// C and D 4 m up, the beam C–D 6 m long with a hinge at C and 10 kN/m on it,
// a 25 kN·m counter-clockwise couple at D.  By moment distribution: the FEM
// at D of the beam propped at C is wL²/8 = 45 kN·m (30 + the carry-over 15
// of the release at C); with the couple D's unbalanced moment is 45 + 25 =
// 70, balanced by −46.67 into D–B (DF 2/3) and −23.33 into D–C (DF 1/3).
// Every method that takes it, in SI and in US units, reads as printed.
TEST(PrintedPages, JointCoupleCountsInItsJointsBalance) {
    for (const Pass& pass : PASSES) {
        if (pass.drawn_us) continue;  // drawn in metres, shown in either system
        const test_support::UnitsGuard guard(pass.system);
        const ms::StructuralModel model(
            {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 0, 4), ms::Node(4, 6, 4)},
            {section_member(1, 1, 3, false), section_member(2, 2, 4, false), ms::Member(3, 3, 4, "auto", true, false, 200e6, 0.01, 1e-4)},
            {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {ms::NodalLoad(1, 4, 0.0, 0.0, 25.0)},
            {ms::MemberLoad(1, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
        for (const std::string& method : FRAME_METHODS) {
            const std::string what = std::string(pass.name) + " by " + method;
            SCOPED_TRACE(what);
            const auto solved = try_solve(model, method, "unit_load");
            if (!solved) continue;
            check_page(*solved, method, what);
            if (method != "moment_distribution") continue;
            const core::Value& t = table_of(solved->doc, "moment_distribution", "Moment distribution table");
            const core::Value::List& columns = t.get("columns").as_list();
            ASSERT_EQ(columns.back().as_text(), "Couple at D");
            const core::Value::List& rows = t.get("rows").as_list();
            // The couple from the start; D's first balance −2/3 and −1/3 of 70.
            EXPECT_NEAR(number_of(rows.front().as_list().back().as_text()).value, units::to_display(25.0, "moment"), 0.006);
            for (const core::Value& row : rows) {
                const core::Value::List& r = row.as_list();
                if (r.front().as_text() != "Bal 1") continue;
                for (std::size_t c = 1; c < columns.size(); ++c) {
                    if (columns[c].as_text() == "MDB") {
                        EXPECT_NEAR(number_of(r[c].as_text()).value, units::to_display(-140.0 / 3.0, "moment"), 0.006);
                    }
                    if (columns[c].as_text() == "MDC") {
                        EXPECT_NEAR(number_of(r[c].as_text()).value, units::to_display(-70.0 / 3.0, "moment"), 0.006);
                    }
                }
            }
        }
    }
}

// The stiffness method's note on axial deformation claims no bound that a
// tall, slender frame breaks: one bay 3 m wide, eight storeys of 3.5 m, bars
// of 10 cm² with I = 10⁻⁴ m⁴, 20 kN at each floor to the right.  The
// columns' shortening and stretching sways the frame further than rigid
// members let it, and the base reactions move well beyond 2 %.
TEST(PrintedPages, AxialNoteClaimsNoBoundAFrameBreaks) {
    constexpr int storeys = 8;
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::NodalLoad> loads;
    for (int k = 0; k <= storeys; ++k) {
        nodes.emplace_back(2 * k + 1, 0.0, 3.5 * k);
        nodes.emplace_back(2 * k + 2, 3.0, 3.5 * k);
    }
    int id = 1;
    for (int k = 0; k < storeys; ++k) {
        members.emplace_back(id++, 2 * k + 1, 2 * k + 3, "auto", false, false, 200e6, 0.001, 1e-4);
        members.emplace_back(id++, 2 * k + 2, 2 * k + 4, "auto", false, false, 200e6, 0.001, 1e-4);
        members.emplace_back(id++, 2 * k + 3, 2 * k + 4, "auto", false, false, 200e6, 0.001, 1e-4);
        loads.emplace_back(k + 1, 2 * k + 3, 20.0, 0.0);
    }
    const ms::StructuralModel model(nodes, members, {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, loads);
    const Solved stiffness = solve(model, "direct_stiffness");
    const Solved classical = solve(model, "slope_deflection");
    double largest = 0.0;
    for (const auto& r : stiffness.result.reactions) {
        for (const auto& c : classical.result.reactions) {
            if (c.node != r.node || c.component != r.component || std::abs(c.value) < 1e-9) continue;
            largest = std::max(largest, std::abs(r.value - c.value) / std::abs(c.value));
        }
    }
    EXPECT_GT(largest, 0.02) << "the frame should be slender enough to show the difference";
    std::string note;
    for (const core::Value& n : stiffness.result.record.get("notes").as_list()) {
        if (n.as_text().find("axial") != std::string::npos) note = n.as_text();
    }
    ASSERT_FALSE(note.empty());
    // Any percentage the note names bounds the difference.
    for (std::size_t p = note.find('%'); p != std::string::npos; p = note.find('%', p + 1)) {
        std::size_t start = p;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(note[start - 1])) || note[start - 1] == '.' ||
                             note[start - 1] == ' ')) {
            --start;
        }
        const auto bound = core::num::parse_real(trim(note.substr(start, p - start)));
        ASSERT_TRUE(bound.has_value()) << note;
        EXPECT_GE(*bound / 100.0, largest) << note << ": the reactions differ by " << 100.0 * largest << " %";
    }
}

// The joint displacements of a method that finds end moments come from the
// stiffness method: the page says so, and its values are the stiffness
// method's.  A propped cantilever, 6 m, 10 kN/m, EI = 20,000 kN·m²: the
// rotation at the prop is wL³/48EI = 2.25 × 10⁻³ rad.
TEST(PrintedPages, JointDisplacementsSayWhereTheyComeFrom) {
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {section_member(1, 1, 2, false)},
                                    {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                                    {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    struct Case {
        const char* method;
        const char* says;
    };
    const Case cases[] = {
        {"direct_stiffness", "are the unknowns of the stiffness method"},
        {"slope_deflection", "are the unknowns of the slope-deflection method"},
        {"moment_distribution", "This method finds the member forces, not the joint displacements"},
        {"kani", "This method finds the member forces, not the joint displacements"},
        {"force_method", "This method finds the member forces, not the joint displacements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const Solved s = solve(model, c.method, "from_displacement_method");
        const core::Value& t = table_of(s.doc, "deflection", "Joint displacements");
        std::string text;
        for (const auto& st : s.doc.section("deflection")->steps) {
            if (st.title == "Joint displacements") text = st.explanation;
        }
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("unknowns of the displacement method"), std::string::npos) << text;
        const core::Value::List& b = t.get("rows").as_list().back().as_list();
        EXPECT_EQ(b.front().as_text(), "B");
        EXPECT_NEAR(std::abs(number_of(b.back().as_text()).value), 2.25e-3, 5e-7) << b.back().as_text();
    }
}
TEST(PrintedPages, GerberBeamsOfSpansReadAsPrinted) {
    sweep({"gerber of spans", gerber_spans, &BEAM_METHODS, &GERBER_SPAN_DEFLECTIONS, 14}, 81);
}

TEST(PrintedPages, ArchesReadAsPrinted) { sweep({"arch", arch, &FRAME_METHODS, &FRAME_DEFLECTIONS, 12}, 82); }

TEST(PrintedPages, TrussesReadAsPrinted) { sweep({"truss", truss, &TRUSS_METHODS, nullptr, 10}, 79); }

// Howe and Pratt trusses by sections, cut through each panel in turn: the
// section gives three forces, and every other force the page states comes
// from a joint's printed equations that give it (check_remaining).
TEST(PrintedPages, SectionsStateNoForceWithoutItsWorking) {
    Rng rng(84);
    for (int trial = 0; trial < 8; ++trial) {
        const Scale s{chance(rng, 0.5)};
        const test_support::UnitsGuard guard(s.us ? "US" : "SI");
        const int panels = one_of(rng, std::vector<int>{4, 6, 8});
        const bool howe = chance(rng, 0.5);
        const double w = s.length(pick(rng, 2, 5));
        const double h = s.length(pick(rng, 2, 4));
        std::vector<ms::Node> nodes;
        std::vector<ms::Member> members;
        const auto bottom = [](int k) { return k + 1; };
        const auto top = [panels](int k) { return panels + 2 + k; };
        int id = 1;
        const auto bar = [&](int i, int j) {
            members.emplace_back(id, i, j, "truss", false, false, 200e6, 0.002, std::nullopt);
            return id++;
        };
        for (int k = 0; k <= panels; ++k) nodes.emplace_back(bottom(k), k * w, 0.0);
        for (int k = 1; k < panels; ++k) nodes.emplace_back(top(k), k * w, h);
        std::vector<int> lower, upper, diagonal(static_cast<std::size_t>(panels), 0);
        for (int k = 0; k < panels; ++k) lower.push_back(bar(bottom(k), bottom(k + 1)));
        for (int k = 1; k + 1 < panels; ++k) upper.push_back(bar(top(k), top(k + 1)));
        diagonal.front() = bar(bottom(0), top(1));
        diagonal.back() = bar(top(panels - 1), bottom(panels));
        for (int k = 1; k < panels; ++k) bar(bottom(k), top(k));
        for (int k = 1; k + 1 < panels; ++k) {
            // Pratt diagonals fall toward the middle, Howe diagonals rise.
            const bool left = k < panels / 2;
            diagonal[static_cast<std::size_t>(k)] =
                left != howe ? bar(top(k), bottom(k + 1)) : bar(bottom(k), top(k + 1));
        }
        std::vector<ms::NodalLoad> loads;
        for (int k = 1; k < panels; ++k) loads.emplace_back(k, bottom(k), 0.0, -s.force(pick(rng, 1, 4) * 10));
        const ms::StructuralModel model(nodes, members,
                                        {ms::Support(bottom(0), "pin"), ms::Support(bottom(panels), "roller")}, loads);
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls);
        for (int k = 1; k + 1 < panels; ++k) {
            const std::string what = std::string(howe ? "Howe" : "Pratt") + " truss of " + core::num::integer(panels) +
                                     " panels" + (s.us ? " in US units" : "") + ", cut in panel " + core::num::integer(k + 1);
            SCOPED_TRACE(what);
            solver::methods::AnalysisOptions opts;
            opts.section_cut = std::vector<int>{lower[static_cast<std::size_t>(k)], upper[static_cast<std::size_t>(k - 1)],
                                                diagonal[static_cast<std::size_t>(k)]};
            const auto result = solver::methods::run(model, *cls, "method_of_sections", std::nullopt, opts);
            ASSERT_TRUE(result.ok) << result.message;
            const Solved solved{model, result, solution::builder::build(model, *cls, result, "instructor")};
            ASSERT_NE(solved.doc.section("remaining"), nullptr);
            check_sections(solved, what);
            check_remaining(solved, what);
        }
    }
    // A K truss cut through a panel of four bars, its fourth equation from
    // the panel's middle joint: the joints work the rest alike.
    const Solved k = solve(test_support::k_truss(), "method_of_sections");
    ASSERT_NE(k.doc.section("remaining"), nullptr);
    check_remaining(k, "K truss");
}

}  // namespace

// ---------------------------------------------------------------------------
// Four structures worked by hand, each solved by every method and every
// deflection method its classification offers, every page read back by the
// checks of its families, and the printed answers held to the hand values.

// A hand value of a printed answer: the final answer "symbol = …" (display
// units), or the deflection of the final deflection table at a point.
struct HandValue {
    std::string symbol;  // "A_y", or "v@B" for the vertical deflection at B
    double value;        // display units
    double tolerance = 0.0;  // beyond the half unit of the printed digit (a hand value's own rounding)
    std::string suffix = {};  // how the answer ends: "(T)", "(C)"
};

struct HandStructure {
    std::string name;
    const char* system;  // the display system the page is read in
    ms::StructuralModel model;
    std::vector<HandValue> hand;
};

// The offers of a category that can run.
std::vector<std::string> offered(const engine::types::Classification& cls, std::string_view category) {
    std::vector<std::string> out;
    for (const auto& o : cls.options(category)) {
        if (o.state() == engine::types::MethodState::RECOMMENDED ||
            o.state() == engine::types::MethodState::AVAILABLE) {
            out.push_back(o.code());
        }
    }
    return out;
}

void expect_hand_values(const Solved& s, const HandStructure& h, const std::string& what) {
    std::string answers;
    for (const std::string& a : s.doc.final_answers) answers += "\n  " + a;
    for (const core::Value& t : s.doc.final_tables) {
        if (t.get("title").as_text().find("Deflection") == std::string::npos) continue;
        for (const core::Value& row : t.get("rows").as_list()) {
            answers += "\n  |";
            for (const core::Value& c : row.as_list()) answers += " " + c.as_text() + " |";
        }
    }
    for (const HandValue& v : h.hand) {
        std::optional<Printed> got;
        if (starts_with(v.symbol, "v@")) {
            const std::string at = v.symbol.substr(2);
            for (const core::Value& t : s.doc.final_tables) {
                if (t.get("title").as_text().find("Deflection") == std::string::npos) continue;
                for (const core::Value& row : t.get("rows").as_list()) {
                    const core::Value::List& r = row.as_list();
                    const std::string place = r[1].as_text();
                    if (place == at || (place.size() > at.size() && place.substr(place.size() - at.size() - 1)    == " " + at)) {
                        got = number_of(r[3].as_text());
                    }
                }
            }
        } else {
            for (const std::string& a : s.doc.final_answers) {
                if (!starts_with(a, v.symbol + " = ")) continue;
                got = printed_value(a).second;
                if (!v.suffix.empty()) {
                    EXPECT_TRUE(a.size() >= v.suffix.size() && a.substr(a.size() - v.suffix.size()) == v.suffix)
                        << what << ": " << a << ", by hand " << v.suffix;
                }
            }
        }
        if (!got) {
            // Not every method's page states every answer (a deflection
            // table only where a deflection method ran).
            if (!starts_with(v.symbol, "v@") && !starts_with(v.symbol, "\\Delta")) ADD_FAILURE() << what << ": no printed " << v.symbol << answers;
            continue;
        }
        EXPECT_LE(std::abs(got->value - v.value), got->half_unit * TIE + v.tolerance)
            << what << ": " << v.symbol << " printed " << got->value << ", by hand " << v.value << answers;
    }
}

std::vector<HandStructure> hand_structures() {
    const auto bar = [](int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.002, std::nullopt); };
    const Scale us{true};
    std::vector<HandStructure> out;
    // (a) A propped cantilever with a couple on its span: fixed A (x = 0), a
    // free joint B at 4 m, a roller C at 6 m; 10 kN/m over the whole beam and
    // a clockwise 20 kN·m couple at 2 m; EI = 20,000 kN·m².  (The page
    // names the supports first: the roller is B, the free joint C.)  Without C the
    // cantilever's end drops wL⁴/8EI = 1620/EI under the load and
    // M₀a(L − a/2)/EI = 20·2·5/EI = 200/EI under the couple; C_y·L³/3EI =
    // 72C_y/EI takes both back: C_y = 1820/72 = 25.2778 kN, A_y = 60 − C_y =
    // 34.7222 kN, M_A = 180 + 20 − 6C_y = 48.3333 kN·m (counter-clockwise).
    // EI v = −24.1667x² + 5.78704x³ − 0.416667x⁴ + 10⟨x − 2⟩², which is 0 at
    // x = 6; at B (x = 4) EI v = −386.667 + 370.370 − 106.667 + 40 = −82.963,
    // v = −4.148 mm.  M_max⁺ where V = 34.7222 − 10x = 0, x = 3.47222:
    // −48.3333 + 34.7222²/20 + 20 = 31.9483 kN·m.
    out.push_back({"propped cantilever with a couple on its span", "SI",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 6, 0)},
                                       {section_member(1, 1, 2, false), section_member(2, 2, 3, false)},
                                       {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0),
                                        ms::MemberLoad(2, 2, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 10.0, 10.0),
                                        ms::MemberLoad(3, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, -20.0)}),
                   {{"A_y", 34.7222},
                    {"M_{A}", 48.3333},
                    {"B_y", 25.2778},
                    {"M_{max}^{+}", 31.9483},
                    {"M_{max}^{-}", -48.3333},
                    {"v@C", -82.963 / 20000.0 * 1000.0, 1e-3}}});
    // (b) A Gerber beam of two spans: pin A (0), roller B (6 m), a hinge C
    // at 8 m, a joint D at 10 m with 12 kN down, roller E at 12 m; 6 kN/m
    // over the whole beam; EI = 20,000 kN·m².  C–E on the hinge and E: 36 kN
    // at its middle, C and E take 18 kN each.  A–C: 6B_y = 48·4 + 18·8, B_y =
    // 56 kN, A_y = 48 + 18 − 56 = 10 kN; M = 10x − 3x² + 56⟨x − 6⟩ − 12⟨x −
    // 10⟩, −48 kN·m at B, +24 kN·m at D.  EI v = 1.66667x³ − 0.25x⁴ +
    // 9.33333⟨x − 6⟩³ − 2⟨x − 10⟩³ + EIΔθ_C⟨x − 8⟩ + C₁x + C₂: v(0) = 0 gives
    // C₂ = 0, v(6) = 0 gives 360 − 324 + 6C₁ = 0, C₁ = −6; v(12) = 0 gives
    // 2880 − 5184 + 2016 − 16 − 72 + 4EIΔθ_C = 0, EIΔθ_C = 94.  Then EI v(8)
    // = 853.333 − 1024 + 74.667 − 48 = −144 (−7.2 mm) and EI v(10) =
    // 1666.667 − 2500 + 597.333 − 60 + 188 = −108 (−5.4 mm).  The page
    // names the supports A, B, C (E above) and then the hinge D and the
    // loaded joint E.
    out.push_back({"Gerber beam of two spans with a hinge at 8 m", "SI",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0), ms::Node(4, 10, 0),
                                        ms::Node(5, 12, 0)},
                                       {section_member(1, 1, 2, false), section_member(2, 2, 3, false, true),
                                        section_member(3, 3, 4, false), section_member(4, 4, 5, false)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(5, "roller")},
                                       {ms::NodalLoad(1, 4, 0.0, -12.0)},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 6.0, 6.0),
                                        ms::MemberLoad(2, 2, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 6.0, 6.0),
                                        ms::MemberLoad(3, 3, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 6.0, 6.0),
                                        ms::MemberLoad(4, 4, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 6.0, 6.0)}),
                   {{"A_y", 10.0},
                    {"B_y", 56.0},
                    {"C_y", 18.0},
                    {"M_{max}^{+}", 24.0},
                    {"M_{max}^{-}", -48.0},
                    {"v@D", -144.0 / 20000.0 * 1000.0},
                    {"v@E", -108.0 / 20000.0 * 1000.0}}});
    // (c) A three-hinged portal drawn in feet and kip: pins A (0, 0) and E
    // (20, 0), knees B (0, 12) and D (20, 12), a hinge C at mid-beam (10,
    // 12); 1.2 kip/ft on the beam and 5 kip to the right at B.  ΣM_A: 20E_y =
    // 24·10 + 5·12, E_y = 15 kip, A_y = 9 kip.  C–D–E about C: 10·15 +
    // 12E_x − 12·5 = 0, E_x = −7.5 kip (to the left); A_x = −5 − E_x = 2.5
    // kip (to the right).  (A–B–C about C: −10·9 + 12·2.5 + 12·5 = 0.)
    // The knee moments: 2.5·12 = 30 kip·ft at B, 7.5·12 = 90 kip·ft at D
    // (hogging); on B–C M = −30 + 9s − 0.6s², greatest at s = 7.5: 3.75
    // kip·ft.  The page names the pins A and B, then the knees C and E
    // and the hinge D.
    out.push_back({"three-hinged portal in feet and kip", "US",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, us.length(12)), ms::Node(3, us.length(10), us.length(12)),
                                        ms::Node(4, us.length(20), us.length(12)), ms::Node(5, us.length(20), 0)},
                                       {section_member(1, 1, 2, false), section_member(2, 2, 3, false, true),
                                        section_member(3, 3, 4, false), section_member(4, 4, 5, false)},
                                       {ms::Support(1, "pin"), ms::Support(5, "pin")},
                                       {ms::NodalLoad(1, 2, us.force(5), 0.0)},
                                       {ms::MemberLoad(1, 2, "linear", 0.0, us.length(10), 0.0, -1.0, 0.0, us.intensity(1.2), us.intensity(1.2)),
                                        ms::MemberLoad(2, 3, "linear", 0.0, us.length(10), 0.0, -1.0, 0.0, us.intensity(1.2), us.intensity(1.2))}),
                   {{"A_x", 2.5}, {"A_y", 9.0}, {"B_x", -7.5}, {"B_y", 15.0}, {"M_{max}^{+}", 3.75}, {"M_{max}^{-}", -90.0}}});
    // (d) A king-post truss: pin A (0, 0), joint B (4, 0), roller C (8, 0),
    // apex D (4, 2.5); 20 kN down at B and 10 kN to the right at D; EA =
    // 400,000 kN.  ΣM_A: 8C_y = 20·4 + 10·2.5, C_y = 13.125 kN, A_y = 6.875
    // kN, A_x = 10 kN to the left.  The rafters are L = √22.25 = 4.71699 m
    // long, sin θ = 2.5/L: at C, F_CD = −13.125L/2.5 = −24.7642 kN and F_BC
    // = 13.125·4/2.5 = 21 kN; at A, F_AD = −6.875L/2.5 = −12.9717 kN, F_AB =
    // 10 + 6.875·4/2.5 = 21 kN; at B, F_BD = 20 kN.  A unit load down at B
    // gives f = 0.8 in the ties, 1 in the post, −0.2L in the rafters: ΣFfL =
    // 67.2 + 67.2 + 50 + 0.55L³ + 1.05L³ = 352.324, v_B = −0.881 mm.  The
    // page names the supports A and B (the roller), then C (4, 0) and D.
    out.push_back({"king-post truss", "SI",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0), ms::Node(4, 4, 2.5)},
                                       {bar(1, 1, 2), bar(2, 2, 3), bar(3, 1, 4), bar(4, 4, 3), bar(5, 2, 4)},
                                       {ms::Support(1, "pin"), ms::Support(3, "roller")},
                                       {ms::NodalLoad(1, 2, 0.0, -20.0), ms::NodalLoad(2, 4, 10.0, 0.0)}),
                   {{"A_x", -10.0},
                    {"A_y", 6.875},
                    {"B_y", 13.125},
                    {"F_{AC}", 21.0, 0.0, "(T)"},
                    {"F_{BC}", 21.0, 0.0, "(T)"},
                    {"F_{AD}", 12.9717, 0.0, "(C)"},
                    {"F_{BD}", 24.7642, 0.0, "(C)"},
                    {"F_{CD}", 20.0, 0.0, "(T)"},
                    {"\\Delta", 352.324 / 400000.0 * 1000.0, 1e-3}}});
    return out;
}

TEST(PrintedPages, HandWorkedStructuresReadAsPrintedByEveryMethod) {
    for (const HandStructure& h : hand_structures()) {
        const test_support::UnitsGuard guard(h.system);
        const auto cls = engine::classify(h.model);
        ASSERT_TRUE(cls) << h.name;
        std::vector<std::string> methods = offered(*cls, "primary");
        for (const std::string& m : offered(*cls, "approximate")) methods.push_back(m);
        const std::vector<std::string> deflections = offered(*cls, "deflection");
        ASSERT_FALSE(methods.empty()) << h.name;
        int read = 0;
        for (const std::string& method : methods) {
            for (const std::string& deflection : deflections.empty() ? std::vector<std::string>{""} : deflections) {
                const std::string what = h.name + " by " + method + " + " + deflection;
                SCOPED_TRACE(what);
                auto result = solver::methods::run(h.model, *cls, method,
                                                   deflection.empty() ? std::nullopt : std::optional<std::string>(deflection));
                ASSERT_TRUE(result.ok) << what << ": " << result.message;
                const Solved s{h.model, result, solution::builder::build(h.model, *cls, result, "instructor")};
                try {
                    check_page(s, method, what);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << what << ": the page could not be read back: " << e.what();
                }
                expect_hand_values(s, h, what);
                if (std::string(h.system) == "US") {
                    EXPECT_EQ(test_support::si_units_in_document(s.doc), std::vector<std::string>{}) << what;
                }
                ++read;
            }
        }
        EXPECT_GT(read, 0) << h.name;
    }
}




