// The working of the indeterminate methods read back (printed_reading.hpp):
// the three-moment equations and their table of spans, slope-deflection's
// system and its substitution, the force method's system, its tables and a
// truss's superposition, Kani's end moments, moment distribution's table,
// cycles, sway correction and superposition, and the matrix stiffness
// method's reduced system.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "solution/printed_reading.hpp"

namespace printed {

// Three-moment equations: "\mathrm{Support\ B:}\ … = rhs", known moments
// "M_{A} = 0\ … (known)" and the support moments as results.
inline void check_three_moment(const Solved& s, const std::string& what) {
    std::vector<Linear> eqs;
    std::map<std::string, double> known;
    std::map<std::string, Printed> printed;
    for (const Equation& e : lines_of(s.doc, "three_moment")) {
        if (starts_with(e.latex, "\\mathrm{Support\\ ")) {
            const auto [lhs, rhs] = sides(after_label(e.latex));
            Linear l = linear(lhs);
            l.constant -= number_of(rhs).value;
            eqs.push_back(l);
        } else if (e.role == "result" && starts_with(e.latex, "M_{")) {
            const auto [symbol, p] = printed_value(e.latex);
            printed[symbol] = p;
        } else if (e.latex.find("\\mathrm{(known)}") != std::string::npos ||
                   e.latex.find("\\mathrm{(overhang)}") != std::string::npos) {
            const auto [symbol, p] = printed_value(e.latex);
            known[symbol] = p.value;
        }
    }
    // An overhang's moment is a result of its own step, then a known value.
    for (const auto& [symbol, value] : known) printed.erase(symbol);
    // A single span whose end moments are all known has nothing to solve.
    if (eqs.empty() && printed.empty()) return;
    expect_printed(solve_printed(eqs, keys_of(printed), known), printed, what);
}

// The three-moment equations against the table of spans beside them: for a
// support between spans P and Q the coefficients are L_P/E_PI_P, 2(L_P/E_PI_P
// + L_Q/E_QI_Q) and L_Q/E_QI_Q (L alone when EI is a symbol) and the
// right-hand side −(6Ax̄/L)_P/E_PI_P − (6Ax̄/L)_Q/E_QI_Q, the first from the
// left of P and the second from the right of Q; a fixed end takes the span
// on its one side.  Computed from the table's printed numbers, each agrees
// with the printed one to the precision both are printed with.
inline void check_three_moment_table(const Solved& s, const std::string& what) {
    const core::Value& t = table_of(s.doc, "three_moment", "Simple-span moment diagrams");
    struct Span {
        Printed L, EI, left, right;
        bool symbolic = false;
    };
    std::map<std::string, Span> spans;  // "AB" → its row
    for (const core::Value& row : t.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        Span sp;
        sp.L = number_of(r[1].as_text());
        sp.symbolic = r[2].as_text() == "EI";
        sp.EI = sp.symbolic ? Printed{1.0, 0.0} : number_of(r[2].as_text());
        sp.left = number_of(r[3].as_text());
        sp.right = number_of(r[4].as_text());
        spans[r[0].as_text()] = sp;
    }
    // value, and its uncertainty from the rounding of the table's numbers.
    struct Uncertain {
        double value = 0.0;
        double error = 0.0;
    };
    const auto over_EI = [](const Printed& p, const Span& sp) {
        const double v = p.value / sp.EI.value;
        return Uncertain{v, std::abs(v) * (p.half_unit / std::abs(p.value == 0.0 ? 1.0 : p.value) +
                                           sp.EI.half_unit / sp.EI.value)};
    };
    const auto expect_near = [&](const Uncertain& want, const Printed& got, const std::string& item) {
        EXPECT_LE(std::abs(want.value - got.value), (want.error + got.half_unit) * TIE)
            << what << ", " << item << ": the table gives " << want.value << ", the equation prints "
            << got.value;
    };
    std::size_t checked = 0, lines = 0;
    for (const Equation& e : lines_of(s.doc, "three_moment")) {
        if (!starts_with(e.latex, "\\mathrm{Support\\ ")) continue;
        ++lines;
        constexpr std::size_t at = std::string_view("\\mathrm{Support\\ ").size();
        const std::string label = e.latex.substr(at, e.latex.find(":}") - at);
        const std::string support = label.substr(0, label.find("\\ "));
        // The moment symbols in order along the beam and the spans beside.
        const auto [lhs, rhs] = sides(after_label(e.latex));
        std::vector<std::pair<std::string, Printed>> terms;
        for (auto [sign, piece] : signed_pieces(lhs)) {
            if (starts_with(piece, "-")) {
                sign = -sign;
                piece = piece.substr(1);
            }
            std::size_t pos = 0;
            Printed c = read_number(piece, pos).value_or(Printed{1.0, 0.0});
            c.value *= sign;
            terms.emplace_back(trim(std::string_view(piece).substr(pos)), c);
        }
        const Printed right_side = number_of(rhs);
        const auto span_of = [&](const std::string& a, const std::string& b) -> const Span* {
            for (const auto& [name, sp] : spans) {
                if (name == a + b || name == b + a) return &sp;
            }
            return nullptr;
        };
        // "M_{B}" → "B".
        const auto letter = [](const std::string& sym) { return sym.substr(3, sym.find('}') - 3); };
        const bool fixed_left = label.find("fixed,\\ left") != std::string::npos;
        const bool fixed_right = label.find("fixed,\\ right") != std::string::npos;
        if (!fixed_left && !fixed_right) {
            if (terms.size() != 3) continue;  // a split moment at a couple
            const Span* P = span_of(letter(terms[0].first), support);
            const Span* Q = span_of(support, letter(terms[2].first));
            if (P == nullptr || Q == nullptr) continue;
            const Uncertain lp = over_EI(P->L, *P), lq = over_EI(Q->L, *Q);
            expect_near(lp, terms[0].second, label + ", left coefficient");
            expect_near({2.0 * (lp.value + lq.value), 2.0 * (lp.error + lq.error)}, terms[1].second,
                        label + ", middle coefficient");
            expect_near(lq, terms[2].second, label + ", right coefficient");
            const Uncertain rp = over_EI(P->left, *P), rq = over_EI(Q->right, *Q);
            expect_near({-(rp.value + rq.value), rp.error + rq.error}, right_side, label + ", right-hand side");
            ++checked;
        } else {
            if (terms.size() != 2) continue;
            const std::string other = letter(terms[fixed_right ? 1 : 0].first);
            const Span* Q = span_of(support, other);
            if (Q == nullptr) continue;
            const Uncertain l = over_EI(Q->L, *Q);
            const std::size_t own = fixed_right ? 0 : 1;
            expect_near({2.0 * l.value, 2.0 * l.error}, terms[own].second, label + ", own coefficient");
            expect_near(l, terms[1 - own].second, label + ", far coefficient");
            const Uncertain r = over_EI(fixed_right ? Q->right : Q->left, *Q);
            expect_near({-r.value, r.error}, right_side, label + ", right-hand side");
            ++checked;
        }
    }
    // A single span whose end moments are known has no support line.
    if (lines > 0) {
        EXPECT_GT(checked, 0u) << what;
    }
}

// Slope-deflection: the member-end lines M = const + Σ c·unknown, the joint
// equations Σ M = applied, the sway equations Σ (M_i + M_j)(ψ) + (work) = 0
// and the displacements as results.
inline void check_slope_deflection(const Solved& s, const std::string& what) {
    std::map<std::string, Linear> ends;
    std::vector<Linear> eqs;
    std::map<std::string, Printed> printed;
    const auto end_sum = [&](Linear& into, const std::string& symbol, double factor) {
        if (!ends.contains(symbol)) throw std::runtime_error("no end moment " + symbol);
        into.constant += factor * ends.at(symbol).constant;
        for (const auto& [u, c] : ends.at(symbol).coef) into.coef[u] += factor * c;
    };
    for (const Equation& e : lines_of(s.doc, "slope_deflection")) {
        if (e.role == "substituted") {
            const std::size_t eq = e.latex.find(" = ");
            ends[e.latex.substr(0, eq)] = linear(std::string_view(e.latex).substr(eq + 3));
        } else if (starts_with(e.latex, "\\mathrm{Joint\\ ")) {
            const auto [lhs, rhs] = sides(after_label(e.latex));
            Linear l;
            for (const auto& [sign, symbol] : signed_pieces(lhs)) end_sum(l, symbol, sign);
            l.constant -= number_of(rhs).value;
            eqs.push_back(l);
        } else if (starts_with(e.latex, "\\mathrm{Sway\\ ")) {
            const auto [lhs, rhs] = sides(after_label(e.latex));
            EXPECT_EQ(rhs, "0");
            Linear l;
            for (const auto& [sign, piece] : signed_pieces(lhs)) {
                // "(M_{AB} + M_{BA})(-0.25)" or the work term "(-20.000)".
                const std::size_t mid = piece.find(")(");
                const std::string inner_last = piece.substr(mid == std::string::npos ? 1 : mid + 2);
                const double factor = sign * number_of(inner_last.substr(0, inner_last.size() - 1)).value;
                if (mid == std::string::npos) {
                    l.constant += factor;
                    continue;
                }
                for (const auto& [s2, symbol] : signed_pieces(piece.substr(1, mid - 1))) {
                    end_sum(l, symbol, s2 * factor);
                }
            }
            eqs.push_back(l);
        } else if (e.role == "result" && e.latex.find("M_{") == std::string::npos) {
            const auto [symbol, p] = printed_value(e.latex);
            printed[symbol] = p;
        }
    }
    // A structure whose joints cannot turn or sway has nothing to solve.
    if (eqs.empty() && printed.empty()) return;
    expect_printed(solve_printed(eqs, keys_of(printed)), printed, what);
}

// Moment distribution's sway correction: "R + (A₁)λ₁ + … = 0" and the
// multipliers λ as results.
inline void check_sway_correction(const Solved& s, const std::string& what) {
    std::vector<Linear> eqs;
    std::map<std::string, Printed> printed;
    for (const Equation& e : lines_of(s.doc, "moment_distribution")) {
        if (e.role == "substituted") {
            const auto [lhs, rhs] = sides(e.latex);
            EXPECT_EQ(rhs, "0");
            Linear l;
            for (const auto& [sign, piece] : signed_pieces(lhs)) {
                if (!starts_with(piece, "(")) {
                    l.constant += sign * number_of(piece).value;
                    continue;
                }
                const std::size_t close = piece.find(')');
                l.coef[piece.substr(close + 1)] += sign * number_of(piece.substr(1, close - 1)).value;
            }
            eqs.push_back(l);
        } else if (e.role == "result" && starts_with(e.latex, "\\lambda_{")) {
            const auto [symbol, p] = printed_value(e.latex);
            printed[symbol] = p;
        }
    }
    ASSERT_FALSE(eqs.empty()) << what << ": no sway equations";
    expect_printed(solve_printed(eqs, keys_of(printed)), printed, what);
}

// Force method: the compatibility lines "\frac{1}{EI}\left(Δ + Σ f·X\right)
// = 0" (or without the factor, or "\mathrm{Axial:}\ … = 0") and the
// redundants "X_{1} = … = value" as results.
inline void check_force_method(const Solved& s, const std::string& what) {
    std::vector<Linear> eqs;
    std::map<std::string, Printed> printed;
    for (const Equation& e : lines_of(s.doc, "force_method")) {
        if (e.role == "substituted") {
            std::string body = sides(e.latex).first;
            if (starts_with(body, "\\mathrm{Axial:}\\ ")) body = after_label(body);
            const std::size_t left = body.find("\\left(");
            if (left != std::string::npos) {
                body = body.substr(left + 6, body.rfind("\\right)") - left - 6);
            }
            eqs.push_back(linear(body));
        } else if (e.role == "result" && starts_with(e.latex, "X_{")) {
            const auto [symbol, p] = printed_value(e.latex);
            printed[symbol] = p;
        }
    }
    expect_printed(solve_printed(eqs, keys_of(printed)), printed, what);
}

// Kani: each final end moment M_ij = FEM_ij + 2M'_ij + M'_ji + M''_ij from
// the fixed-end moment table, the last cycle of the iteration table and the
// sway contributions of the members that sway.
inline void check_kani(const Solved& s, const std::string& what) {
    const core::Value::List& fem_rows = table_of(s.doc, "kani", "Fixed-end moments").get("rows").as_list();
    const core::Value& it = table_of(s.doc, "kani", "Iteration of rotation contributions");
    // The factors, the joint sums and the iteration are each written alike.
    for (const char* title : {"Rotation factors", "Joint fixed-end moment sums", "Iteration of rotation contributions"}) {
        EXPECT_LE(decimals_of_cells(table_of(s.doc, "kani", title)).size(), 1u) << what << ": " << title
                                                                                << " written unevenly";
    }
    const core::Value::List& columns = it.get("columns").as_list();
    const core::Value::List& last = it.get("rows").as_list().back().as_list();
    std::map<std::string, double> rotation;  // "MAB" → M'AB of the last cycle
    for (std::size_t k = 1; k < columns.size(); ++k) {
        rotation[columns[k].as_text()] = number_of(last[k].as_text()).value;
    }
    const auto contribution = [&](const std::string& plain_end) {
        return rotation.contains(plain_end) ? rotation.at(plain_end) : 0.0;
    };
    // M'' of each member that sways, the same at both of its ends; a frame
    // that cannot sway has no such table.
    std::map<std::string, double> sway;
    for (const auto& section : s.doc.sections) {
        if (section.key != "kani") continue;
        for (const auto& step : section.steps) {
            if (step.title != "Sway contributions" || !step.table) continue;
            for (const core::Value& row : step.table->get("rows").as_list()) {
                sway[row.as_list()[0].as_text()] = number_of(row.as_list()[1].as_text()).value;
            }
        }
    }
    std::size_t member = 0;
    for (const Equation& e : lines_of(s.doc, "kani")) {
        if (e.role != "result") continue;
        ASSERT_LT(member, fem_rows.size()) << what;
        const core::Value::List& fem = fem_rows[member++].as_list();
        const std::size_t comma = e.latex.find(",\\quad ");
        const auto [end_i, m_i] = printed_value(e.latex.substr(0, comma));
        const auto [end_j, m_j] = printed_value(e.latex.substr(comma + 7));
        // "M_{AB}" → "MAB", "MBA".
        const std::string ij = "M" + end_i.substr(3, end_i.size() - 4);
        const std::string ji = "M" + end_j.substr(3, end_j.size() - 4);
        const double m2 = sway.contains(fem[0].as_text()) ? sway.at(fem[0].as_text()) : 0.0;
        const double fem_i = number_of(fem[3].as_text()).value + m2;
        const double fem_j = number_of(fem[4].as_text()).value + m2;
        EXPECT_LE(std::abs(fem_i + 2.0 * contribution(ij) + contribution(ji) - m_i.value),
                  m_i.half_unit * TIE)
            << what << ": " << end_i;
        EXPECT_LE(std::abs(fem_j + 2.0 * contribution(ji) + contribution(ij) - m_j.value),
                  m_j.half_unit * TIE)
            << what << ": " << end_j;
    }
    EXPECT_EQ(member, fem_rows.size()) << what;
}

// Slope-deflection: the printed displacements substituted into the printed
// member-end equations give the printed final end moments.
inline void check_sd_substitution(const Solved& s, const std::string& what) {
    std::map<std::string, Linear> ends;
    std::map<std::string, double> values;
    std::map<std::string, Printed> finals;
    for (const auto& section : s.doc.sections) {
        if (section.key != "slope_deflection") continue;
        for (const auto& step : section.steps) {
            for (const Equation& e : step.equations) {
                if (e.role == "substituted") {
                    const std::size_t eq = e.latex.find(" = ");
                    ends[e.latex.substr(0, eq)] = linear(std::string_view(e.latex).substr(eq + 3));
                } else if (e.role == "result" && step.title == "Final member-end moments") {
                    const std::size_t comma = e.latex.find(",\\quad ");
                    for (const std::string& half : {e.latex.substr(0, comma), e.latex.substr(comma + 7)}) {
                        const auto [symbol, p] = printed_value(half);
                        finals[symbol] = p;
                    }
                } else if (e.role == "result") {
                    const auto [symbol, p] = printed_value(e.latex);
                    values[symbol] = p.value;
                }
            }
        }
    }
    ASSERT_FALSE(finals.empty()) << what;
    for (const auto& [symbol, p] : finals) {
        ASSERT_TRUE(ends.contains(symbol)) << what << ": " << symbol;
        expect_substituted(evaluate(ends.at(symbol), values, what), p, what + ", " + symbol);
    }
}

// Moment distribution with sway: the moments of the distribution without
// sway and of each sway case, as the sway step tabulates them, superposed
// with the printed multipliers, M = M_nonsway + Σ λ_k M_k, give the printed
// final moments.
inline void check_md_superposition(const Solved& s, const std::string& what) {
    std::map<std::string, double> lambda;  // "1" → λ₁
    std::map<std::string, Printed> finals;  // "MAD" → M_AD
    std::set<std::string> by_statics;       // the ends of overhangs
    for (const Equation& e : lines_of(s.doc, "moment_distribution")) {
        if (e.role != "result") continue;
        if (starts_with(e.latex, "\\lambda_{")) {
            const auto [symbol, p] = printed_value(e.latex);
            lambda[symbol.substr(9, symbol.size() - 10)] = p.value;
            continue;
        }
        for (const std::string& half : {e.latex.substr(0, e.latex.find(",\\quad ")),
                                        e.latex.substr(e.latex.find(",\\quad ") + 7)}) {
            const auto [symbol, p] = printed_value(half.substr(0, half.find("\\ ")));
            finals["M" + symbol.substr(3, symbol.size() - 4)] = p;
            if (e.latex.find("\\mathrm{(overhang,") != std::string::npos) {
                by_statics.insert("M" + symbol.substr(3, symbol.size() - 4));
            }
        }
    }
    const core::Value& t = table_of(s.doc, "moment_distribution", "Sway correction");
    const core::Value::List& columns = t.get("columns").as_list();
    std::map<std::string, double> sum;
    bool nonsway = false;
    for (const core::Value& row : t.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        const std::string label = r[0].as_text();
        double factor = 1.0;
        if (label == "Non-sway") {
            nonsway = true;
        } else {
            ASSERT_TRUE(starts_with(label, "Sway case ")) << what << ": row " << label;
            ASSERT_TRUE(lambda.contains(label.substr(10))) << what << ": no multiplier of " << label;
            factor = lambda.at(label.substr(10));
        }
        for (std::size_t k = 1; k < columns.size(); ++k) {
            sum[columns[k].as_text()] += factor * number_of(r[k].as_text()).value;
        }
    }
    ASSERT_TRUE(nonsway) << what;
    ASSERT_EQ(t.get("rows").as_list().size(), lambda.size() + 1) << what;
    // Every end the distribution works has its column; an overhang's root
    // end has one too, its far end none.
    for (const auto& [end, p] : finals) {
        if (!sum.contains(end)) {
            EXPECT_TRUE(by_statics.contains(end)) << what << ": no column of " << end;
            continue;
        }
        expect_substituted(sum.at(end), p, what + ", " + end);
    }
    for (const auto& [end, v] : sum) EXPECT_TRUE(finals.contains(end)) << what << ": no final moment " << end;
}

// The cycles of a moment distribution as its reader works them, with the
// printed numbers: a balancing moment is −DF times the joint's unbalanced
// moment (the sum of the cells above at that joint's ends), and a carry-over
// half the balancing moment at the member's other end in the row above.
// Columns are "MXY", X the joint of the end and Y the far one.
inline void check_md_cycles(const Solved& s, const core::Value& t, const std::string& what) {
    const core::Value& factors = table_of(s.doc, "moment_distribution", "Stiffness and distribution factors");
    const core::Value::List& columns = t.get("columns").as_list();
    std::map<std::size_t, Printed> df;
    for (const core::Value& row : factors.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        if (r.front().as_text() != "DF") continue;
        for (std::size_t c = 1; c < r.size() && c < columns.size(); ++c) {
            if (r[c].as_text() != "\u2014") df[c] = number_of(r[c].as_text());
        }
    }
    // A couple applied at a joint has a column of its own there, "Couple at
    // E": it counts in that joint's unbalanced moment.
    const std::string couple_at = "Couple at ";
    const auto is_couple = [&](std::size_t c) { return starts_with(columns[c].as_text(), couple_at); };
    for (std::size_t c = 1; c < columns.size(); ++c) {
        const std::size_t size = is_couple(c) ? columns[c].as_text().size() - couple_at.size() + 2 : columns[c].as_text().size();
        if (size != 3) return;  // joint names of one letter only
    }
    const auto joint = [&](std::size_t c) {
        return is_couple(c) ? columns[c].as_text().back() : columns[c].as_text()[1];
    };
    const auto far = [&](std::size_t c) -> std::optional<std::size_t> {
        if (is_couple(c)) return std::nullopt;
        const std::string name = columns[c].as_text();
        const std::string other = std::string("M") + name[2] + name[1];
        for (std::size_t k = 1; k < columns.size(); ++k) {
            if (columns[k].as_text() == other) return k;
        }
        return std::nullopt;
    };
    const core::Value::List& rows = t.get("rows").as_list();
    std::vector<double> sum(columns.size(), 0.0), open(columns.size(), 0.0);
    const core::Value::List* above = nullptr;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const core::Value::List& row = rows[r].as_list();
        const std::string label = row.front().as_text();
        for (std::size_t c = 1; c < row.size(); ++c) {
            const std::string cell = row[c].as_text();
            if (cell.empty()) continue;
            const Printed p = number_of(cell);
            if (starts_with(label, "Bal ") && df.contains(c)) {
                double unbalanced = 0.0, rounding = 0.0;
                for (std::size_t k = 1; k < columns.size(); ++k) {
                    if (joint(k) != joint(c)) continue;
                    unbalanced += sum[k];
                    rounding += open[k];
                }
                const Printed& f = df.at(c);
                const double expected = -f.value * unbalanced;
                // The cells above are the solve's moments rounded, so their
                // rounding is open; the factor is printed to be multiplied.
                EXPECT_LE(std::abs(expected - p.value), (p.half_unit + std::abs(f.value) * rounding) * TIE)
                    << what << ", " << label << ", " << columns[c].as_text() << ": -" << f.value << " × "
                    << unbalanced << " = " << expected << ", the table prints " << p.value;
            } else if (starts_with(label, "CO ") && above != nullptr) {
                const auto k = far(c);
                if (k && !(*above)[*k].as_text().empty()) {
                    const Printed b = number_of((*above)[*k].as_text());
                    EXPECT_LE(std::abs(0.5 * b.value - p.value), (p.half_unit + 0.5 * b.half_unit) * TIE)
                        << what << ", " << label << ", " << columns[c].as_text() << ": half of " << b.value
                        << ", the table prints " << p.value;
                }
            }
        }
        for (std::size_t c = 1; c < row.size(); ++c) {
            if (row[c].as_text().empty()) continue;
            const Printed p = number_of(row[c].as_text());
            sum[c] += p.value;
            open[c] += p.half_unit;
        }
        above = &row;
    }
}

