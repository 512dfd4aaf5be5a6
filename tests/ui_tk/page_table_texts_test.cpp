// Every text of a worked solution's tables is on its page whole: laid out and
// painted, each cell's lines hold the cell's text, none ends in an ellipsis
// the text does not have, and each line stays inside its column.  The
// documents are a beam whose shear table gathers many causes at one point,
// a Pratt truss by sections and a continuous beam by moment distribution
// (wide tables in panels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
using namespace ui_tk::paged_layout;
using core::Value;

struct Seen {
    std::vector<std::string> faults;
    std::size_t cells = 0;
    std::size_t wrapped = 0;
    std::size_t cause_cells_wrapped = 0;
};

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

std::string without_spaces(std::string t) {
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
    return t;
}

// A table block that checks, as it is painted, the lines its layout gives
// each of its cells; the pieces it splits into check themselves alike.
class CheckedTable : public TableBlock {
public:
    CheckedTable(std::shared_ptr<const Value> t, std::optional<std::vector<Value>> rows, bool caption, Seen* seen)
        : TableBlock(std::move(t), std::move(rows), caption), seen(seen) {}
    std::optional<std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>> split(
        double s, double avail) const override {
        auto parts = TableBlock::split(s, avail);
        if (!parts) return parts;
        return std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>{
            std::make_unique<CheckedTable>(table, std::vector<Value>(parts->first->rows.begin(), parts->first->rows.end()), parts->first->show_caption, seen),
            std::make_unique<CheckedTable>(table, std::vector<Value>(parts->second->rows.begin(), parts->second->rows.end()), parts->second->show_caption, seen)};
    }
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override {
        const Layout l = layout(s);
        std::vector<std::string> heads;
        for (const Value& c : table->get("columns").as_list()) heads.push_back(text_of(c));
        const auto cause = std::find(heads.begin(), heads.end(), "Cause");
        for (std::size_t r = 0; r <= rows.size(); ++r) {
            const FontPtr& font = r == 0 ? l.fb : l.f;
            for (std::size_t k = 0; k < l.widths.size(); ++k) {
                std::string text;
                if (r == 0) {
                    text = k < heads.size() ? heads[k] : std::string();
                } else if (const Value::List& cells = rows[r - 1].as_list(); k < cells.size()) {
                    text = text_of(cells[k]);
                }
                const std::vector<std::string>& lines = l.lines.at(r).at(k);
                ++seen->cells;
                if (lines.size() > 1) {
                    ++seen->wrapped;
                    if (cause != heads.end() && r > 0 && k == static_cast<std::size_t>(cause - heads.begin()))
                        ++seen->cause_cells_wrapped;
                }
                std::string joined;
                for (const std::string& line : lines) {
                    joined += line;
                    const bool ends_cut = line.ends_with("\u2026");
                    if (ends_cut && !(text.ends_with("\u2026") && &line == &lines.back()))
                        seen->faults.push_back("\"" + line + "\" ends in an ellipsis, of \"" + text + "\"");
                    if (font->advance(line) > l.widths[k] - 6 * s && detail::code_points(line).size() > 1)
                        seen->faults.push_back("\"" + line + "\" is wider than its column");
                }
                if (without_spaces(joined) != without_spaces(text))
                    seen->faults.push_back("\"" + text + "\" is drawn as \"" + joined + "\"");
                if (l.heights.at(r) + 1e-9 < l.row_h + static_cast<double>(lines.size() - 1) * l.pitch)
                    seen->faults.push_back("the row of \"" + text + "\" is lower than its lines");
            }
        }
        TableBlock::draw(page, x, y, s, ctx);
    }
    Seen* seen;
};

// The document laid out with every table checked, and every page painted.
Seen check_tables(const sch::DocumentPtr& doc) {
    Seen seen;
    set_figure_renderer([](const Value&, int w, int h, double, const std::vector<std::string>&) {
        return Image(std::max(1, w), std::max(1, h));
    });
    const auto pages = detail::layout_with(doc, 1.5, {}, [&] {
        std::vector<Unit> out = units(doc, doc->mode);
        for (Unit& unit : out)
            for (std::unique_ptr<Block>& b : unit)
                if (const auto* t = dynamic_cast<const TableBlock*>(b.get())) {
                    auto checked = std::make_unique<CheckedTable>(
                        t->table, std::vector<Value>(t->rows.begin(), t->rows.end()), t->show_caption, &seen);
                    checked->keep_with_next = t->keep_with_next;
                    b = std::move(checked);
                }
        return out;
    });
    for (const Page& page : pages) (void)page.painted();
    set_figure_renderer({});
    return seen;
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    return test_support::worked_solution(model, method, {.mode = "instructor"});
}

// A beam of two members on a pin and a roller, with joint loads, point
// loads, couples, uniform and varying loads, several of them at the joint
// between the members, where the shear table lists all their causes.
ms::StructuralModel crowded_beam() {
    const std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, 6.0, 0.0), ms::Node(3, 12.0, 0.0)};
    std::vector<ms::Member> members;
    for (int m = 1; m <= 2; ++m) members.emplace_back(m, m, m + 1, "auto", false, false, 200e6, 0.01, 1e-4);
    std::vector<ms::NodalLoad> joint_loads;
    for (int k = 1; k <= 4; ++k) joint_loads.emplace_back(k, 2, 0.0, -5.0 * k);
    joint_loads.emplace_back(5, 2, 0.0, 0.0, 8.0);
    std::vector<ms::MemberLoad> loads{
        ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 12.0),
        ms::MemberLoad(2, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 7.0),
        ms::MemberLoad(3, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 4.0),
        ms::MemberLoad(4, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 2.0, 6.0),
        ms::MemberLoad(5, 2, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 3.0, 0.0),
        ms::MemberLoad(6, 2, "point", 0.0, std::nullopt, 0.0, -1.0, 9.0),
        ms::MemberLoad(7, 2, "moment", 4.0, std::nullopt, 0.0, -1.0, 10.0),
        ms::MemberLoad(8, 1, "parabolic", 1.0, 5.0, 0.0, -1.0, 0.0, 3.0),
    };
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(3, "roller")}, joint_loads,
                               loads);
}

}  // namespace

TEST(PageTableTexts, EveryCellOfTheWorkedSolutionsIsDrawnWhole) {
    struct Case {
        const char* name;
        ms::StructuralModel model;
        const char* method;
    };
    const std::vector<Case> cases = {
        {"beam with many loads", crowded_beam(), "classical_equilibrium"},
        {"Pratt truss", test_support::pratt_truss(), "method_of_sections"},
        {"continuous beam", test_support::continuous_beam_with_a_couple(), "moment_distribution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc);
        const Seen seen = check_tables(doc);
        EXPECT_GT(seen.cells, 0u);
        for (const std::string& fault : seen.faults) ADD_FAILURE() << fault;
        // The crowded joint's causes do not fit one line: they wrap.
        if (std::string(c.name) == "beam with many loads") {
            EXPECT_GT(seen.cause_cells_wrapped, 0u);
        }
    }
}
