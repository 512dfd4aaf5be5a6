// The storey drift of a frame as printed: every drift is the sway of some
// column between its two levels, worked out here from the solved joint
// displacements column by column, on seeded frames one of whose bases
// slides on a roller (level or inclined), by every method that takes them,
// in SI and US units.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"
#include "units.hpp"

namespace {

using namespace seeded;

struct Column {
    double top;   // height of the upper end above the base, display length units
    double sway;  // ux(top) − ux(bottom), display deflection units
};

// The columns of `m` (vertical members) with their sway, in display units.
std::vector<Column> columns(const ms::StructuralModel& m, const solver::result::Displacements& disp, bool real) {
    double base = 0.0;
    bool first = true;
    for (const auto& sp : m.supports()) {
        const double y = m.node(sp.node()).y();
        base = first ? y : std::min(base, y);
        first = false;
    }
    const double length = units::quantity("length").factor;
    const double dq = units::quantity(real ? "deflection" : "rigidity_length").factor;
    std::vector<Column> out;
    for (const auto& mem : m.members()) {
        const auto& a = m.node(mem.i());
        const auto& b = m.node(mem.j());
        if (std::abs(a.x() - b.x()) > 1e-9) continue;
        const bool up = b.y() > a.y();
        const int top = up ? mem.j() : mem.i();
        const int bottom = up ? mem.i() : mem.j();
        const double ux_top = disp.contains(top) ? disp.at(top).ux : 0.0;
        const double ux_bottom = disp.contains(bottom) ? disp.at(bottom).ux : 0.0;
        out.push_back({(m.node(top).y() - base) * length, (ux_top - ux_bottom) * dq});
    }
    return out;
}

double read(const std::string& cell, double* half) {
    const std::string number = cell.substr(0, cell.find('/'));
    const solution::numbers::ReadBack r = solution::numbers::read_back(number);
    *half = r.half_unit;
    return r.value;
}

TEST(StoreyDrift, EachPrintedDriftIsTheSwayOfAColumnOnAFrameWithASlidingBase) {
    int checked = 0;
    for (const char* system : {"SI", "US"}) {
        test_support::UnitsGuard guard(system);
        const Scale scale{std::string(system) == "US"};
        Rng rng(20270102u);
        for (int k = 0; k < 12; ++k) {
            const Generated g = inclined_roller_frame(rng, scale);
            const auto cls = engine::classify(g.model);
            ASSERT_TRUE(cls) << g.name;
            for (const std::string& method : FRAME_METHODS) {
                const auto result = solver::methods::run(g.model, *cls, method);
                if (!result.ok) continue;
                const auto doc = solution::builder::build(g.model, *cls, result, "instructor");
                const auto* section = doc.section("displacements");
                ASSERT_NE(section, nullptr) << g.name << " by " << method;
                const solution::schema::Step* drift = nullptr;
                for (const auto& st : section->steps) {
                    if (st.title == "Story drift") drift = &st;
                }
                if (drift == nullptr || !drift->table) continue;
                bool real = true;
                if (const core::Value* v = result.record.find("displacements_real"); v && v->is_bool()) real = v->as_bool();
                const std::vector<Column> cols = columns(g.model, *result.displacements, real);
                const core::Value& rows = drift->table->get("rows");
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    const auto& row = rows.at(r).as_list();
                    double level_half = 0.0;
                    const double level = read(row.at(0).as_text(), &level_half);
                    double half = 0.0;
                    const double printed = read(row.back().as_text(), &half);
                    bool found = false;
                    std::string seen;
                    for (const Column& c : cols) {
                        if (std::abs(c.top - level) > level_half + 1e-9) continue;
                        seen += " " + std::to_string(c.sway);
                        found = found || std::abs(c.sway - printed) <= half * (1.0 + 1e-9) + 1e-12 * std::abs(c.sway);
                    }
                    EXPECT_TRUE(found) << g.name << " by " << method << " (" << system << "): level "
                                       << row.at(0).as_text() << " prints the drift " << row.back().as_text()
                                       << "; its columns sway" << seen;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