// The moment distribution table as its reader adds it up: each column, its
// rows above the last added as printed, gives the last row as printed; the
// rows above it write their moments with one count of decimals; without
// sway the last row ("Final") is the printed final moments, and with sway
// it is named for the held frame ("Non-sway").
inline void check_md_table(const Solved& s, const std::string& what) {
    const core::Value& t = table_of(s.doc, "moment_distribution", "Moment distribution table");
    const core::Value::List& columns = t.get("columns").as_list();
    const core::Value::List& rows = t.get("rows").as_list();
    ASSERT_FALSE(rows.empty()) << what;
    const core::Value::List& last = rows.back().as_list();
    bool sway = false;
    for (const auto& st : s.doc.section("moment_distribution")->steps) sway = sway || st.title == "Sway correction";
    ASSERT_EQ(last.front().as_text(), sway ? "Non-sway" : "Final") << what;
    std::map<std::string, Printed> finals;
    for (const Equation& e : lines_of(s.doc, "moment_distribution")) {
        if (e.role != "result" || e.latex.find(",\\quad ") == std::string::npos) continue;
        for (const std::string& half : {e.latex.substr(0, e.latex.find(",\\quad ")),
                                        e.latex.substr(e.latex.find(",\\quad ") + 7)}) {
            const auto [symbol, p] = printed_value(half.substr(0, half.find("\\ ")));
            finals["M" + symbol.substr(3, symbol.size() - 4)] = p;
        }
    }
    std::set<int> decimals;
    for (std::size_t c = 1; c < columns.size(); ++c) {
        const std::string end = columns[c].as_text();
        double sum = 0.0;
        bool any = false;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const std::string cell = rows[r].as_list().at(c).as_text();
            if (cell.empty()) continue;
            if (cell == "\u2026") return;  // a shortened table
            const Printed p = number_of(cell);
            sum += p.value;
            any = true;
            const std::size_t dot = cell.find('.');
            if (dot != std::string::npos && cell.find("\u00d7") == std::string::npos) {
                decimals.insert(static_cast<int>(cell.size() - dot - 1));
            } else if (cell != "0") {
                ADD_FAILURE() << what << ", " << end << ": a moment not in the fixed form: " << cell;
            }
        }
        const Printed final_value = number_of(last.at(c).as_text());
        if (any) expect_substituted(sum, final_value, what + ", the column " + end + " of the distribution");
        if (!sway && finals.contains(end)) {
            EXPECT_LE(std::abs(finals.at(end).value - final_value.value), final_value.half_unit * TIE)
                << what << ": the distribution ends with " << end << " = " << final_value.value
                << ", the final moments print " << finals.at(end).value;
        }
    }
    EXPECT_LE(decimals.size(), 1u) << what << ": the distribution's moments are written with " << decimals.size()
                                   << " counts of decimals";
    check_md_cycles(s, t, what);
}

