// One answer per quantity: a frame solved without E, A and I gives each
// joint's translation once, over EI, in the worked solution's joint table,
// in the Tables tab's (and the XLSX's) displacement table and in the
// unit-load deflection.  Seeded portals, gable frames and frames on a
// sliding base, by every method that takes them.  And every joint
// displacement, support reaction and member-end force of the worked
// solution is the one the Tables tab prints, over the seeded families of
// frames (those braced by truss members among them) and beams, SI and US.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "units.hpp"
#include "ui_tk/result_tables.hpp"

namespace {

using namespace seeded;

struct Read {
    double value, half;
};

Read read(const std::string& cell) {
    const solution::numbers::ReadBack r = solution::numbers::read_back(cell.substr(0, cell.find('/')));
    return {r.value, r.half_unit};
}

bool agree(const Read& a, const Read& b) {
    return std::abs(a.value - b.value) <= std::max(a.half, b.half) * (1.0 + 1e-9) + 1e-12;
}

TEST(OneAnswer, AFrameWithoutPropertiesGivesEachTranslationOnceOverEi) {
    Rng rng(424242u);
    const Scale si{false};
    int compared = 0;
    for (int k = 0; k < 18; ++k) {
        const Generated g = k % 3 == 0 ? portal(rng, si) : k % 3 == 1 ? gable(rng, si) : inclined_roller_frame(rng, si);
        const ms::StructuralModel model = test_support::without_properties(g.model);
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls) << g.name;
        for (const std::string& method : FRAME_METHODS) {
            const auto result = solver::methods::run(model, *cls, method, std::string("unit_load"));
            if (!result.ok) continue;
            const std::string what = g.name + " by " + method;
            const auto doc = solution::builder::build(model, *cls, result, "instructor");
            const auto* section = doc.section("displacements");
            ASSERT_NE(section, nullptr) << what;
            const core::Value& joints = *section->steps.at(0).table;
            const bool hinged = joints.get("columns").size() == 5;
            // The worked solution's translations, by joint label.
            std::map<std::string, std::pair<Read, Read>> solution;
            for (const core::Value& row : joints.get("rows").as_list()) {
                const auto& cells = row.as_list();
                const std::size_t at = hinged ? 2 : 1;
                solution.insert_or_assign(cells.at(0).as_text(),
                                          std::pair{read(cells.at(at).as_text()), read(cells.at(at + 1).as_text())});
            }
            // The Tables tab's (the XLSX takes the same tables).
            for (const auto& table : ui_tk::result_tables::tables(model, result, cls.get())) {
                if (table.title != "Displacements") continue;
                for (const auto& row : table.rows) {
                    ASSERT_TRUE(solution.contains(row.at(0))) << what << ": joint " << row.at(0);
                    const auto& [ux, uy] = solution.at(row.at(0));
                    EXPECT_TRUE(agree(ux, read(row.at(1)))) << what << ", joint " << row.at(0) << ": uₓ "
                                                            << ux.value << " in the solution, " << row.at(1)
                                                            << " in the Tables tab";
                    EXPECT_TRUE(agree(uy, read(row.at(2)))) << what << ", joint " << row.at(0) << ": uy "
                                                            << uy.value << " in the solution, " << row.at(2)
                                                            << " in the Tables tab";
                    ++compared;
                }
            }
            // The unit-load deflection of its target joint.
            ASSERT_TRUE(result.deflection.has_value()) << what;
            const auto* ul = result.deflection->payload_if<solver::deflection::UnitLoad>();
            // (An approximate method's moments are not those of the joint
            // displacements, which the stiffness method gives.)
            if (method == "portal_method" || method == "cantilever_method") continue;
            if (ul == nullptr || ul->target.kind != "node" || !result.deflection->value) continue;
            const std::string joint = solution::labels::make_labels(model).n(ul->target.node);
            ASSERT_TRUE(solution.contains(joint)) << what;
            const Read printed = ul->target.component == "x" ? solution.at(joint).first : solution.at(joint).second;
            // (The value is along the unit load, which points the way the joint moves.)
            const double along = ul->target.component == "x" ? ul->direction.first : ul->direction.second;
            EXPECT_TRUE(agree(printed, Read{*result.deflection->value * along, 0.0}))
                << what << ", joint " << joint << " along " << ul->target.component << ": " << printed.value
                << " in the joint table, " << *result.deflection->value << " by the unit load";
        }
    }
    EXPECT_GT(compared, 0);
}

