#include "solution/method_sections.hpp"

#include <string>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections_internal.hpp"

namespace solution::method_sections {

const std::vector<Entry>& TABLE() {
    static const std::vector<Entry> table{
        {"classical_equilibrium", &equilibrium_sections},
        {"method_of_joints", &joints_sections},
        {"tension_coefficients", &tension_sections},
        {"equilibrium_matrix", &eqmatrix_sections},
        {"method_of_sections", &truss_cut_sections},
        {"force_method", &force_sections},
        {"flexibility_matrix", &force_sections},
        {"castigliano", &force_sections},
        {"three_moment", &three_moment_sections},
        {"slope_deflection", &sd_sections},
        {"moment_distribution", &md_sections},
        {"kani", &kani_sections},
        {"direct_stiffness", &ds_sections},
        {"portal_method", &approx_sections},
        {"cantilever_method", &approx_sections},
    };
    return table;
}

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    const std::string& code = ctx.result.primary_method;
    for (const Entry& e : TABLE()) {
        if (e.code == code) return e.builder(ctx, start);
    }
    throw core::KeyError("'" + code + "'");
}

namespace {

bool every_row(const builder::Ctx& ctx, std::size_t rows) {
    const bool full = ctx.mode == "instructor" || ctx.mode == "developer";
    return full || rows <= static_cast<std::size_t>(MAX_ROWS_STUDENT) + 2;
}

core::Value ellipsis_row(std::size_t columns) {
    return core::Value(core::Value::List(columns, core::Value("\u2026")));
}

}  // namespace

bool _rows_shortened(const builder::Ctx& ctx, std::size_t n) { return !every_row(ctx, n); }

core::Value::List _rows_limit(const builder::Ctx& ctx, const core::Value::List& rows) {
    if (every_row(ctx, rows.size())) return rows;
    core::Value::List out(rows.begin(), rows.begin() + MAX_ROWS_STUDENT);
    out.push_back(ellipsis_row(rows.front().size()));
    out.push_back(rows.back());
    return out;
}

core::Value::List _rows_limit(const builder::Ctx& ctx, std::size_t n, const std::function<Row(std::size_t)>& row) {
    const auto made = [&](std::size_t k) {
        core::cancel::check();
        core::Value::List cells;
        for (std::string& c : row(k)) cells.emplace_back(std::move(c));
        return core::Value(std::move(cells));
    };
    core::Value::List out;
    if (every_row(ctx, n)) {
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k) out.push_back(made(k));
        return out;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(MAX_ROWS_STUDENT); ++k) out.push_back(made(k));
    out.push_back(ellipsis_row(out.front().size()));
    out.push_back(made(n - 1));
    return out;
}

std::vector<schema::Section> equilibrium_sections(builder::Ctx& ctx, int start) {
    return {builder::reactions_by_equilibrium(ctx, start)};
}

// The four determinate truss methods' builders live in truss_sections.cpp.

// The builders of the indeterminate and approximate methods live in
// method_sections_force.cpp, _three_moment.cpp, _displacement.cpp,
// _stiffness.cpp and _approx.cpp.

}  // namespace solution::method_sections