// Force method on a truss: the printed redundants substituted into
// N = N₀ + Σ X·n with the printed N₀ and n give the printed member forces.
inline void check_truss_superposition(const Solved& s, const std::string& what) {
    std::map<std::string, double> x;
    for (const Equation& e : lines_of(s.doc, "force_method")) {
        if (e.role == "result" && starts_with(e.latex, "X_{")) {
            const auto [symbol, p] = printed_value(e.latex);
            x[symbol] = p.value;
        }
    }
    const core::Value& vw = table_of(s.doc, "force_method", "Displacements by virtual work");
    const core::Value::List& columns = vw.get("columns").as_list();
    std::map<std::string, Printed> printed;  // member → signed force
    for (const core::Value& row : table_of(s.doc, "tc", "Member forces").get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        Printed p = number_of(r[1].as_text());
        if (r[2].as_text() == "Compression") p.value = -p.value;
        printed[r[0].as_text()] = p;
    }
    ASSERT_FALSE(x.empty() || printed.empty()) << what;
    for (const core::Value& row : vw.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        double N = number_of(r[1].as_text()).value;
        for (std::size_t k = 2; k + 1 < columns.size(); ++k) {
            // Column "n1" multiplies X_{1}.
            const std::string symbol = "X_{" + columns[k].as_text().substr(1) + "}";
            ASSERT_TRUE(x.contains(symbol)) << what << ": " << symbol;
            N += number_of(r[k].as_text()).value * x.at(symbol);
        }
        const std::string member = r[0].as_text();
        ASSERT_TRUE(printed.contains(member)) << what << ": " << member;
        expect_substituted(N, printed.at(member), what + ", member " + member);
    }
}

