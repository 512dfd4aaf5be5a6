#include "post/member_response.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"

namespace post::member_response {

using post::polynomial::Piecewise;
using post::polynomial::Side;

namespace {

struct ForceQuantity {
    std::string_view key;
    std::string_view title;
    std::string_view symbol;
    std::string_view unit;
    Piecewise post::member_fields::MemberFields::*field;
};

constexpr ForceQuantity FORCE_QUANTITIES[] = {
    {"shear", "Shear", "V", "kN", &post::member_fields::MemberFields::V},
    {"moment", "Moment", "M", "kN·m", &post::member_fields::MemberFields::M},
    {"axial", "Axial force", "N", "kN", &post::member_fields::MemberFields::N},
};

double clamp_to(double x, double L) { return std::min(std::max(x, 0.0), L); }

using core::truthy;

// Whether the displacements were computed with real stiffness properties:
// the record's "displacements_real" entry, true when absent.
bool displacements_real(const solver::result::AnalysisResult& result) {
    if (!result.record.is_map()) return true;
    const core::Value* flag = result.record.find("displacements_real");
    return flag == nullptr || truthy(*flag);
}

std::vector<std::pair<double, double>> plot_samples(const Piecewise& field, double scale) {
    std::vector<std::pair<double, double>> out;
    for (const auto& [x, value] : field.samples(64)) out.emplace_back(x, scale * value);
    return out;
}

}  // namespace

std::optional<std::pair<double, double>> transverse_end_displacements(
    const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
    const model::structure::Member& member) {
    if (!result.displacements.has_value()) return std::nullopt;
    const auto& d = *result.displacements;
    const auto di = d.find(member.i());
    const auto dj = d.find(member.j());
    if (di == d.end() || dj == d.end()) return std::nullopt;
    const auto geo = model.geometry(member);
    const double c = geo.c;
    const double s = geo.s;
    return std::make_pair(-s * di->second.ux + c * di->second.uy,
                          -s * dj->second.ux + c * dj->second.uy);
}

std::optional<ResponseData> build_member_response(const model::structure::StructuralModel& model,
                                                  const solver::result::AnalysisResult& result,
                                                  int member_id, std::string_view quantity) {
    const auto& member = model.member(member_id);
    const auto found = result.fields.find(member_id);
    const post::member_fields::MemberFields* fields =
        found == result.fields.end() ? nullptr : &found->second;

    const double L = model.geometry(member).L;
    if (L <= 0.0) return std::nullopt;

    const std::string name = solution::labels::make_labels(model).m(member_id);

    for (const ForceQuantity& q : FORCE_QUANTITIES) {
        if (quantity != q.key) continue;
        if (fields == nullptr) return std::nullopt;
        auto field = std::make_shared<const Piecewise>(fields->*(q.field));
        ResponseData out{member_id,
                         name,
                         std::string(q.title),
                         std::string(q.symbol),
                         std::string(q.unit),
                         L,
                         plot_samples(*field, 1.0),
                         [field, L](double x) { return (*field)(clamp_to(x, L), Side::Right); }};
        return out;
    }
    if (quantity != "deflection") {
        throw core::ValueError("Unknown response quantity: " + std::string(quantity));
    }

    const bool real = displacements_real(result);
    const double scale = real ? 1000.0 : 1.0;
    std::string unit;
    if (real) {
        unit = "mm";
    } else if (result.structure_type == "truss") {
        unit = "kN·m / EA";
    } else {
        unit = "kN·m³ / EI";
    }

    if (fields != nullptr && fields->v.has_value()) {
        auto field = std::make_shared<const Piecewise>(*fields->v);
        return ResponseData{member_id,
                            name,
                            "Deflection",
                            "v",
                            unit,
                            L,
                            plot_samples(*field, scale),
                            [field, L, scale](double x) {
                                return (*field)(clamp_to(x, L), Side::Right) * scale;
                            }};
    }

    const auto ends = transverse_end_displacements(model, result, member);
    if (!ends) return std::nullopt;
    const double v_i = ends->first;
    const double v_j = ends->second;
    return ResponseData{member_id,
                        name,
                        "Deflection",
                        "v",
                        unit,
                        L,
                        {{0.0, scale * v_i}, {L, scale * v_j}},
                        [v_i, v_j, L, scale](double x) {
                            const double xc = clamp_to(x, L);
                            return scale * (v_i + (v_j - v_i) * xc / L);
                        }};
}

}  // namespace post::member_response
