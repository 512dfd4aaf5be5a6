// Reading a worked solution as its reader does: the numbers are taken back
// from the document's own text (rounded as printed), the printed equations
// are solved or evaluated with them, and the outcome is held against the
// printed answers to half a unit of their last printed digit.  The checks of
// one method family each take a solved structure and a name for messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solver/methods/entry.hpp"
#include "units.hpp"

namespace printed {

namespace ms = model::structure;
using solution::schema::Equation;

// A printed result holds when the printed working gives it to half a unit
// of its last printed digit; a hair more is allowed for a value that lies on
// a rounding tie, which the document may print one way and its working give
// the other.
inline constexpr double TIE = 1.0 + 2e-3;
using solution::schema::SolutionDocument;

struct Solved {
    ms::StructuralModel model;
    solver::result::AnalysisResult result;
    SolutionDocument doc;
};

inline Solved solve(ms::StructuralModel m, const std::string& method,
             const std::optional<std::string>& deflection = std::nullopt) {
    Solved s{std::move(m), {}, {}};
    const auto cls = engine::classify(s.model);
    s.result = solver::methods::run(s.model, *cls, method, deflection);
    EXPECT_TRUE(s.result.ok) << method << ": " << s.result.message;
    s.doc = solution::builder::build(s.model, *cls, s.result, "instructor");
    return s;
}

// Every equation line of the section with `key`, in order.
inline std::vector<Equation> lines_of(const SolutionDocument& doc, const std::string& key) {
    std::vector<Equation> out;
    for (const auto& section : doc.sections) {
        if (section.key != key) continue;
        for (const auto& step : section.steps) {
            out.insert(out.end(), step.equations.begin(), step.equations.end());
        }
    }
    if (out.empty()) throw std::runtime_error("no equations in section " + key);
    return out;
}

inline const core::Value& table_of(const SolutionDocument& doc, const std::string& key,
                            const std::string& title) {
    for (const auto& section : doc.sections) {
        if (section.key != key) continue;
        for (const auto& step : section.steps) {
            if (step.title == title && step.table) return *step.table;
        }
    }
    throw std::runtime_error("no table " + title);
}

// ---------------------------------------------------------------------------
// Reading printed numbers

// A printed number and half a unit of its last printed digit.
struct Printed {
    double value = 0.0;
    double half_unit = 0.0;
};

inline std::string trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

inline bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Superscript digits and minus of the text exponent form.
inline std::optional<char> from_superscript(std::string_view s, std::size_t& pos) {
    static const std::vector<std::pair<std::string, char>> table = {
        {"\u207B", '-'}, {"\u2070", '0'}, {"\u00B9", '1'}, {"\u00B2", '2'}, {"\u00B3", '3'},
        {"\u2074", '4'}, {"\u2075", '5'}, {"\u2076", '6'}, {"\u2077", '7'}, {"\u2078", '8'},
        {"\u2079", '9'}};
    for (const auto& [text, c] : table) {
        if (s.substr(pos, text.size()) == text) {
            pos += text.size();
            return c;
        }
    }
    return std::nullopt;
}

// Reads a number at `pos` in either the typeset ("-1.200 \times 10^{-3}")
// or the text ("−1.200 × 10⁻³") form; nothing when none starts there.
inline std::optional<Printed> read_number(std::string_view s, std::size_t& pos) {
    std::size_t p = pos;
    std::string digits;
    if (s.substr(p, 1) == "-") {
        digits += '-';
        p += 1;
    } else if (s.substr(p, 3) == "\u2212") {
        digits += '-';
        p += 3;
    }
    const std::size_t first_digit = p;
    int decimals = 0;
    bool dot = false;
    while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || (s[p] == '.' && !dot))) {
        if (s[p] == '.') {
            dot = true;
        } else if (dot) {
            ++decimals;
        }
        digits += s[p++];
    }
    if (p == first_digit) return std::nullopt;
    const auto mantissa = core::num::parse_real(digits);
    if (!mantissa) return std::nullopt;
    int exponent = 0;
    constexpr std::string_view kTypesetTimes = " \\times 10^{";
    constexpr std::string_view kTextTimes = " \u00D7 10";
    if (s.substr(p, kTypesetTimes.size()) == kTypesetTimes) {
        std::size_t q = p + kTypesetTimes.size();
        const std::size_t close = s.find('}', q);
        exponent = static_cast<int>(*core::num::parse_integer(s.substr(q, close - q)));
        p = close + 1;
    } else if (s.substr(p, kTextTimes.size()) == kTextTimes) {
        std::size_t q = p + kTextTimes.size();
        std::string e;
        while (const auto c = from_superscript(s, q)) e += *c;
        exponent = static_cast<int>(*core::num::parse_integer(e));
        p = q;
    }
    pos = p;
    const double scale = std::pow(10.0, exponent);
    return Printed{*mantissa * scale, 0.5 * std::pow(10.0, -decimals) * scale};
}

inline Printed number_of(std::string_view s) {
    std::size_t pos = 0;
    const std::string t = trim(s);
    const auto n = read_number(t, pos);
    if (!n) throw std::runtime_error("not a number: " + std::string(s));
    return *n;
}

// A linear expression read back: constant + Σ coefficient · symbol.
struct Linear {
    double constant = 0.0;
    std::map<std::string, double> coef;
};

// Splits a typeset expression at the signs " + " and " - " outside any
// brackets; each piece keeps its sign.
inline std::vector<std::pair<double, std::string>> signed_pieces(std::string_view s) {
    std::vector<std::pair<double, std::string>> out;
    int depth = 0;
    double sign = 1.0;
    std::size_t start = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (c == '{' || c == '(' || starts_with(s.substr(k), "\\langle")) ++depth;
        if (c == '}' || c == ')' || starts_with(s.substr(k), "\\rangle")) --depth;
        if (depth == 0 && k + 2 < s.size() && s[k] == ' ' && (s[k + 1] == '+' || s[k + 1] == '-') &&
            s[k + 2] == ' ') {
            out.emplace_back(sign, trim(s.substr(start, k - start)));
            sign = s[k + 1] == '+' ? 1.0 : -1.0;
            start = k + 3;
            k += 2;
        }
    }
    out.emplace_back(sign, trim(s.substr(start)));
    return out;
}

inline Linear linear(std::string_view s) {
    Linear out;
    for (auto [sign, piece] : signed_pieces(s)) {
        if (starts_with(piece, "-")) {
            sign = -sign;
            piece = piece.substr(1);
        }
        std::size_t pos = 0;
        const auto n = read_number(piece, pos);
        const double c = sign * (n ? n->value : 1.0);
        const std::string symbol = trim(std::string_view(piece).substr(pos));
        if (symbol.empty()) {
            out.constant += c;
        } else {
            out.coef[symbol] += c;
        }
    }
    return out;
}

// "lhs = rhs" split at the last " = ".
inline std::pair<std::string, std::string> sides(const std::string& line) {
    const std::size_t eq = line.rfind(" = ");
    if (eq == std::string::npos) throw std::runtime_error("no equals sign: " + line);
    return {line.substr(0, eq), line.substr(eq + 3)};
}