// A determinate bracket without E, A and I: A (0, 0) and B (0, 3) pinned,
// strut AC to C (4, 3), beam BC, 10 kN down at C and 5 kN/m down on BC.  Its
// strut stretches (compression 100/3 kN, 5/3 under a unit load down at C)
// while its beam only bends, so by hand C falls (100/3)(5/3)(5)/EA =
// 277.778/EA, does not move along x (the beam takes a unit load along x
// alone), and the beam's end at C turns wL³/24EI = 13.333/EI from the load
// less 277.778/4 = 69.444/EA as C falls.  The worked solution's joint table
// and the Tables tab (whose tables the XLSX takes) print that one answer.
TEST(OneAnswer, ADeterminateFrameWithAStrutGivesEachDisplacementOnceOverEiAndEa) {
    const ms::StructuralModel model = test_support::without_properties(ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 3.0), ms::Node(3, 4.0, 3.0)},
        {ms::Member(1, 1, 3, "truss", false, false, 200e6, 0.002, std::nullopt),
         ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, 1e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "pin")}, {ms::NodalLoad(1, 3, 0.0, -10.0)},
        {ms::MemberLoad(1, 2, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 5.0, 5.0)}));
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    ASSERT_EQ(cls->degree(), 0);
    const std::vector<std::string> hand{"0", "\u2212277.778/EA", "13.333/EI \u2212 69.444/EA"};
    // (The Tables tab writes its minus signs as the plain hyphen.)
    const auto hyphen = [](std::string t) {
        for (std::size_t at; (at = t.find("\u2212")) != std::string::npos;) t.replace(at, 3, "-");
        return t;
    };
    int compared = 0;
    for (const std::string& method : FRAME_METHODS) {
        const auto result = solver::methods::run(model, *cls, method);
        if (!result.ok) continue;
        SCOPED_TRACE(method);
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        const auto* section = doc.section("displacements");
        ASSERT_NE(section, nullptr);
        const core::Value& joints = *section->steps.at(0).table;
        std::vector<std::string> printed;
        for (const core::Value& row : joints.get("rows").as_list()) {
            const auto& cells = row.as_list();
            if (cells.at(0).as_text() != "C") continue;
            for (std::size_t k = cells.size() - 3; k < cells.size(); ++k) printed.push_back(cells.at(k).as_text());
        }
        ASSERT_EQ(printed.size(), 3u);
        EXPECT_EQ(printed[0], hand[0]);
        EXPECT_EQ(printed[1], hand[1]);
        EXPECT_EQ(printed[2], hand[2]);
        bool tabled = false;
        for (const auto& table : ui_tk::result_tables::tables(model, result, cls.get())) {
            if (table.title != "Displacements") continue;
            for (const auto& row : table.rows) {
                if (row.at(0) != "C") continue;
                tabled = true;
                EXPECT_EQ(row.at(1), hand[0]);
                EXPECT_EQ(row.at(2), hyphen(hand[1]));
                EXPECT_EQ(row.at(3), "13.333333/EI - 69.444444/EA");
            }
        }
        EXPECT_TRUE(tabled);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// One value per quantity: for seeded portals, gable frames, frames on a
// sliding base, frames braced by truss members and continuous beams, SI and
// US, by every method offered, each joint displacement, support reaction and
// member-end force that the worked solution prints reads back, to the
// printed precision, as the one the Tables tab (and so the XLSX) prints.
// The worked solution writes display units, the tables internal ones.
namespace one_value {

namespace rt = ui_tk::result_tables;

// A printed value in internal units: a number, or a displacement over the
// stiffnesses, "13.333/EI − 69.444/EA" (its EI part in `value`, its EA part
// in `ea`).
struct Printed {
    double value = 0.0, half = 0.0;
    double ea = 0.0, ea_half = 0.0;
};

// `text` read with `scale` taking its number (or its part over EI) to
// internal units and `ea_scale` its part over EA; none for a text that is
// no number ("—").
std::optional<Printed> printed(const std::string& text, double scale, double ea_scale) {
    const auto number = [](std::string t) {
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return solution::numbers::read_back(t);
    };
    try {
        Printed p;
        std::string rest = text;
        if (const std::size_t ei = rest.find("/EI"); ei != std::string::npos) {
            const auto r = number(rest.substr(0, ei));
            p.value = r.value * scale;
            p.half = r.half_unit * scale;
            rest = rest.substr(ei + 3);
        } else if (rest.find("/EA") == std::string::npos) {
            const auto r = number(rest);
            return Printed{r.value * scale, r.half_unit * scale};
        } else {
            rest = " + " + rest;
        }
        if (const std::size_t ea = rest.find("/EA"); ea != std::string::npos) {
            std::string term = rest.substr(0, ea);
            while (!term.empty() && term.front() == ' ') term.erase(0, 1);
            double sign = 1.0;
            if (term.rfind("+", 0) == 0) term.erase(0, 1);
            else if (term.rfind("-", 0) == 0 && term.size() > 1 && term[1] == ' ') sign = -1.0, term.erase(0, 1);
            else if (term.rfind("\u2212 ", 0) == 0) sign = -1.0, term.erase(0, 3);
            const auto r = number(term);
            p.ea = sign * r.value * ea_scale;
            p.ea_half = r.half_unit * ea_scale;
        }
        return p;
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
}

// A solution cell of a quantity of `kind` (display units), its part over EA
// in units of `ea_kinds` (their product).
std::optional<Printed> solution_cell(const std::string& text, std::string_view kind,
                                     std::initializer_list<std::string_view> ea_kinds = {"force"}) {
    double ea = 1.0;
    for (const std::string_view k : ea_kinds) ea /= units::to_display(1.0, k);
    return printed(text, 1.0 / units::to_display(1.0, kind), ea);
}

std::optional<Printed> table_cell(const std::string& text, double scale = 1.0) { return printed(text, scale, 1.0); }

bool same(const Printed& a, const Printed& b) {
    const auto near = [](double x, double hx, double y, double hy) {
        return std::abs(x - y) <= (hx + hy) * (1.0 + 1e-9) + 1e-12 * std::abs(x);
    };
    return near(a.value, a.half, b.value, b.half) && near(a.ea, a.ea_half, b.ea, b.ea_half);
}

struct Sweep {
    std::string what;
    int compared = 0;
    std::map<std::string, int> of_kind;  // values compared, by "joint", "reaction", "member"
    std::vector<std::string> faults;

    void check(const std::string& quantity, const std::optional<Printed>& doc, const std::string& doc_text,
               const std::optional<Printed>& tab, const std::string& tab_text) {
        if (!doc || !tab) return;
        ++compared;
        ++of_kind[quantity.substr(0, quantity.find(' '))];
        if (doc->ea != 0.0 || tab->ea != 0.0) ++of_kind["over EA"];
        if (!same(*doc, *tab))
            faults.push_back(what + ", " + quantity + ": \"" + doc_text + "\" in the solution, \"" + tab_text +
                             "\" in the Tables tab");
    }
};

const rt::ResultTable* titled(const std::vector<rt::ResultTable>& list, const std::string& title) {
    for (const auto& t : list)
        if (t.title == title) return &t;
    return nullptr;
}

std::size_t col(const rt::ResultTable& t, const std::string& name) {
    return static_cast<std::size_t>(std::find(t.columns.begin(), t.columns.end(), name) - t.columns.begin());
}

void displacements(Sweep& sw, const solution::schema::SolutionDocument& doc, const std::vector<rt::ResultTable>& tabs,
                   bool real) {
    const auto* section = doc.section("displacements");
    const rt::ResultTable* tab = titled(tabs, "Displacements");
    if (section == nullptr || tab == nullptr || !section->steps.at(0).table) return;
    std::map<std::string, const rt::Row*> by_joint;
    for (const auto& row : tab->rows) by_joint[row.at(0)] = &row;
    const core::Value& joints = *section->steps.at(0).table;
    const bool hinged = joints.get("columns").size() == 5;
    const std::size_t at = hinged ? 2 : 1;
    for (const core::Value& r : joints.get("rows").as_list()) {
        const auto& cells = r.as_list();
        const std::string joint = cells.at(0).as_text();
        if (!by_joint.contains(joint)) {
            sw.faults.push_back(sw.what + ": joint " + joint + " is not in the Tables tab");
            continue;
        }
        const rt::Row& row = *by_joint.at(joint);
        const std::string kind = real ? "deflection" : "rigidity_length";
        const double scale = real ? 1e-3 : 1.0;  // the table's mm
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string doc_text = cells.at(at + k).as_text();
            const std::optional<Printed> d = solution_cell(doc_text, kind, {"force", "length"});
            sw.check(std::string("joint ") + joint + (k == 0 ? " ux" : " uy"), d, doc_text,
                     table_cell(row.at(1 + k), scale), row.at(1 + k));
        }
        // A hinge's member ends turn apart; the table has the joint's one.
        if (hinged) continue;
        const std::string doc_text = cells.at(at + 2).as_text();
        sw.check("joint " + joint + " θ", solution_cell(doc_text, real ? "rotation" : "rigidity"), doc_text,
                 table_cell(row.at(3)), row.at(3));
    }
}

// "R_{Ay} = 12.50\ \mathrm{kN}\ ↑": the number after " = ".
std::string reaction_number(const std::string& latex) {
    std::string t = latex.substr(latex.find(" = ") + 3);
    if (const std::size_t cut = t.find("\\ \\mathrm"); cut != std::string::npos) t = t.substr(0, cut);
    return t;
}

void reactions(Sweep& sw, const ms::StructuralModel& model, const solver::result::AnalysisResult& result,
               const solution::schema::SolutionDocument& doc, const std::vector<rt::ResultTable>& tabs) {
    const auto* section = doc.section("reactions");
    const rt::ResultTable* tab = titled(tabs, "Reactions");
    if (section == nullptr || tab == nullptr) return;
    const solution::schema::Step* summary = nullptr;
    for (const auto& st : section->steps)
        if (st.title == "Support reactions") summary = &st;
    if (summary == nullptr) return;
    // Both list the solved reactions in their order; the summary gives sizes.
    if (summary->equations.size() != result.reactions.size() || tab->rows.size() != result.reactions.size()) {
        sw.faults.push_back(sw.what + ": " + std::to_string(summary->equations.size()) + " reactions in the solution, " +
                            std::to_string(tab->rows.size()) + " in the Tables tab");
        return;
    }
    const auto lb = solution::labels::make_labels(model);
    const std::size_t value = col(*tab, "Value");
    for (std::size_t k = 0; k < result.reactions.size(); ++k) {
        const auto& r = result.reactions[k];
        const std::string doc_text = reaction_number(summary->equations[k].latex);
        std::optional<Printed> t = table_cell(tab->rows[k].at(value));
        if (t) t->value = std::abs(t->value);
        sw.check("reaction " + lb.reaction_text(r.node, r.component, r.angle_deg.value_or(90.0)),
                 solution_cell(doc_text, r.component == "Mz" ? "moment" : "force"), summary->equations[k].latex, t,
                 tab->rows[k].at(value));
    }
}

// The member-end tables of a frame's members against the Start and End rows
// of the Tables tab's Axial, Shear and Moment tables.
void member_ends(Sweep& sw, const ms::StructuralModel& model, const solution::schema::SolutionDocument& doc,
                 const std::vector<rt::ResultTable>& tabs) {
    const auto lb = solution::labels::make_labels(model);
    std::map<std::tuple<std::string, std::string, std::string>, std::string> tabled;  // member, end, N/V/M
    for (const auto& [title, symbol] : {std::pair{"Axial", "N"}, {"Shear", "V"}, {"Moment", "M"}}) {
        const rt::ResultTable* t = titled(tabs, title);
        if (t == nullptr) continue;
        const std::size_t value = col(*t, "Value"), where = col(*t, "Location");
        for (const auto& row : t->rows)
            if (row.at(where) == "Start" || row.at(where) == "End")
                tabled.try_emplace({row.at(0), row.at(where), symbol}, row.at(value));
    }
    for (const auto& section : doc.sections) {
        for (const auto& st : section.steps) {
            if (!st.table) continue;
            const std::string caption = st.table->get("caption").as_text();
            if (caption.find("ends of member") == std::string::npos && caption.find("End forces of member") == std::string::npos)
                continue;
            const std::string tail = caption.substr(caption.find("member ") + 7);
            const std::string member = tail.substr(0, tail.find(' '));
            const auto& rows = st.table->get("rows").as_list();
            for (std::size_t e = 0; e < rows.size() && e < 2; ++e) {
                const auto& cells = rows[e].as_list();
                const char* end = e == 0 ? "Start" : "End";
                for (std::size_t q = 0; q < 3; ++q) {
                    const std::string symbol = q == 0 ? "N" : q == 1 ? "V" : "M";
                    const auto it = tabled.find({member, end, symbol});
                    if (it == tabled.end()) continue;
                    const std::string doc_text = cells.at(1 + q).as_text();
                    sw.check("member " + member + " " + symbol + " at " + cells.at(0).as_text(),
                             solution_cell(doc_text, q == 2 ? "moment" : "force"), doc_text, table_cell(it->second),
                             it->second);
                }
            }
        }
    }
}

}  // namespace one_value

TEST(OneAnswer, EachQuantityHasOneValueInTheSolutionAndTheTablesTab) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int PER_FAMILY = 2;
#else
    constexpr int PER_FAMILY = 12;
#endif
    using Family = Generated (*)(Rng&, const Scale&);
    const std::vector<std::pair<Family, const std::vector<std::string>*>> families{
        {portal, &FRAME_METHODS}, {gable, &FRAME_METHODS}, {inclined_roller_frame, &FRAME_METHODS},
        {strut_frame, &FRAME_METHODS}, {beam, &BEAM_METHODS}};
    int compared = 0;
    std::map<std::string, int> of_kind;
    std::set<std::string> structures;
    std::vector<std::string> faults;
    for (const char* system : {"SI", "US"}) {
        test_support::UnitsGuard guard(system);
        const Scale scale{std::string(system) == "US"};
        unsigned seed = 109109u;
        for (const auto& [family, methods] : families) {
            Rng rng(seed++);
            for (int k = 0; k < PER_FAMILY; ++k) {
                const Generated g = family(rng, scale);
                const auto cls = engine::classify(g.model);
                ASSERT_TRUE(cls) << g.name;
                for (const std::string& method : *methods) {
                    const auto result = solver::methods::run(g.model, *cls, method);
                    if (!result.ok) continue;
                    one_value::Sweep sw;
                    sw.what = g.name + " by " + method + " (" + system + ")";
                    const auto doc = solution::builder::build(g.model, *cls, result, "instructor");
                    const auto tabs = ui_tk::result_tables::tables(g.model, result, cls.get());
                    bool real = true;
                    if (const core::Value* v = result.record.find("displacements_real"); v && v->is_bool())
                        real = v->as_bool();
                    one_value::displacements(sw, doc, tabs, real);
                    one_value::reactions(sw, g.model, result, doc, tabs);
                    one_value::member_ends(sw, g.model, doc, tabs);
                    compared += sw.compared;
                    for (const auto& [kind, n] : sw.of_kind) of_kind[kind] += n;
                    structures.insert(g.name);
                    faults.insert(faults.end(), sw.faults.begin(), sw.faults.end());
                }
            }
        }
    }
    for (std::size_t k = 0; k < faults.size() && k < 40; ++k) ADD_FAILURE() << faults[k];
    EXPECT_TRUE(faults.empty()) << faults.size() << " disagreements of " << compared << " values compared";
    // Each kind of quantity was read on both sides, of every family.
    EXPECT_GT(of_kind["joint"], 0);
    EXPECT_GT(of_kind["reaction"], 0);
    EXPECT_GT(of_kind["member"], 0);
    if (std::getenv("ONE_ANSWER_VERBOSE") != nullptr) {
        for (const auto& [kind, n] : of_kind) std::printf("%s: %d\n", kind.c_str(), n);
        for (const auto& name : structures) std::printf("  %s\n", name.c_str());
    }
}

}  // namespace
