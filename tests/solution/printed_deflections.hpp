// Deflections read back (printed_reading.hpp): Macaulay's EI·θ(x) and
// EI·v(x) with their constants and the deflection table, the member
// contributions of the unit load and Castigliano, and the moment-area
// deflection.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/linalg.hpp"
#include "solution/printed_reading.hpp"
#include "units.hpp"

namespace printed {

// ---------------------------------------------------------------------------
// Macaulay: EI·θ(x) and EI·v(x) as printed, evaluated at a point.

// Σ terms of "c x^{n}", "c\langle x - a \rangle^{n}", "c x", a bare c.
inline double macaulay_at(std::string_view expr, double x) {
    double sum = 0.0;
    for (auto [sign, piece] : signed_pieces(expr)) {
        if (starts_with(piece, "-")) {
            sign = -sign;
            piece = piece.substr(1);
        }
        std::size_t pos = 0;
        const auto c = read_number(piece, pos);
        if (!c) throw std::runtime_error("no coefficient: " + piece);
        std::string_view rest = std::string_view(piece).substr(pos);
        double base = x;
        bool bracket = false;
        if (starts_with(rest, "\\langle x - ")) {
            std::size_t p = 12;
            const double a = read_number(rest, p)->value;
            rest = rest.substr(rest.find("\\rangle") + 7);
            base = x - a;
            bracket = true;
        } else if (starts_with(rest, "x")) {
            rest.remove_prefix(1);
        } else if (rest.empty()) {
            sum += sign * c->value;
            continue;
        } else {
            throw std::runtime_error("unread term: " + piece);
        }
        int n = 1;
        if (starts_with(rest, "^{")) n = static_cast<int>(*core::num::parse_integer(rest.substr(2, rest.find('}') - 2)));
        double v = 0.0;
        if (bracket && base < 0.0) {
            v = 0.0;
        } else if (n == 0) {
            v = 1.0;
        } else {
            v = std::pow(base, n);
        }
        sum += sign * c->value * v;
    }
    return sum;
}

// A printed EI·θ(x) or EI·v(x) split into its numbers and the unknown
// slope jump of each internal hinge, "EI\,\Delta\theta_{C}\langle x - 4.00
// \rangle^{0}": the symbol and the hinge's x.
struct Curve {
    std::string numbers;
    std::vector<std::pair<std::string, double>> jumps;
};

inline Curve curve_of(std::string_view expr) {
    Curve out;
    for (auto [sign, piece] : signed_pieces(expr)) {
        if (starts_with(piece, "EI\\,\\Delta\\theta_{")) {
            const std::size_t close = piece.find('}');
            std::size_t p = piece.find("\\langle x - ");
            if (p == std::string::npos) throw std::runtime_error("a jump without its bracket: " + piece);
            p += 12;
            out.jumps.emplace_back(piece.substr(4, close + 1 - 4), read_number(piece, p)->value);
            continue;
        }
        if (!out.numbers.empty()) out.numbers += sign < 0 ? " - " : " + ";
        else if (sign < 0) out.numbers += "-";
        out.numbers += piece;
    }
    return out;
}

// The boundary conditions as printed, in order, taken as a reader takes
// them: each one that is not implied by those before (the unknowns being
// C₁, C₂ and a slope jump per internal hinge) until there are as many as
// unknowns, solved with the printed EI·θ(x) and EI·v(x), give the printed
// C₁, C₂ and jumps; then the printed curve with the printed constants gives
// the deflections of the final table.
inline void check_macaulay(const Solved& s, const std::string& what) {
    // Where EI varies along the beam the curve is integrated member by
    // member ("Elastic curve") and no EI θ(x) or EI v(x) is printed.
    if (const auto* section = s.doc.section("deflection")) {
        for (const auto& st : section->steps) {
            if (st.title == "Elastic curve") return;
        }
    }
    std::string zero_slope;
    std::optional<Curve> theta, v;
    std::optional<Printed> x_max;
    std::vector<std::pair<bool, double>> conditions;  // (slope?, x)
    std::map<std::string, Printed> printed;
    for (const Equation& e : lines_of(s.doc, "deflection")) {
        const std::string& t = e.latex;
        if (starts_with(t, "EI\\,\\theta(x) = ") && t.ends_with(" = 0")) {
            zero_slope = t.substr(16, t.size() - 16 - 4);
        } else if (constexpr std::string_view at = "\\mathrm{at}\\ x = ";
                   starts_with(t, "v_{max} = ") && t.find(at) != std::string::npos) {
            x_max = number_of(t.substr(t.find(at) + at.size()));
        } else if (starts_with(t, "EI\\,\\theta(x) = ")) {
            theta = curve_of(t.substr(16, t.rfind(" + C_1") - 16));
        } else if (starts_with(t, "EI\\,v(x) = ")) {
            v = curve_of(t.substr(11, t.rfind(" + C_1 x + C_2") - 11));
        } else if (starts_with(t, "v(") || starts_with(t, "\\theta(")) {
            std::size_t p = t.find('(') + 1;
            conditions.emplace_back(t[0] == '\\', read_number(t, p)->value);
        } else if (starts_with(t, "C_1 = ")) {
            const std::size_t comma = t.find(",\\quad ");
            printed["C_1"] = printed_value(t.substr(0, comma)).second;
            printed["C_2"] = printed_value(t.substr(comma + 7)).second;
        } else if (starts_with(t, "EI\\,\\Delta\\theta_{")) {
            const auto [symbol, p] = printed_value(t);
            printed[symbol.substr(4)] = p;
        }
    }
    ASSERT_TRUE(theta && v) << what;
    std::vector<std::string> unknowns{"C_1", "C_2"};
    for (const auto& [symbol, x] : v->jumps) unknowns.push_back(symbol);
    ASSERT_EQ(theta->jumps.size(), v->jumps.size()) << what << ": EI θ(x) and EI v(x) jump at other hinges";
    const auto row_of = [&](bool slope, double x) {
        Linear l;
        if (slope) {
            l.constant = macaulay_at(theta->numbers, x);
            l.coef["C_1"] = 1.0;
            for (const auto& [symbol, xh] : theta->jumps) l.coef[symbol] = x >= xh ? 1.0 : 0.0;
        } else {
            l.constant = macaulay_at(v->numbers, x);
            l.coef["C_1"] = x;
            l.coef["C_2"] = 1.0;
            for (const auto& [symbol, xh] : v->jumps) l.coef[symbol] = std::max(0.0, x - xh);
        }
        return l;
    };
    std::vector<Linear> eqs;
    {
        std::vector<std::vector<double>> taken;
        for (const auto& [slope, x] : conditions) {
            if (eqs.size() == unknowns.size()) break;
            const Linear l = row_of(slope, x);
            std::vector<double> row;
            for (const std::string& u : unknowns) row.push_back(l.coef.contains(u) ? l.coef.at(u) : 0.0);
            taken.push_back(row);
            core::linalg::Matrix m(static_cast<core::linalg::Index>(taken.size()),
                                   static_cast<core::linalg::Index>(unknowns.size()));
            for (std::size_t i = 0; i < taken.size(); ++i) {
                for (std::size_t j = 0; j < unknowns.size(); ++j) {
                    m(static_cast<core::linalg::Index>(i), static_cast<core::linalg::Index>(j)) = taken[i][j];
                }
            }
            if (core::linalg::matrix_rank(m) < static_cast<core::linalg::Index>(taken.size())) {
                taken.pop_back();
                continue;
            }
            eqs.push_back(l);
        }
    }
    ASSERT_EQ(eqs.size(), unknowns.size()) << what << ": the printed conditions do not fix the unknowns";
    for (const std::string& u : unknowns) ASSERT_TRUE(printed.contains(u)) << what << ": no printed " << u;
    expect_printed(solve_printed(eqs, unknowns), printed, what);
    // θ(x) = 0 as printed has its root where the maximum is printed: the
    // slope changes sign across half a unit of the printed x.
    if (!zero_slope.empty()) {
        ASSERT_TRUE(x_max.has_value()) << what;
        const double below = macaulay_at(zero_slope, x_max->value - x_max->half_unit * TIE);
        const double above = macaulay_at(zero_slope, x_max->value + x_max->half_unit * TIE);
        EXPECT_LE(below * above, 0.0) << what << ": EI θ(x) = " << zero_slope << " has no root at x = " << x_max->value;
    }
    // The printed curve with the printed constants at each point of the
    // deflection table: EI·v over the beam's EI (in the deflection unit), or
    // EI·v itself where EI is a symbol.
    const auto& first = s.model.members().front();
    const bool numeric = first.E().has_value() && first.I().has_value();
    const double ei = numeric ? units::to_display(*first.E() * *first.I(), "rigidity") : 1.0;
    const double per_length = numeric ? units::quantity("deflection").factor / units::quantity("length").factor : 1.0;
    const auto curve_at = [&](double x) {
        double sum = macaulay_at(v->numbers, x) + printed.at("C_1").value * x + printed.at("C_2").value;
        for (const auto& [symbol, xh] : v->jumps) sum += printed.at(symbol).value * std::max(0.0, x - xh);
        return sum / ei * per_length;
    };
    std::size_t read = 0;
    for (const core::Value& t : s.doc.final_tables) {
        if (t.get("title").as_text().find("Deflection") == std::string::npos) continue;
        int member = 0;
        for (const core::Value& row : t.get("rows").as_list()) {
            const core::Value::List& r = row.as_list();
            if (r.size() < 4) continue;
            if (!r[0].as_text().empty()) ++member;  // each member's rows, in the model's order
            const std::string xs = r[2].as_text(), vs = r[3].as_text();
            if (xs == "\u2014" || vs == "\u2014" || vs.find("EI") != std::string::npos) continue;
            const auto& m = s.model.members()[static_cast<std::size_t>(member - 1)];
            const double xi = units::to_display(s.model.node(m.i()).x(), "length");
            const double xj = units::to_display(s.model.node(m.j()).x(), "length");
            const Printed px = number_of(xs), pv = number_of(vs);
            // The ends and the midspan where the table prints them, else the
            // printed x (of an extreme, where the slope is zero).
            double local = px.value;
            bool station = false;
            for (const double c : {0.0, std::abs(xj - xi) / 2.0, std::abs(xj - xi)}) {
                if (std::abs(c - px.value) <= px.half_unit * TIE && (!station || std::abs(c - px.value) < std::abs(local - px.value))) {
                    local = c;
                    station = true;
                }
            }
            const double x = xi + (xj >= xi ? local : -local);
            double got = curve_at(x);
            // An extreme inside a member: the reader finds it about the
            // printed x, within half a unit of it.
            if (!station) {
                for (int k = -10; k <= 10; ++k) {
                    const double g = curve_at(x + k * px.half_unit / 10.0);
                    if (std::abs(g - pv.value) < std::abs(got - pv.value)) got = g;
                }
            }
            // A millionth of the value more for the analysis's own curve,
            // which the table prints, where it lies on a rounding tie.
            EXPECT_LE(std::abs(got - pv.value), pv.half_unit * TIE + 1e-6 * std::abs(pv.value))
                << what << ": the printed EI v(x) at x = " << x << " gives " << got << ", the deflection table prints "
                << pv.value;
            ++read;
        }
    }
    EXPECT_GT(read, 0u) << what << ": no deflection table read";
}

// Unit load and Castigliano: the member contributions as printed add up to
// the printed displacement.
inline void check_virtual_work_sum(const Solved& s, const std::string& what) {
    const core::Value& table = table_of(s.doc, "deflection", "Member contributions");
    const bool bars = table.get("columns").as_list().size() == 6;  // N, n, L, AE and NnL/AE
    // The deflection unit per length unit: mm per m, or in per ft.
    const double small_per_length = units::quantity("deflection").factor / units::quantity("length").factor;
    double sum = 0.0;
    for (const core::Value& row : table.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        const Printed contribution = number_of(r.back().as_text());
        sum += contribution.value;
        if (!bars) continue;
        // A bar's row: N·n·L/AE with its printed factors is its printed
        // contribution (N·n·L when AE is a symbol).
        double v = number_of(r[1].as_text()).value * number_of(r[2].as_text()).value * number_of(r[3].as_text()).value;
        if (r[4].as_text() != "AE") v = v / number_of(r[4].as_text()).value * small_per_length;
        EXPECT_LE(std::abs(v - contribution.value), contribution.half_unit * TIE)
            << what << ", bar " << r[0].as_text() << ": its printed factors give " << v << ", the table prints "
            << contribution.value;
    }
    // The truss members of a frame add their NnL/AE, tabulated apart, in the
    // unit of the bending members' column.
    const auto unit_in = [](const core::Value& t) {
        const std::string last = t.get("columns").as_list().back().as_text();
        const std::size_t open = last.rfind('(');
        return open == std::string::npos ? std::string() : last.substr(open);
    };
    for (const auto& section : s.doc.sections) {
        if (section.key != "deflection") continue;
        for (const auto& st : section.steps) {
            if (st.title != "Truss members" || !st.table) continue;
            EXPECT_EQ(unit_in(*st.table), unit_in(table)) << what << ": the truss members' share in another unit";
            for (const core::Value& row : st.table->get("rows").as_list()) {
                sum += number_of(row.as_list().back().as_text()).value;
            }
        }
    }
    std::optional<Printed> printed;
    for (const Equation& e : lines_of(s.doc, "deflection")) {
        if (e.role != "result" || !starts_with(e.latex, "\\Delta = ")) continue;
        const std::string& t = e.latex;
        if (t.find("\\frac{") != std::string::npos) {
            printed = number_of(t.substr(t.find("\\frac{") + 6));  // Δ per 1/EI or 1/AE
        } else {
            printed = number_of(t.substr(t.rfind(" = ") + 3));     // Δ in mm
        }
    }
    ASSERT_TRUE(printed.has_value()) << what;
    EXPECT_LE(std::abs(sum - printed->value), printed->half_unit * TIE)
        << what << ": the printed contributions add up to " << sum << ", the document prints "
        << printed->value;
}

// Moment-area (and the conjugate beam's sum): the slope, the position and
// the deviation, substituted into v = θ(x − x_ref) + t as the document
// prints that line, give the printed deflection (in millimetres or inches,
// or EI·v when EI is a symbol), the maximum's "v_{max}" or, at a point the
// analysis was asked for, "v".
inline void check_moment_area(const Solved& s, const std::string& what) {
    std::optional<std::string> substituted;
    std::optional<Printed> printed;
    const bool symbolic = !s.model.members().front().E().has_value();
    for (const Equation& e : lines_of(s.doc, "deflection")) {
        std::string t = e.latex;
        if (starts_with(t, "v_{max} = ")) t = "v = " + t.substr(10);
        if (e.role == "substituted") {
            for (const std::string sym : {"v", "\\bar{M}_{max}", "\\bar{M}", "v_{max}"}) {
                for (const std::string lead : {"", "EI\\,"}) {
                    if (starts_with(t, lead + sym + " = ")) substituted = t.substr(lead.size() + sym.size() + 3);
                }
            }
        }
        if (e.role == "result" && symbolic && starts_with(t, "v = \\frac{")) {
            printed = number_of(t.substr(10, t.find("\\ ") - 10));  // EI·v
        } else if (e.role == "result" && starts_with(t, "v = ")) {
            const std::string value = e.latex.substr(0, e.latex.find("\\quad"));
            const std::string small = value.substr(value.rfind(" = ") + 3);
            ASSERT_NE(small.find(units::quantity("deflection").unit), std::string::npos) << what << ": " << e.latex;
            printed = number_of(small.substr(0, small.find("\\ ")));
        }
    }
    ASSERT_TRUE(substituted.has_value()) << what << ": no substituted line of the deflection";
    ASSERT_TRUE(printed.has_value()) << what;
    double v = 0.0;  // in the display length unit
    for (auto [sign, piece] : signed_pieces(*substituted)) {
        if (starts_with(piece, "-")) {
            sign = -sign;
            piece = piece.substr(1);
        }
        if (starts_with(piece, "\\frac{")) {  // "\frac{t·EI}{EI}"
            const std::size_t mid = piece.find("}{");
            v += sign * number_of(piece.substr(6, mid - 6)).value /
                 number_of(piece.substr(mid + 2, piece.size() - mid - 3)).value;
        } else if (starts_with(piece, "(")) {  // "(θ)(x - x_ref)"
            const std::size_t mid = piece.find(")(");
            const Linear arm = linear(piece.substr(mid + 2, piece.size() - mid - 3));
            ASSERT_TRUE(arm.coef.empty()) << what << ": " << piece;
            v += sign * number_of(piece.substr(1, mid - 1)).value * arm.constant;
        } else {
            v += sign * number_of(piece).value;
        }
    }
    // The deflection unit per length unit: mm per m, or in per ft.
    const double small_per_length = units::quantity("deflection").factor / units::quantity("length").factor;
    expect_substituted(symbolic ? v : small_per_length * v, *printed, what + ", v_max = " + *substituted);
}

}  // namespace printed