// The matrix stiffness method: the printed reduced system [K]{D} = {P},
// each row with the printed displacements put in, gives its printed load
// within the rounding of the numbers it is made of.
inline void check_stiffness_system(const Solved& s, const std::string& what) {
    const auto* ds = s.doc.section("direct_stiffness");
    if (ds == nullptr) return;
    const core::Value* system = nullptr;
    const core::Value* solved = nullptr;
    for (const auto& st : ds->steps) {
        if (!st.table) continue;
        if (st.title == "Assembled free-DOF equations") system = &*st.table;
        if (st.title == "Joint displacements") solved = &*st.table;
    }
    if (system == nullptr || solved == nullptr) return;
    std::map<std::string, Printed> d;
    for (const core::Value& row : solved->get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        if (r.at(1).as_text() == "\u2026") return;  // a shortened table
        d[r.at(0).as_text()] = number_of(r.at(1).as_text());
    }
    const core::Value::List& columns = system->get("columns").as_list();
    ASSERT_EQ(columns.back().as_text(), "P") << what;
    for (const core::Value& row : system->get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        if (r.at(1).as_text() == "\u2026") return;
        double sum = 0.0;
        double rounding = 0.0;  // what the printed figures leave open
        for (std::size_t c = 1; c + 1 < columns.size(); ++c) {
            const std::string dof = columns[c].as_text();
            ASSERT_TRUE(d.contains(dof)) << what << ": no displacement " << dof;
            const Printed k = number_of(r.at(c).as_text());
            sum += k.value * d.at(dof).value;
            rounding += std::abs(k.value) * d.at(dof).half_unit + k.half_unit * std::abs(d.at(dof).value);
        }
        const Printed p = number_of(r.back().as_text());
        EXPECT_LE(std::abs(sum - p.value), (p.half_unit + rounding) * TIE)
            << what << ": the row " << r.front().as_text() << " of [K]{D} = {P} gives " << sum
            << " with the printed displacements, the document prints " << p.value;
    }
}

