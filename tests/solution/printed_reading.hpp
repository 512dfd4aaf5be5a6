// Reading a worked solution as its reader does: the numbers are taken back
// from the document's own text (rounded as printed), the printed equations
// are solved or evaluated with them, and the outcome is held against the
// printed answers to half a unit of their last printed digit.  The checks of
// each family of working, each taking a solved structure and a name for
// messages, are read in printed_methods.hpp (the indeterminate methods),
// printed_beams.hpp (reactions, resultants and a beam's regions),
// printed_deflections.hpp, printed_trusses.hpp and printed_page_checks.hpp
// (what a whole page prints).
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
#include "solver/methods/entry.hpp"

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

}  // namespace printed
