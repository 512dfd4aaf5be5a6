// What a whole page prints, read back (printed_reading.hpp): every table's
// rows as wide as its headings, one value for each joint displacement
// wherever the page prints it, and no rounding noise or residue written as
// a value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solution/printed_reading.hpp"
#include "solution/labels.hpp"
#include "units.hpp"

namespace printed {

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