// The force method's tables against its compatibility equations: the
// flexibility matrix holds the equations' numbers, and the virtual-work
// contributions of each term, added over the members, give the equations'
// coefficient of that term (Δk0 the constant of equation k, fkl the
// coefficient of X_l in it) to the precision they are printed with.
inline void check_force_tables(const Solved& s, const std::string& what) {
    const auto* section = s.doc.section("force_method");
    if (section == nullptr) return;
    // The bending compatibility lines, in order, as constant + Σ c·X_l.
    std::vector<Linear> eqs;
    for (const auto& st : section->steps) {
        if (st.title != "Compatibility equations") continue;
        for (const Equation& e : st.equations) {
            if (e.role != "substituted" || starts_with(e.latex, "\\mathrm{Axial:}")) continue;
            std::string body = sides(e.latex).first;
            const std::size_t left = body.find("\\left(");
            if (left != std::string::npos) body = body.substr(left + 6, body.rfind("\\right)") - left - 6);
            eqs.push_back(linear(body));
        }
    }
    if (eqs.empty()) return;
    // The redundant of each line: X_k of the flexibility matrix's columns.
    std::vector<std::string> order;
    for (const auto& [symbol, c] : eqs.front().coef) order.push_back(symbol);
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return number_of(a.substr(3)).value < number_of(b.substr(3)).value;
    });
    const auto index_of = [](const std::string& x) { return core::num::integer(static_cast<std::int64_t>(number_of(x.substr(3)).value)); };
    for (const auto& st : section->steps) {
        if (!st.table) continue;
        const core::Value::List& rows = st.table->get("rows").as_list();
        if (st.title == "Flexibility matrix") {
            ASSERT_EQ(rows.size(), eqs.size()) << what;
            for (std::size_t p = 0; p < rows.size(); ++p) {
                const core::Value::List& r = rows[p].as_list();
                ASSERT_EQ(r.size(), order.size() + 1) << what;
                for (std::size_t q = 0; q < order.size(); ++q) {
                    const Printed cell = number_of(r[q].as_text());
                    EXPECT_NEAR(cell.value, eqs[p].coef[order[q]], cell.half_unit * TIE)
                        << what << ": [f] row " << p + 1 << ", " << order[q];
                }
                const Printed rhs = number_of(r.back().as_text());
                EXPECT_NEAR(rhs.value, -eqs[p].constant, rhs.half_unit * TIE) << what << ": −Δ₀ row " << p + 1;
            }
        }
        if (st.title == "Displacements by virtual work" && st.table->get("columns").size() == 3 &&
            s.doc.mode != "student") {
            // "Δ10", "f12" → the sum of the contributions and their rounding.
            std::map<std::string, std::pair<double, double>> sums;
            std::map<std::string, int> count;
            for (const core::Value& row : rows) {
                const core::Value::List& r = row.as_list();
                const Printed v = number_of(r[2].as_text());
                auto& [sum, error] = sums[r[1].as_text()];
                sum += v.value;
                error += v.half_unit;
                ++count[r[1].as_text()];
            }
            // The names of the terms: f12, Δ20, and f1,12, f11,2, Δ12,0 where
            // an index has two digits.
            const auto term = [](const std::string& head, const std::string& k, const std::string& l) {
                return head + k + (k.size() > 1 || l.size() > 1 ? "," : "") + l;
            };
            for (std::size_t p = 0; p < eqs.size(); ++p) {
                const std::string k = index_of(order[p]);
                const auto expect_sum = [&](const std::string& name, double printed) {
                    if (!sums.contains(name)) return;
                    const auto [sum, error] = sums.at(name);
                    // The equation's coefficient carries six significant
                    // figures or more: half a unit of them is 5e-6 of it.
                    EXPECT_LE(std::abs(sum - printed), (error + 5e-6 * std::abs(printed)) * TIE)
                        << what << ": the contributions to " << name << " add up to " << sum << ", the equation prints "
                        << printed;
                    // A term that one member makes is one number, written
                    // alike in the table and in its equation.
                    if (count.at(name) == 1 && name[0] == 'f') {
                        EXPECT_LE(std::abs(sum - printed), 1e-12 * std::abs(printed))
                            << what << ": " << name << " reads " << sum << " in the table, " << printed
                            << " in its equation";
                    }
                };
                expect_sum(term("\u0394", k, "0"), eqs[p].constant);
                EXPECT_TRUE(sums.contains(term("\u0394", k, "0"))) << what << ": no term " << term("\u0394", k, "0");
                for (const std::string& x : order) {
                    const std::string l = index_of(x);
                    EXPECT_TRUE(sums.contains(term("f", k, l)) || sums.contains(term("f", l, k)))
                        << what << ": no term " << term("f", k, l) << " or " << term("f", l, k);
                    // f_kl and f_lk are one coefficient; the table lists one of them.
                    expect_sum(term("f", k, l), eqs[p].coef[x]);
                    if (std::stoi(k) > std::stoi(l)) expect_sum(term("f", l, k), eqs[p].coef[x]);
                }
            }
        }
    }
}

}  // namespace printed