// The text after the "\mathrm{…:}\ " label of a numbered line.
inline std::string after_label(const std::string& line) {
    const std::size_t p = line.find(":}\\ ");
    if (p == std::string::npos) throw std::runtime_error("no label: " + line);
    return line.substr(p + 4);
}

// A printed value "symbol = number…" (the symbol before the first " = ", the
// number after the last one).
inline std::pair<std::string, Printed> printed_value(const std::string& line) {
    const std::size_t first = line.find(" = ");
    const std::size_t last = line.rfind(" = ");
    return {line.substr(0, first), number_of(std::string_view(line).substr(last + 3))};
}

// ---------------------------------------------------------------------------
// Solving

// Solves Σ coef·x + constant = 0 (one Linear per equation) for the symbols
// of `unknowns`, every other symbol taking its value from `known`.
inline std::map<std::string, double> solve_printed(const std::vector<Linear>& eqs,
                                            const std::vector<std::string>& unknowns,
                                            const std::map<std::string, double>& known = {}) {
    const auto n = static_cast<core::linalg::Index>(unknowns.size());
    EXPECT_EQ(eqs.size(), unknowns.size()) << "equations and unknowns";
    core::linalg::Matrix A = core::linalg::Matrix::Zero(n, n);
    core::linalg::Vector b = core::linalg::Vector::Zero(n);
    for (core::linalg::Index r = 0; r < n && static_cast<std::size_t>(r) < eqs.size(); ++r) {
        const Linear& e = eqs[static_cast<std::size_t>(r)];
        b(r) = -e.constant;
        for (const auto& [symbol, c] : e.coef) {
            const auto it = std::find(unknowns.begin(), unknowns.end(), symbol);
            if (it != unknowns.end()) {
                A(r, it - unknowns.begin()) += c;
            } else if (known.contains(symbol)) {
                b(r) -= c * known.at(symbol);
            } else {
                ADD_FAILURE() << "symbol neither known nor unknown: " << symbol;
            }
        }
    }
    const core::linalg::Vector x = core::linalg::solve(A, b);
    std::map<std::string, double> out;
    for (core::linalg::Index k = 0; k < n; ++k) out[unknowns[static_cast<std::size_t>(k)]] = x(k);
    return out;
}

// The solution of the printed equations rounds to the printed unknowns.
inline void expect_printed(const std::map<std::string, double>& solved,
                    const std::map<std::string, Printed>& printed, const std::string& what) {
    ASSERT_FALSE(printed.empty()) << what;
    for (const auto& [symbol, p] : printed) {
        ASSERT_TRUE(solved.contains(symbol)) << what << ": " << symbol;
        EXPECT_LE(std::abs(solved.at(symbol) - p.value), p.half_unit * TIE)
            << what << ": the printed equations give " << symbol << " = " << solved.at(symbol)
            << ", the document prints " << p.value;
    }
}

