// A truss's working read back (printed_reading.hpp): the method of joints,
// the members a section does not cross, and the method of sections.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "solution/printed_reading.hpp"

namespace printed {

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

}  // namespace printed
