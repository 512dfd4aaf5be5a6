// A structure's statics and a beam's regions read back (printed_reading.hpp):
// the support reactions found one equation at a time, the resultants of
// distributed loads, the region equations V(x) and M(x), their values at
// the regions' ends and at zero shear, and the points of contraflexure.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solution/printed_reading.hpp"

namespace printed {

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

}  // namespace printed