inline std::vector<std::string> keys_of(const std::map<std::string, Printed>& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

// ---------------------------------------------------------------------------
// Method families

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
// The counts of decimals with which the cells of `columns` (from the
// second) of a table are written in the fixed form, "0" and the exponent
// form aside: a column, or a table, written alike has one.
inline std::set<int> decimals_of_cells(const core::Value& table) {
    std::set<int> out;
    for (const core::Value& row : table.get("rows").as_list()) {
        const core::Value::List& r = row.as_list();
        for (std::size_t c = 1; c < r.size(); ++c) {
            const std::string cell = r[c].as_text();
            const std::size_t dot = cell.find('.');
            if (cell == "0" || cell == "\u2026" || dot == std::string::npos || cell.find("\u00d7") != std::string::npos)
                continue;
            out.insert(static_cast<int>(cell.size() - dot - 1));
        }
    }
    return out;
}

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

// ---------------------------------------------------------------------------
// Substitution: a value the document prints and then substitutes into a later
// printed line must be printed with enough figures that the substitution gives
// that line's printed result.

// The printed expression evaluated with the printed values of its symbols.
inline double evaluate(const Linear& l, const std::map<std::string, double>& values,
                const std::string& what) {
    double sum = l.constant;
    for (const auto& [symbol, c] : l.coef) {
        if (!values.contains(symbol)) {
            ADD_FAILURE() << what << ": no printed value of " << symbol;
            continue;
        }
        sum += c * values.at(symbol);
    }
    return sum;
}

inline void expect_substituted(double got, const Printed& p, const std::string& what) {
    EXPECT_LE(std::abs(got - p.value), p.half_unit * TIE)
        << what << ": the printed values give " << got << ", the document prints " << p.value;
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

// The product of the printed numbers of a term: "0.707(28.28)" → 19.99.
inline double product(std::string_view term) {
    double out = 1.0;
    for (std::size_t pos = 0; pos < term.size();) {
        if (std::isdigit(static_cast<unsigned char>(term[pos]))) {
            out *= read_number(term, pos)->value;
        } else {
            ++pos;
        }
    }
    return out;
}

// The support reactions found one equation at a time: each substituted line,
// with the reactions found before it carried in as printed, gives the printed
// reaction, and so does the quotient printed under it.
inline void check_reaction_steps(const Solved& s, const std::string& what) {
    std::size_t solved = 0;
    for (const auto& section : s.doc.sections) {
        if (section.key != "reactions") continue;
        for (const auto& step : section.steps) {
            if (step.title == "Solve the remaining equations together") {  // read as a system elsewhere
                ++solved;
                continue;
            }
            const Equation* substituted = nullptr;
            const Equation* quotient = nullptr;
            // A reaction found on its own stands once, in the answer's box,
            // after the lines that give it.
            std::vector<Equation> lines = step.equations;
            if (step.answer && !step.answer->empty()) lines.push_back(Equation{*step.answer, std::nullopt, "result", {}});
            for (const Equation& e : lines) {
                if (e.role == "substituted") substituted = &e;
                if (e.role == "simplified" && e.latex.find("\\frac{") != std::string::npos) quotient = &e;
                if (e.role != "result" || substituted == nullptr) continue;
                const auto [symbol, p] = printed_value(e.latex);
                double coef = 0.0;
                double constant = 0.0;
                for (auto [sign, piece] : signed_pieces(sides(substituted->latex).first)) {
                    if (starts_with(piece, "-")) {
                        sign = -sign;
                        piece = piece.substr(1);
                    }
                    const std::size_t at = piece.find(symbol);
                    if (at != std::string::npos) {
                        coef += sign * product(piece.substr(0, at) + piece.substr(at + symbol.size()));
                    } else {
                        constant += sign * product(piece);
                    }
                }
                ASSERT_NE(coef, 0.0) << what << ": " << substituted->latex;
                expect_substituted(-constant / coef, p, what + ", " + substituted->latex);
                if (quotient != nullptr) {
                    const std::string& q = quotient->latex;
                    const std::size_t num_at = q.find("\\frac{") + 6;
                    const std::size_t den_at = q.find("}{", num_at) + 2;
                    const Printed top = number_of(q.substr(num_at, q.find('}', num_at) - num_at));
                    const Printed bottom = number_of(q.substr(den_at, q.rfind('}') - den_at));
                    expect_substituted(top.value / bottom.value, p, what + ", " + q);
                    // The quotient's numbers follow from the substituted line:
                    // its terms summed as printed, its coefficients added.
                    expect_substituted(-constant, top, what + ", the numerator of " + q + " from " + substituted->latex);
                    expect_substituted(coef, bottom, what + ", the denominator of " + q + " from " + substituted->latex);
                }
                ++solved;
                substituted = nullptr;
                quotient = nullptr;
            }
        }
    }
    EXPECT_GT(solved, 0u) << what << ": no reaction solved in the document";
}

// A region polynomial as printed: "c x^{n}", "c(x - a)^{n}", "c(x - a)",
// "c x", "c", expanded into its coefficients (lowest power first).
inline std::vector<double> expanded(std::string_view expr) {
    std::vector<double> out(5, 0.0);
    for (auto [sign, piece] : signed_pieces(expr)) {
        if (piece == "0") continue;
        if (starts_with(piece, "-")) {
            sign = -sign;
            piece = piece.substr(1);
        }
        std::size_t pos = 0;
        const auto c = read_number(piece, pos);
        const double k = sign * (c ? c->value : 1.0);
        std::string_view rest = std::string_view(piece).substr(pos);
        double a = 0.0;
        if (starts_with(rest, "(x - ")) {
            std::size_t p = 5;
            a = read_number(rest, p)->value;
            rest = rest.substr(rest.find(')') + 1);
        } else if (starts_with(rest, "x")) {
            rest.remove_prefix(1);
        } else {
            out[0] += k;
            continue;
        }
        int n = 1;
        if (starts_with(rest, "^{")) n = static_cast<int>(*core::num::parse_integer(rest.substr(2, rest.find('}') - 2)));
        // k (x − a)^n by the binomial theorem.
        double binom = 1.0;
        for (int j = 0; j <= n; ++j) {
            out[static_cast<std::size_t>(j)] += k * binom * std::pow(-a, n - j);
            binom = binom * (n - j) / (j + 1);
        }
    }
    return out;
}

// Every region: the substituted V(x) and M(x), expanded with their printed
// numbers, give the printed polynomial's coefficients.
inline void check_regions(const Solved& s, const std::string& what) {
    std::size_t checked = 0;
    for (const auto& section : s.doc.sections) {
        if (section.key != "regions") continue;
        for (const auto& step : section.steps) {
            std::optional<std::string> substituted;
            for (const Equation& e : step.equations) {
                if (e.role == "substituted") substituted = sides(e.latex).second;
                if (e.role != "result" || !substituted) continue;
                std::string printed = sides(e.latex).second;
                printed = printed.substr(0, printed.find("\\ "));
                const std::vector<double> got = expanded(*substituted);
                // The printed coefficients with their half units.
                std::vector<Printed> want(5, Printed{0.0, 0.005});
                for (auto [sign, piece] : signed_pieces(printed)) {
                    if (starts_with(piece, "-")) {
                        sign = -sign;
                        piece = piece.substr(1);
                    }
                    std::size_t pos = 0;
                    auto c = read_number(piece, pos);
                    // A bare symbol stands for a coefficient of 1.00.
                    Printed p = c ? *c : Printed{1.0, 0.005};
                    p.value *= sign;
                    std::size_t n = 0;
                    const std::string_view rest = std::string_view(piece).substr(pos);
                    if (starts_with(rest, "x^{")) {
                        n = static_cast<std::size_t>(*core::num::parse_integer(rest.substr(3, rest.find('}') - 3)));
                    } else if (starts_with(rest, "x")) {
                        n = 1;
                    }
                    want[n] = p;
                }
                for (std::size_t k = 0; k < want.size(); ++k) {
                    expect_substituted(got[k], want[k], what + ", " + step.title + ", x^" +
                                                            std::to_string(k) + " of " + *substituted);
                }
                ++checked;
                substituted.reset();
            }
        }
    }
    EXPECT_GT(checked, 0u) << what;
}

// A printed polynomial "c₀ + c₁x + c₂x^{2} …" (its unit cut off) at x.
inline double poly_at(std::string_view printed, double x) {
    const std::vector<double> c = expanded(printed.substr(0, printed.find("\\ ")));
    double v = 0.0;
    for (std::size_t k = c.size(); k-- > 0;) v = v * x + c[k];
    return v;
}

// The printed polynomial's root nearest x0, by Newton's method on its
// printed coefficients.
inline double poly_root(std::string_view printed, double x0) {
    const std::vector<double> c = expanded(printed.substr(0, printed.find("\\ ")));
    double x = x0;
    for (int it = 0; it < 60; ++it) {
        double v = 0.0, d = 0.0;
        for (std::size_t k = c.size(); k-- > 0;) {
            d = d * x + v;
            v = v * x + c[k];
        }
        if (d == 0.0) break;
        x -= v / d;
    }
    return x;
}

// The beam regions as their reader checks them: each printed V(x) and M(x),
// evaluated at the region's ends, gives the shear of the table of key shear
// values and the moment of the moment-area steps printed there; each
// zero-shear line, solved as printed, gives the printed position.
inline void check_region_ends(const Solved& s, const std::string& what) {
    const auto* sfd = s.doc.section("sfd");
    const auto* bmd = s.doc.section("bmd");
    const auto* regions = s.doc.section("regions");
    if (sfd == nullptr || bmd == nullptr || regions == nullptr) return;
    // Shears just left and just right of each boundary; moments at each.
    std::vector<std::pair<double, std::pair<Printed, Printed>>> shears;
    for (const auto& st : sfd->steps) {
        if (st.title != "Key shear values" || !st.table) continue;
        for (const core::Value& row : st.table->get("rows").as_list()) {
            const core::Value::List& r = row.as_list();
            shears.push_back({number_of(r[0].as_text()).value,
                              {number_of(r[1].as_text()), number_of(r[2].as_text())}});
        }
    }
    std::map<double, Printed> moment_left, moment_right;
    for (const auto& st : bmd->steps) {
        for (const Equation& e : st.equations) {
            const std::string& t = e.latex;
            std::string value = t.substr(t.rfind(" = ") + 3);
            value = value.substr(0, value.find("\\ "));
            if (starts_with(t, "M(0) = ")) {
                moment_right[0.0] = number_of(value);
            } else if (starts_with(t, "M(") && t.find("\\int") != std::string::npos) {
                const double x = number_of(t.substr(2)).value;
                moment_left[x] = number_of(value);
                moment_right.emplace(x, number_of(value));
                // "… = M(a) + \int V\,dx = m0 ± area = m1": the sum as printed.
                const std::size_t from = t.find("dx = ") + 5;
                const std::string sum = t.substr(from, t.rfind(" = ") - from);
                const Linear l = linear(sum);
                expect_substituted(l.constant, number_of(value), what + ", " + t);
            } else if (starts_with(t, "\\mathrm{Applied\\ couple:}\\ M(")) {
                const std::size_t open = t.find("M(");
                moment_right[number_of(t.substr(open + 2)).value] = number_of(value);
            }
        }
    }
    // A position in a table or a moment line and one in a title name the
    // same point when they agree to the coarser of their printed digits
    // (the table's 13.12 ft and the title's 13.1234 ft).
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.005 * TIE; };
    const auto at = [&](const std::map<double, Printed>& m, double x) -> std::optional<Printed> {
        for (const auto& [k, v] : m) {
            if (near(k, x)) return v;
        }
        return std::nullopt;
    };
    std::size_t checked = 0;
    for (const auto& st : regions->steps) {
        if (!starts_with(st.title, "Region ")) continue;
        // "Region 2: 4.00 ≤ x ≤ 8.00"
        const std::string range = st.title.substr(st.title.find(": ") + 2);
        // The ends as the title prints them: the reader evaluates there.
        const Printed pa = number_of(range);
        const Printed pb = number_of(range.substr(range.rfind(" ") + 1));
        const double a = pa.value;
        const double b = pb.value;
        std::string v, m;
        for (const Equation& e : st.equations) {
            if (e.role != "result") continue;
            if (starts_with(e.latex, "V(x) = ")) v = e.latex.substr(7);
            if (starts_with(e.latex, "M(x) = ")) m = e.latex.substr(7);
        }
        for (const auto& [x, lr] : shears) {
            if (near(x, pa.value)) {
                expect_substituted(poly_at(v, a), lr.second, what + ", " + st.title + ": V(" + range + " start)");
            }
            if (near(x, pb.value)) {
                expect_substituted(poly_at(v, b), lr.first, what + ", " + st.title + ": V(" + range + " end)");
            }
        }
        if (const auto ma = at(moment_right, pa.value)) {
            expect_substituted(poly_at(m, a), *ma, what + ", " + st.title + ": M(start)");
        }
        if (const auto mb = at(moment_left, pb.value)) {
            expect_substituted(poly_at(m, b), *mb, what + ", " + st.title + ": M(end)");
        }
        ++checked;
    }
    EXPECT_GT(checked, 0u) << what;
    for (const auto& st : sfd->steps) {
        if (!starts_with(st.title, "Zero shear at x = ") || st.equations.size() < 2) continue;
        const std::string& line = st.equations[0].latex;  // "V(x) = … = 0"
        const std::string poly = line.substr(7, line.rfind(" = 0") - 7);
        const std::string& result = st.equations[1].latex;  // "x = …\ unit"
        const Printed x = number_of(result.substr(4, result.find("\\ ") - 4));
        expect_substituted(poly_root(poly, x.value), x, what + ", " + line);
        // … and V(x) at the position as printed reads zero.
        const double v = poly_at(poly, x.value);
        EXPECT_LE(std::abs(v), 0.005 * TIE) << what << ", " << line << ": V(" << x.value << ") = " << v;
    }
}

// The points where the bending moment changes sign, as the reader finds
// them from the printed regions: a point of contraflexure where a region's
// printed M(x) passes through zero, beyond the rounding of its moments; a
// change of sign by a jump where M at the end of one region and at the start
// of the next differ in sign.  The note of the moment diagram lists each
// kind as such, every one and no other, to half a unit of the printed x.
inline void check_contraflexure(const Solved& s, const std::string& what) {
    const auto* regions = s.doc.section("regions");
    const auto* bmd = s.doc.section("bmd");
    if (regions == nullptr || bmd == nullptr) return;
    struct Region {
        double a, b, half;  // the printed ends and half a unit of them
        std::string m;
    };
    std::vector<Region> list;
    for (const auto& st : regions->steps) {
        if (!starts_with(st.title, "Region ")) continue;
        const std::string range = st.title.substr(st.title.find(": ") + 2);
        // The ends as the title prints them.
        const Printed a = number_of(range), b = number_of(range.substr(range.rfind(" ") + 1));
        Region r{a.value, b.value, b.half_unit, {}};  // (a "0" reads within 0.5)
        for (const Equation& e : st.equations) {
            if (e.role == "result" && starts_with(e.latex, "M(x) = ")) r.m = e.latex.substr(7);
        }
        if (!r.m.empty()) list.push_back(r);
    }
    if (list.empty()) return;
    double size = 0.0;
    for (const Region& r : list) {
        for (int k = 0; k <= 32; ++k) size = std::max(size, std::abs(poly_at(r.m, r.a + (r.b - r.a) * k / 32.0)));
    }
    // Beyond the rounding of the printed coefficients near a zero at a
    // region's end.
    const double tol = 1e-4 * size;
    // What the printed regions give.
    std::vector<double> through, jumps;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Region& r = list[k];
        constexpr int N = 400;
        double x0 = r.a, v0 = poly_at(r.m, r.a);
        for (int i = 1; i <= N; ++i) {
            const double x1 = r.a + (r.b - r.a) * i / N;
            const double v1 = poly_at(r.m, x1);
            if (std::abs(v1) > tol) {
                if (std::abs(v0) > tol && v0 * v1 < 0.0) {
                    double lo = x0, hi = x1;
                    for (int it = 0; it < 60; ++it) {
                        const double mid = (lo + hi) / 2.0;
                        (poly_at(r.m, mid) * v0 > 0.0 ? lo : hi) = mid;
                    }
                    // A zero at the region's end, which the printed ends
                    // place within a unit, is where M meets a joint: there
                    // the region's M(x) reads zero within its rounding.  A
                    // zero as close to an end where M is not zero (0.12
                    // kip·ft at the load, M through zero 0.008 ft before it)
                    // is a point of contraflexure.
                    // So is a zero beyond which M stays within the rounding
                    // up to the joint (the printed cubic −c(7 − x)³ of an
                    // overhang, its constant rounded, turns 0.08 m short of
                    // its free end).
                    const double z = (lo + hi) / 2.0;
                    const auto within = [&](double from, double to) {
                        for (int j = 0; j <= 64; ++j) {
                            if (std::abs(poly_at(r.m, from + (to - from) * j / 64.0)) > 3.0 * tol) return false;
                        }
                        return true;
                    };
                    const bool at_a = (z <= r.a + 2.0 * r.half || within(r.a, z)) && std::abs(poly_at(r.m, r.a)) <= 10.0 * tol;
                    const bool at_b = (z >= r.b - 2.0 * r.half || within(z, r.b)) && std::abs(poly_at(r.m, r.b)) <= 10.0 * tol;
                    if (!at_a && !at_b) through.push_back(z);
                }
                x0 = x1;
                v0 = v1;
            }
        }
        if (k + 1 < list.size()) {
            const Region& n = list[k + 1];
            const double left = poly_at(r.m, r.b), right = poly_at(n.m, n.a);
            if (std::abs(left) > tol && std::abs(right) > tol && left * right < 0.0) jumps.push_back(r.b);
            // M zero where the regions meet (at a hinge, say), of one sign
            // before and the other after.
            if (std::abs(left) <= 10.0 * tol && std::abs(right) <= 10.0 * tol) {
                // The first moment beyond the rounding on each side.
                double before = 0.0, after = 0.0, x_before = r.b, x_after = n.a;
                for (int i = 1; i <= 400 && (before == 0.0 || after == 0.0); ++i) {
                    const double xb = r.b - (r.b - r.a) * i / 400.0, xa = n.a + (n.b - n.a) * i / 400.0;
                    const double vb = poly_at(r.m, xb);
                    const double va = poly_at(n.m, xa);
                    if (before == 0.0 && std::abs(vb) > 10.0 * tol) before = vb, x_before = xb;
                    if (after == 0.0 && std::abs(va) > 10.0 * tol) after = va, x_after = xa;
                }
                // Not where M passes through zero a hair before the joint
                // (at 11.983 ft, M(12) = −0.12 kip·ft) or a hair after it.
                // (Within a unit of the printed end, the joint's own
                // place, M may still have the sign before it.)
                bool crossed = !through.empty() && through.back() >= x_before;
                const double from = n.a + 2.0 * n.half;
                for (int i = 0; i <= 400 && !crossed && from < x_after; ++i) {
                    const double v = poly_at(n.m, from + (x_after - from) * i / 400.0);
                    crossed = std::abs(v) > tol && v * before > 0.0;
                }
                if (!crossed && std::abs(before) > 10.0 * tol && std::abs(after) > 10.0 * tol && before * after < 0.0) {
                    through.push_back(r.b);
                }
            }
        }
    }
    // What the note lists: "Points of contraflexure (M = 0): x = …, x = …"
    // and "M changes sign at the couple(s) at x = … by a jump…".
    std::string note;
    for (const auto& st : bmd->steps) {
        if (st.note) note += *st.note;
    }
    const auto positions = [&](const std::string& head) {
        std::vector<Printed> out;
        const std::size_t at = note.find(head);
        if (at == std::string::npos) return out;
        std::string part = note.substr(at + head.size());
        part = part.substr(0, part.find(';'));
        for (std::size_t p = part.find("x = "); p != std::string::npos; p = part.find("x = ", p + 1)) {
            std::size_t q = p + 4;
            out.push_back(*read_number(part, q));
        }
        return out;
    };
    const auto same = [&](const std::vector<double>& got, const std::vector<Printed>& listed, const std::string& kind) {
        std::string found;
        for (const double x : got) found += " " + core::num::fixed(x, 4);
        EXPECT_EQ(got.size(), listed.size()) << what << ": the printed regions give " << got.size() << " " << kind
                                             << " (x =" << found << "), the note lists " << listed.size() << ": " << note;
        for (std::size_t k = 0; k < std::min(got.size(), listed.size()); ++k) {
            EXPECT_LE(std::abs(got[k] - listed[k].value), listed[k].half_unit * TIE)
                << what << ": " << kind << " at x = " << got[k] << ", the note lists " << listed[k].value;
        }
    };
    same(through, positions("Points of contraflexure (M = 0): "), "points of contraflexure");
    // The printed M(x) of a region that holds a listed point, evaluated at
    // the point as printed, reads zero.
    for (const Printed& x : positions("Points of contraflexure (M = 0): ")) {
        std::string got;
        bool zero = false;
        for (const Region& r : list) {
            if (x.value < r.a - r.half || x.value > r.b + r.half) continue;
            const double v = poly_at(r.m, x.value);
            got += " " + core::num::fixed_display(v, 4);
            zero = zero || std::abs(v) <= 0.005 * TIE;
        }
        EXPECT_TRUE(zero) << what << ": at the point of contraflexure x = " << x.value << " the regions' M(x) give"
                          << got;
    }
    same(jumps, positions("M changes sign at the couple"), "changes of sign by a jump");
    // The points within regions, one kind of number, are written alike:
    // with one count of decimals (a point at a region's end is written as
    // the region titles write it).
    std::set<double> halves;
    for (const Printed& x : positions("Points of contraflexure (M = 0): ")) {
        bool at_end = false;
        for (const Region& r : list) at_end = at_end || std::abs(x.value - r.a) <= r.half || std::abs(x.value - r.b) <= r.half;
        if (!at_end) halves.insert(x.half_unit);
    }
    EXPECT_LE(halves.size(), 1U) << what << ": the points of contraflexure are written with "
                                 << halves.size() << " counts of decimals: " << note;
}

