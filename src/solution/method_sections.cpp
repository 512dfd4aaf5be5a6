#include "solution/method_sections.hpp"

#include <string>

#include "core/errors.hpp"
#include "solution/builder.hpp"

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

core::Value::List _rows_limit(const builder::Ctx& ctx, const core::Value::List& rows) {
    const bool full = ctx.mode == "instructor" || ctx.mode == "developer";
    if (full || rows.size() <= static_cast<std::size_t>(MAX_ROWS_STUDENT) + 2) return rows;
    core::Value::List out(rows.begin(), rows.begin() + MAX_ROWS_STUDENT);
    out.emplace_back(core::Value::List(rows.front().size(), core::Value("\u2026")));
    out.push_back(rows.back());
    return out;
}

std::vector<schema::Section> equilibrium_sections(builder::Ctx& ctx, int start) {
    return {builder::reactions_by_equilibrium(ctx, start)};
}

// The four determinate truss methods' builders live in truss_sections.cpp.

// The derivation sections of the indeterminate and approximate methods are
// not available yet: no section.
std::vector<schema::Section> force_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> three_moment_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> sd_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> md_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> kani_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> ds_sections(builder::Ctx&, int) { return {}; }
std::vector<schema::Section> approx_sections(builder::Ctx&, int) { return {}; }

}  // namespace solution::method_sections