// The method of joints as printed: at each joint the last line of each axis
// (the one with the known forces put in), solved for the joint's unknown
// forces with its printed numbers, gives the forces printed under it.  The
// joints of the section `key`; returns the forces so checked.
inline std::set<std::string> check_joints(const Solved& s, const std::string& what,
                                          const std::string& key = "joints") {
    std::set<std::string> worked;
    const auto* joints = s.doc.section(key);
    if (joints == nullptr) return worked;
    // The value of a piece without a member symbol: "11.24", "(14.99)",
    // "0.800(−3.20)" — the product of its numbers.
    const auto constant_of = [](std::string_view piece) {
        double out = 1.0;
        for (std::size_t pos = 0; pos < piece.size();) {
            if (std::isdigit(static_cast<unsigned char>(piece[pos])) ||
                (piece[pos] == '-' && pos + 1 < piece.size() && std::isdigit(static_cast<unsigned char>(piece[pos + 1])))) {
                out *= read_number(piece, pos)->value;
            } else {
                ++pos;
            }
        }
        return out;
    };
    std::size_t checked = 0;
    for (const auto& st : joints->steps) {
        if (!starts_with(st.title, "Joint ")) continue;
        std::vector<Linear> rows;
        std::map<std::string, Printed> printed;
        std::optional<std::string> last;
        const auto flush = [&] {
            if (!last || last->find("\\mathrm{(check)}") != std::string::npos) return;
            Linear l;
            for (auto [sign, piece] : signed_pieces(sides(*last).first)) {
                if (starts_with(piece, "-") && !starts_with(piece, "-(")) {
                    sign = -sign;
                    piece = piece.substr(1);
                } else if (starts_with(piece, "-(")) {
                    sign = -sign;
                    piece = piece.substr(1);
                }
                const std::size_t f = piece.find("F_{");
                if (f == std::string::npos) {
                    l.constant += sign * constant_of(piece);
                    continue;
                }
                std::size_t pos = 0;
                const auto c = f == 0 ? std::nullopt : read_number(piece, pos);
                l.coef[piece.substr(f)] += sign * (c ? c->value : 1.0);
            }
            rows.push_back(l);
        };
        for (const Equation& e : st.equations) {
            if (e.role == "governing") {
                flush();
                last.reset();
            } else if (e.role == "substituted") {
                last = e.latex;
            } else if (e.role == "result" && starts_with(e.latex, "F_{")) {
                const std::string value = e.latex.substr(0, e.latex.find("\\ \\Rightarrow"));
                const auto [symbol, p] = printed_value(value);
                printed[symbol] = p;
            }
        }
        flush();
        if (printed.empty()) continue;
        // The rows that hold an unknown of this joint.
        std::vector<Linear> with;
        for (const Linear& l : rows) {
            for (const auto& [symbol, c] : l.coef) {
                if (printed.contains(symbol) && c != 0.0) {
                    with.push_back(l);
                    break;
                }
            }
        }
        if (with.size() == printed.size()) {
            expect_printed(solve_printed(with, keys_of(printed)), printed, what + ", " + st.title);
            for (const auto& [symbol, p] : printed) worked.insert(symbol);
            ++checked;
            continue;
        }
        for (const Linear& l : with) {
            if (l.coef.size() != 1) continue;
            const auto& [symbol, c] = *l.coef.begin();
            expect_substituted(-l.constant / c, printed.at(symbol), what + ", " + st.title + ", " + symbol);
            worked.insert(symbol);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << what;
    return worked;
}

// The members a section does not cross, as the method of sections prints
// them: every force the "remaining" section states is given by the printed
// equations of a joint there (check_joints), none stated without them.
inline void check_remaining(const Solved& s, const std::string& what) {
    const auto* rest = s.doc.section("remaining");
    if (rest == nullptr) return;
    const std::set<std::string> worked = check_joints(s, what, "remaining");
    for (const auto& st : rest->steps) {
        for (const Equation& e : st.equations) {
            if (e.role != "result" || !starts_with(e.latex, "F_{")) continue;
            const std::string symbol = e.latex.substr(0, e.latex.find(" = "));
            EXPECT_TRUE(worked.contains(symbol))
                << what << ", " << st.title << ": " << e.latex << " is stated with no equation that gives it";
        }
    }
}

// A printed term's signed numbers multiplied, the symbol F_{…} left out:
// "0.7071F_{DE}" → (0.7071, "F_{DE}"), "-28.75(3.00)" → (−86.25, ""),
// "F_{CE}(3.00)" → (3.00, "F_{CE}").  A letter outside the symbol throws:
// every term of a substituted line is a number or a member force.
inline std::pair<double, std::string> signed_term(std::string_view piece) {
    double out = 1.0;
    std::string symbol;
    for (std::size_t pos = 0; pos < piece.size();) {
        const char c = piece[pos];
        if (starts_with(piece.substr(pos), "F_{")) {
            const std::size_t end = piece.find('}', pos);
            symbol = std::string(piece.substr(pos, end + 1 - pos));
            pos = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && pos + 1 < piece.size() && std::isdigit(static_cast<unsigned char>(piece[pos + 1])))) {
            out *= read_number(piece, pos)->value;
        } else if (c == '-' && pos + 1 < piece.size() && piece[pos + 1] == '(') {
            out = -out;
            ++pos;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            throw std::runtime_error("unread term: " + std::string(piece));
        } else {
            ++pos;
        }
    }
    return {out, symbol};
}

// Method of sections: each equation of a cut (ΣM about a point, ΣF along a
// direction), read with its printed numbers, gives the printed force of
// its step; forces found in an earlier step enter as printed numbers.
inline void check_sections(const Solved& s, const std::string& what) {
    const auto* sections = s.doc.section("sections");
    if (sections == nullptr) return;
    std::size_t checked = 0;
    for (const auto& st : sections->steps) {
        std::optional<std::string> substituted;
        std::optional<std::pair<std::string, Printed>> result;
        for (const Equation& e : st.equations) {
            if (e.role == "substituted") substituted = e.latex;
            if (e.role == "result" && starts_with(e.latex, "F_{")) result = printed_value(e.latex);
        }
        if (!substituted || !result) continue;
        Linear l;
        const auto [lhs, rhs] = sides(*substituted);
        EXPECT_EQ(trim(rhs), "0") << what << ", " << st.title << ": " << *substituted;
        for (auto [sign, piece] : signed_pieces(lhs)) {
            const auto [c, symbol] = signed_term(piece);
            if (symbol.empty()) {
                l.constant += sign * c;
            } else {
                l.coef[symbol] += sign * c;
            }
        }
        ASSERT_EQ(l.coef.size(), 1u) << what << ", " << st.title << ": " << *substituted;
        const auto& [symbol, c] = *l.coef.begin();
        EXPECT_EQ(symbol, result->first) << what << ", " << st.title;
        ASSERT_NE(c, 0.0) << what << ", " << st.title << ": " << *substituted;
        expect_substituted(-l.constant / c, result->second, what + ", " + st.title + ": " + *substituted);
        ++checked;
    }
    EXPECT_GT(checked, 0u) << what << ": no equation of a cut";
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

// The resultants of distributed loads as printed: "W = wL = (w)(L) = W",
// "\frac{(w_{1,\mathrm{start}} + w_{1,\mathrm{end}})L}{2} = \frac{(a + b)(L)}{2} = W" and
// "\frac{2}{3} w L = \frac{2}{3}(w)(L) = W", each product of its printed
// factors against its printed result.
inline void check_resultants(const Solved& s, const std::string& what) {
    const auto* fbd = s.doc.section("fbd");
    if (fbd == nullptr) return;
    for (const auto& st : fbd->steps) {
        for (const Equation& e : st.equations) {
            const std::string& t = e.latex;
            if (!starts_with(t, "W_") && !starts_with(t, "w = ")) continue;
            const std::size_t last = t.rfind(" = ");
            const std::size_t before = t.rfind(" = ", last - 1);
            if (before == std::string::npos) continue;
            std::string product_text = t.substr(before + 3, last - before - 3);
            const Printed result = number_of(t.substr(last + 3));
            double factor = 1.0;
            if (starts_with(product_text, "\\frac{2}{3}")) {
                factor = 2.0 / 3.0;
                product_text = product_text.substr(12);
            }
            double value = 0.0;
            if (starts_with(product_text, "\\frac{(")) {
                // \frac{(a + b)(L)}{2}
                const std::size_t close = product_text.find(")(");
                const Linear sum = linear(product_text.substr(7, close - 7));
                const double L = number_of(product_text.substr(close + 2)).value;
                value = sum.constant * L / 2.0;
            } else {
                value = factor * product(product_text);
            }
            expect_substituted(value, result, what + ", " + t);
        }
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

// Every table of the page has as many cells in each row as it has
// headings.
inline void check_table_shapes(const Solved& s, const std::string& what) {
    const auto check = [&](const core::Value& t, const std::string& where) {
        const std::size_t width = t.get("columns").as_list().size();
        for (const core::Value& row : t.get("rows").as_list()) {
            EXPECT_EQ(row.as_list().size(), width)
                << what << ", " << where << ": a row of " << row.as_list().size() << " cells under " << width
                << " headings, the first \"" << (row.as_list().empty() ? std::string() : row.as_list().front().as_text())
                << "\"";
        }
    };
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            if (st.table) check(*st.table, st.title);
        }
    }
    for (const core::Value& t : s.doc.final_tables) check(t, t.get("title").as_text());
}

// Whether the page's displacements are those of members that stretch: a
// truss's, and those of the matrix stiffness method with E, A and I given.
// (The other methods take a frame's members as axially rigid.)
inline bool members_stretch(const Solved& s) {
    bool real = true;
    if (const core::Value* v = s.result.record.is_map() ? s.result.record.find("displacements_real") : nullptr;
        v != nullptr && v->is_bool())
        real = v->as_bool();
    const bool truss = std::all_of(s.model.members().begin(), s.model.members().end(),
                                   [](const auto& m) { return m.axial_only(); });
    return real && (truss || s.result.primary_method == "direct_stiffness");
}

// One joint displacement, one value: the joint tables of the displacement
// and the deflection sections and the matrix stiffness method's solved
// displacements print each translation and rotation of a joint alike, to
// their printing.  A "0" stands for a magnitude at most its table's floor
// (1e-9 of the unit it prints in) and may not stand beside a value another
// table prints above that floor.  Where the members stretch, a member
// stretches by ∫N dx/EA (N·L/EA without load along it), read from the
// printed translations of its ends along it: a column's shortening is a
// real value and prints, however small beside the sway.
inline void check_displacements_agree(const Solved& s, const std::string& what) {
    struct Reading {
        double value = 0.0;  // SI: m or rad
        double error = 0.0;  // half a unit of its last digit, or the floor of a 0
        std::string where;
    };
    const auto read = [](const std::string& cell, double factor) -> std::optional<Reading> {
        const std::string t = trim(cell);
        if (t.find('/') != std::string::npos) return std::nullopt;  // over EI or EA
        std::size_t pos = 0;
        const auto n = read_number(t, pos);
        if (!n || pos != t.size()) return std::nullopt;
        if (n->value == 0.0) return Reading{0.0, 1e-9 / factor, {}};
        return Reading{n->value / factor, n->half_unit / factor, {}};
    };
    // (joint label, "ux" | "uy" | "rz" | "rz" + member name) -> readings
    std::map<std::pair<std::string, std::string>, std::vector<Reading>> seen;
    const auto add = [&](const std::string& joint, const std::string& comp, std::optional<Reading> r,
                         const std::string& where) {
        if (!r) return;
        r->where = where;
        seen[{joint, comp}].push_back(*r);
    };
    const double mm = units::quantity("deflection").factor;
    const double length = units::quantity("length").factor;
    // The joint table of the displacement section, for the members' stretch.
    std::map<std::string, std::pair<Reading, Reading>> table;
    for (const char* key : {"displacements", "deflection"}) {
        const auto* section = s.doc.section(key);
        if (section == nullptr) continue;
        for (const auto& st : section->steps) {
            if (!st.table || st.title != "Joint displacements") continue;
            const std::size_t width = st.table->get("columns").as_list().size();
            if (width < 4) continue;
            for (const core::Value& row : st.table->get("rows").as_list()) {
                const core::Value::List& r = row.as_list();
                if (r.size() != width) continue;
                const std::string joint = r.front().as_text();
                const std::string end = width == 5 && r[1].as_text() != "\u2014" ? r[1].as_text() : "";
                const std::string where = std::string(key) + " joint table";
                const auto ux = read(r[width - 3].as_text(), mm);
                const auto uy = read(r[width - 2].as_text(), mm);
                add(joint, "ux", ux, where);
                add(joint, "uy", uy, where);
                add(joint, "rz" + end, read(r[width - 1].as_text(), 1.0), where);
                if (std::string(key) == "displacements" && ux && uy) table.insert_or_assign(joint, std::pair{*ux, *uy});
            }
        }
    }
    if (const auto* ds = s.doc.section("direct_stiffness")) {
        for (const auto& st : ds->steps) {
            if (!st.table || st.title != "Joint displacements") continue;
            for (const core::Value& row : st.table->get("rows").as_list()) {
                const core::Value::List& r = row.as_list();
                const std::string name = r.front().as_text();
                const std::string value = r[1].as_text();
                if (starts_with(name, "u") || starts_with(name, "v")) {
                    add(name.substr(1), starts_with(name, "u") ? "ux" : "uy", read(value, length), "solved displacements");
                } else if (starts_with(name, "\u03b8")) {
                    const std::string rest = name.substr(2);
                    const std::size_t open = rest.find('(');
                    if (open == std::string::npos) {
                        add(rest, "rz", read(value, 1.0), "solved displacements");
                    } else {
                        add(rest.substr(0, open), "rz" + rest.substr(open + 1, rest.size() - open - 2), read(value, 1.0),
                            "solved displacements");
                    }
                }
            }
        }
    }
    for (const auto& [key, readings] : seen) {
        for (std::size_t a = 0; a < readings.size(); ++a) {
            for (std::size_t b = a + 1; b < readings.size(); ++b) {
                const Reading& x = readings[a];
                const Reading& y = readings[b];
                EXPECT_LE(std::abs(x.value - y.value), (x.error + y.error) * TIE)
                    << what << ": " << key.second << " of " << key.first << " reads " << x.value << " in the "
                    << x.where << " and " << y.value << " in the " << y.where;
            }
        }
    }
    if (!members_stretch(s)) return;
    const solution::labels::Labels labels = solution::labels::make_labels(s.model);
    for (const auto& m : s.model.members()) {
        if (!m.E() || !m.A() || !s.result.fields.contains(m.id())) continue;
        const auto i = table.find(labels.n(m.i()));
        const auto j = table.find(labels.n(m.j()));
        if (i == table.end() || j == table.end()) continue;
        const auto g = s.model.geometry(m);
        const auto& N = s.result.fields.at(m.id()).N;
        const double expected = N.integrate(0.0, g.L) / (*m.E() * *m.A());
        const auto& [ui, vi] = i->second;
        const auto& [uj, vj] = j->second;
        const double stretch = (uj.value - ui.value) * g.c + (vj.value - vi.value) * g.s;
        const double error = (ui.error + uj.error) * std::abs(g.c) + (vi.error + vj.error) * std::abs(g.s);
        EXPECT_LE(std::abs(stretch - expected), error * TIE + 1e-6 * std::abs(expected))
            << what << ": member " << labels.m(m.id()) << " stretches by \u222bN dx/EA = "
            << expected << " m; its ends' printed translations give " << stretch;
    }
}

// Rounding noise written as a value: in the final tables (each member's
// rows of one column), the joint displacement tables and the final
// member-end moments, a nonzero number below a millionth of the largest of
// its kind beside it ("u_y = 5.335 × 10⁻⁷/EI" among values of 26/EI) is the
// solve's rounding, which the page writes 0.
inline void check_no_noise(const Solved& s, const std::string& what) {
    const auto noisy = [&](const std::vector<std::string>& cells, const std::string& where) {
        std::vector<double> values;
        for (const std::string& c : cells) {
            std::size_t pos = 0;
            const std::string t = trim(c);
            if (const auto n = read_number(t, pos)) values.push_back(std::abs(n->value));
        }
        double largest = 0.0;
        for (const double v : values) largest = std::max(largest, v);
        for (std::size_t k = 0; k < values.size(); ++k) {
            EXPECT_FALSE(values[k] != 0.0 && values[k] < 1e-6 * largest)
                << what << ", " << where << ": " << values[k] << " beside " << largest;
        }
    };
    const auto columns_of = [&](const core::Value& t, const std::string& where, std::size_t from) {
        const core::Value::List& rows = t.get("rows").as_list();
        if (rows.empty()) return;
        const std::size_t width = rows.front().as_list().size();
        for (std::size_t c = from; c < width; ++c) {
            std::vector<std::string> cells;
            for (const core::Value& r : rows) {
                if (r.as_list().size() > c) cells.push_back(r.as_list()[c].as_text());
            }
            noisy(cells, where + " column " + core::num::integer(static_cast<std::int64_t>(c)));
        }
    };
    for (const core::Value& t : s.doc.final_tables) {
        // Each member's block of rows (its first row names it).
        const core::Value::List& rows = t.get("rows").as_list();
        std::vector<std::string> block;
        const auto flush = [&] {
            if (!block.empty()) noisy(block, t.get("title").as_text());
            block.clear();
        };
        for (const core::Value& r : rows) {
            const core::Value::List& cells = r.as_list();
            if (cells.size() < 4) continue;
            if (!cells[0].as_text().empty()) flush();
            block.push_back(cells.back().as_text());
        }
        flush();
    }
    // Where the members stretch, a translation a millionth of the sway may
    // be a member's real stretch: check_displacements_agree reads those by
    // ∫N dx/EA.  The rotations, the last column, are judged here alike.
    for (const char* key : {"displacements", "deflection"}) {
        const auto* section = s.doc.section(key);
        if (section == nullptr) continue;
        for (const auto& st : section->steps) {
            if (!st.table || st.title != "Joint displacements") continue;
            const std::size_t width = st.table->get("columns").as_list().size();
            columns_of(*st.table, st.title, members_stretch(s) && width > 0 ? width - 1 : 1);
        }
    }
    // Each member's end actions, a column of its end table at a time.
    if (const auto* members = s.doc.section("members")) {
        for (const auto& st : members->steps) {
            if (st.table && starts_with(st.title, "Member ")) columns_of(*st.table, st.title, 1);
        }
    }
    // The moments a moment distribution ends with: the distribution's final
    // row and, with sway, the moments of each case, a row at a time.
    if (const auto* md = s.doc.section("moment_distribution")) {
        for (const auto& st : md->steps) {
            if (!st.table || (st.title != "Moment distribution table" && st.title != "Sway correction")) continue;
            for (const core::Value& row : st.table->get("rows").as_list()) {
                const core::Value::List& r = row.as_list();
                const std::string label = r.front().as_text();
                if (label != "Final" && label != "Non-sway" && !starts_with(label, "Sway case ")) continue;
                std::vector<std::string> cells;
                for (std::size_t c = 1; c < r.size(); ++c) cells.push_back(r[c].as_text());
                noisy(cells, st.title + ", " + label);
            }
        }
    }
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            if (st.title != "Final member-end moments") continue;
            std::vector<std::string> values;
            for (const Equation& e : st.equations) {
                if (e.role != "result") continue;
                const std::size_t comma = e.latex.find(",\\quad ");
                if (comma == std::string::npos) continue;
                for (const std::string& half : {e.latex.substr(0, comma), e.latex.substr(comma + 7)}) {
                    values.push_back(half.substr(half.rfind(" = ") + 3));
                }
            }
            noisy(values, st.title);
        }
    }
}

// The numbers written in a line of math markup or a cell, each as printed:
// a digit that continues a name, a subscript or an exponent starts none.
inline std::vector<double> numbers_in(std::string_view t) {
    std::vector<double> out;
    for (std::size_t pos = 0; pos < t.size();) {
        const bool sign = t[pos] == '-' || t.substr(pos, 3) == "\u2212";
        bool start = sign || std::isdigit(static_cast<unsigned char>(t[pos]));
        if (start && pos > 0) {
            const unsigned char b = static_cast<unsigned char>(t[pos - 1]);
            if (std::isalnum(b) || b == '_' || b == '{' || b == '^' || b == '.' || b == '\'' || b >= 0x80) start = false;
            if (sign && b == '{') start = true;
        }
        std::size_t p = pos;
        if (start) {
            if (const auto n = read_number(t, p); n && p > pos) {
                out.push_back(std::abs(n->value));
                pos = p;
                continue;
            }
        }
        ++pos;
    }
    return out;
}

// Rounding residue printed as a value: a number beside which another of its
// kind at its place is a million times larger is what a solve leaves of a
// zero, and the page writes it 0 (or leaves its term out).  Read back from
// the page: each term of an equation against the largest of its line, the
// terms of moment distribution's sway equations against the largest of
// their system, the matrix stiffness method's displacements and each
// member's end forces against the largest of their kind in the table
// (translations, rotations; forces, moments: a member's row).
inline void check_no_residue(const Solved& s, const std::string& what) {
    const auto residue_among = [&](const std::vector<double>& values, const std::string& where) {
        double largest = 0.0;
        for (const double v : values) largest = std::max(largest, v);
        for (const double v : values) {
            EXPECT_FALSE(v != 0.0 && v < 1e-6 * largest) << what << ", " << where << ": " << v << " beside " << largest;
        }
    };
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            std::vector<double> sway;
            for (const Equation& e : st.equations) {
                // A figure's note of the size of its section ("E·I = 200.0
                // GPa × 80.00 × 10⁶ mm⁴") is no equation of the solution.
                if (e.latex.find("\\mathrm{GPa}") != std::string::npos) continue;
                const std::vector<double> values = numbers_in(e.latex);
                residue_among(values, section.key + ", " + st.title + ": " + e.latex);
                if (st.title == "Sway correction" && e.role == "substituted")
                    sway.insert(sway.end(), values.begin(), values.end());
            }
            residue_among(sway, "the sway equations");
            if (!st.table) continue;
            const core::Value::List& rows = st.table->get("rows").as_list();
            const auto cell = [](const core::Value& row, std::size_t c) -> std::vector<double> {
                const core::Value::List& r = row.as_list();
                return c < r.size() ? numbers_in(trim(r[c].as_text())) : std::vector<double>{};
            };
            if (st.title == "Member end forces") {
                for (const core::Value& row : rows) {
                    std::vector<double> forces, moments;
                    for (const std::size_t c : {1, 2, 4, 5}) {
                        const auto v = cell(row, c);
                        forces.insert(forces.end(), v.begin(), v.end());
                    }
                    for (const std::size_t c : {3, 6}) {
                        const auto v = cell(row, c);
                        moments.insert(moments.end(), v.begin(), v.end());
                    }
                    residue_among(forces, st.title + ", forces of " + row.as_list().front().as_text());
                    residue_among(moments, st.title + ", moments of " + row.as_list().front().as_text());
                }
            }
            if (st.title == "Joint displacements" && st.table->get("caption").as_text() == "Solved displacements.") {
                std::vector<double> translations, rotations;
                for (const core::Value& row : rows) {
                    const std::string dof = row.as_list().front().as_text();
                    const auto v = cell(row, 1);
                    (starts_with(dof, "\u03b8") ? rotations : translations).insert(
                        (starts_with(dof, "\u03b8") ? rotations : translations).end(), v.begin(), v.end());
                }
                // A member's real stretch may be a millionth of the sway
                // (check_displacements_agree reads it by ∫N dx/EA).
                if (!members_stretch(s)) residue_among(translations, "solved translations");
                residue_among(rotations, "solved rotations");
            } else if (st.title == "Joint displacements") {
                // A joint's two translations, a column each.
                const core::Value::List& columns = st.table->get("columns").as_list();
                std::vector<double> translations;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    if (!starts_with(columns[c].as_text(), "u")) continue;
                    for (const core::Value& row : rows) {
                        const auto v = cell(row, c);
                        translations.insert(translations.end(), v.begin(), v.end());
                    }
                }
                if (!members_stretch(s)) residue_among(translations, "joint translations");
            }
        }
    }
}

}  // namespace printed
