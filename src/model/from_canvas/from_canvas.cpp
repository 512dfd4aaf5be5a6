#include "model/from_canvas/from_canvas.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/load_categories.hpp"
#include "logic/section_props.hpp"
#include "logic/session.hpp"
#include "units.hpp"
#include "utils/angles.hpp"

namespace model::from_canvas {

namespace {

using logic::Load;
using structure::MemberLoad;
using structure::NodalLoad;

using core::text::lower;

// Model records carry int ids.  The project reader refuses files with
// larger ones (logic::MAX_MODEL_ID), so this guards only against a caller
// handing over records that never came through it.
int model_id(std::int64_t id) {
    static_assert(logic::MAX_MODEL_ID == std::numeric_limits<int>::max());
    if (id < std::numeric_limits<int>::min() || id > logic::MAX_MODEL_ID) {
        throw core::ValueError("id out of range: " + core::num::integer(id));
    }
    return static_cast<int>(id);
}

bool release_flag(const core::Value& entry, const char* key, const char* fallback_key) {
    if (!entry.is_map()) return false;
    if (const core::Value* v = entry.find(key)) return logic::detail::truthy(*v);
    if (const core::Value* v = entry.find(fallback_key)) return logic::detail::truthy(*v);
    return false;
}

struct AxisRow {
    std::string_view word;
    double dx, dy;
};
constexpr std::array<AxisRow, 4> AXIS{{
    {"down", 0.0, -1.0}, {"up", 0.0, 1.0}, {"left", -1.0, 0.0}, {"right", 1.0, 0.0},
}};

std::string joint_or_member_text(const char* what, const std::optional<std::int64_t>& id) {
    return id ? std::string(what) + " #" + core::num::integer(*id) : std::string("none");
}

// --- cable record readers: nullopt when a value does not convert ---------------

std::optional<std::int64_t> whole_id(const core::Value& v) {
    std::optional<std::int64_t> id;
    if (v.is_int()) {
        id = v.as_int();
    } else if (v.is_real()) {
        const double d = std::trunc(v.as_real());
        if (std::isfinite(d) && std::abs(d) < 2147483648.0) id = static_cast<std::int64_t>(d);
    } else if (v.is_text()) {
        id = core::num::parse_integer(v.as_text());
    }
    if (id && (*id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max())) return std::nullopt;
    return id;
}

std::optional<double> real_value(const core::Value& v) {
    if (v.is_number()) return v.as_number();
    if (v.is_text()) return core::num::parse_real(v.as_text());
    return std::nullopt;
}

std::pair<std::int64_t, std::int64_t> link(std::int64_t a, std::int64_t b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

}  // namespace

// --- small readings -------------------------------------------------------------

double or_if_falsy(const std::optional<double>& v, double fallback) {
    return (v && *v != 0.0) ? *v : fallback;
}

double or_if_missing(const std::optional<double>& v, double fallback) { return v ? *v : fallback; }

structure::SupportKind support_kind(std::string_view raw) { return structure::support_kind_of(raw); }

std::pair<double, double> load_direction(const Load& load) {
    if (load.angle_global_deg) return utils::angles::screen_angle_components(*load.angle_global_deg);
    std::string word = lower(load.axis_dir.value_or(""));
    if (word.empty()) word = "down";
    for (const auto& row : AXIS) {
        if (row.word == word) return {row.dx, row.dy};
    }
    return {0.0, -1.0};
}

double moment_ccw(const Load& load) {
    double value = or_if_falsy(load.M_kNm, 0.0);
    const std::string word = lower(load.axis_dir.value_or(""));
    if (word == "right" || word == "clockwise" || word == "cw") {
        value = std::abs(value);
    } else if (word == "left" || word == "counterclockwise" || word == "counter-clockwise" || word == "ccw") {
        value = -std::abs(value);
    }
    return -value;
}

double snap_to_span(double value, double L) {
    const double tol = 1e-6 * std::max(1.0, L);
    if (-tol <= value && value < 0.0) return 0.0;
    if (L < value && value <= L + tol) return L;
    return value;
}

std::string label(const Load& load) {
    if (load.definition_id && *load.definition_id != 0) return core::num::integer(*load.definition_id);
    return core::num::integer(load.id);
}

std::string load_case(const Load& load) {
    if (!load.category || load.category->empty()) return "";
    return logic::load_category_code(*load.category);
}

// --- loads ------------------------------------------------------------------------

ConvertedLoads convert_loads(const std::vector<logic::LoadPtr>& loads, const std::set<std::int64_t>& node_ids,
                             const std::map<std::int64_t, double>& member_lengths,
                             std::vector<std::string>& issues, const MemberNamer& member_name) {
    ConvertedLoads out;
    for (const auto& ptr : loads) {
        const Load& load = *ptr;
        const std::string typ = lower(load.type.value_or(""));
        const std::string scope = lower(load.scope.value_or(""));
        const int lid = model_id(load.id);
        const std::string name = label(load);
        const std::string code = load_case(load);

        if (scope == "node") {
            if (!load.node_id || !node_ids.contains(*load.node_id)) {
                issues.push_back("Load " + name + " is applied at a joint that does not exist (" +
                                 joint_or_member_text("joint", load.node_id) +
                                 "). Delete or re-apply the load.");
                continue;
            }
            const int nid = model_id(*load.node_id);
            if (typ == "moment") {
                out.nodal.emplace_back(lid, nid, 0.0, 0.0, moment_ccw(load), name, code);
            } else {
                const auto [dx, dy] = load_direction(load);
                const double P = or_if_falsy(load.P_kN, 0.0);
                out.nodal.emplace_back(lid, nid, P * dx, P * dy, 0.0, name, code);
            }
            continue;
        }
        if (scope != "member") {
            if (!load.member_id) {
                issues.push_back("Load " + name + " is not attached to a joint or a member.");
            } else {
                issues.push_back("Load " + name + " has an unsupported scope (" + load.scope.value_or("none") +
                                 "). Delete or re-apply the load.");
            }
            continue;
        }
        auto length = load.member_id ? member_lengths.find(*load.member_id) : member_lengths.end();
        if (length == member_lengths.end()) {
            issues.push_back("Load " + name + " is applied to a member that does not exist (" +
                             joint_or_member_text("member", load.member_id) + "). Delete or re-apply the load.");
            continue;
        }
        const int mid = model_id(*load.member_id);
        const double L = length->second;
        const auto [dx, dy] = load_direction(load);
        auto outside = [&](std::initializer_list<double> positions) {
            for (double v : positions) {
                if (!(0.0 <= v && v <= L)) {
                    issues.push_back("Load " + name + " on member " +
                                     (member_name ? member_name(mid) : "M" + core::num::integer(mid)) +
                                     " lies outside the member (position " + core::num::general(v, 6) +
                                     " m; the member is " + core::num::general(L, 4) +
                                     " m long). Move the load onto the member.");
                    return true;
                }
            }
            return false;
        };

        if (typ == "point" || typ == "moment") {
            const double a = snap_to_span(or_if_missing(load.x, L / 2.0), L);
            if (outside({a})) continue;
            if (typ == "point") {
                out.member.emplace_back(lid, mid, "point", a, std::nullopt, dx, dy, or_if_falsy(load.P_kN, 0.0),
                                        0.0, 0.0, name, code);
            } else {
                out.member.emplace_back(lid, mid, "moment", a, std::nullopt, 0.0, -1.0, moment_ccw(load), 0.0,
                                        0.0, name, code);
            }
            continue;
        }
        const double start = snap_to_span(or_if_falsy(load.start, 0.0), L);
        const double end = snap_to_span(or_if_missing(load.end, L), L);
        if (outside({start, end})) continue;
        if (end <= start) {
            out.warnings.push_back("Load " + name + " has no loaded length and was ignored.");
            continue;
        }
        std::string kind = "linear";
        double w1 = 0.0, w2 = 0.0;
        if (typ == "udl") {
            w1 = w2 = or_if_falsy(load.w_kNpm, 0.0);
        } else if (typ == "triangle") {
            std::tie(w1, w2) = logic::triangular_end_intensities(load);
        } else if (typ == "trapezoid") {
            w1 = or_if_falsy(load.w1_kNpm, or_if_falsy(load.wmax_kNpm, 0.0));
            w2 = or_if_falsy(load.w2_kNpm, 0.0);
        } else if (typ == "parabola") {
            kind = "parabolic";
            w1 = or_if_falsy(load.wmax_kNpm, 0.0);
        } else {
            out.warnings.push_back("Load " + name + " of type " + typ + " is not supported and was ignored.");
            continue;
        }
        out.member.emplace_back(lid, mid, kind, start, end, dx, dy, 0.0, w1, w2, name, code);
    }
    return out;
}

// --- cable ------------------------------------------------------------------------

std::optional<structure::CableSpec> cable_spec(
    const core::Value& record, const std::set<std::int64_t>& node_ids,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& member_pairs) {
    if (!record.is_map()) return std::nullopt;
    const core::Value* kind = record.find("kind");
    if (kind == nullptr || !kind->is_text() || (kind->as_text() != "parabolic" && kind->as_text() != "catenary")) {
        return std::nullopt;
    }
    const core::Value* nodes = record.find("nodes");
    const core::Value* sag = record.find("sag");
    const core::Value* sag_x = record.find("sag_x");
    if (nodes == nullptr || sag == nullptr || sag_x == nullptr || !nodes->is_list()) return std::nullopt;
    std::vector<int> ids;
    for (const core::Value& v : nodes->as_list()) {
        const auto id = whole_id(v);
        if (!id) return std::nullopt;
        ids.push_back(static_cast<int>(*id));
    }
    const auto sag_v = real_value(*sag);
    const auto sag_x_v = real_value(*sag_x);
    std::optional<double> w = 0.0;
    if (const core::Value* wv = record.find("w")) w = real_value(*wv);
    if (!sag_v || !sag_x_v || !w) return std::nullopt;

    std::set<std::pair<std::int64_t, std::int64_t>> chain;
    for (std::size_t k = 0; k + 1 < ids.size(); ++k) chain.insert(link(ids[k], ids[k + 1]));
    std::set<std::pair<std::int64_t, std::int64_t>> drawn;
    for (const auto& [i, j] : member_pairs) drawn.insert(link(i, j));

    if (ids.size() < 3) return std::nullopt;
    for (int id : ids) {
        if (!node_ids.contains(id)) return std::nullopt;
    }
    if (chain != drawn || member_pairs.size() != chain.size()) return std::nullopt;
    return structure::CableSpec(kind->as_text(), ids, *sag_v, *sag_x_v, *w);
}

// --- the model ---------------------------------------------------------------------

structure::ModelPtr from_analysis_dict(const AnalysisDict& dict, const Assignments& assignments,
                                       const Roles& roles, std::optional<std::string> declared_type,
                                       std::string load_case_name, std::string title,
                                       const MemberNamer& member_name) {
    std::map<std::int64_t, std::pair<double, double>> joints;
    for (const auto& [id, xy] : dict.nodes) joints.insert_or_assign(id, xy);
    std::vector<structure::Node> nodes;
    std::set<std::int64_t> node_ids;
    for (const auto& [id, xy] : joints) {
        nodes.emplace_back(model_id(id), xy.first, xy.second == 0.0 ? 0.0 : xy.second);
        node_ids.insert(id);
    }

    std::vector<structure::Member> members;
    std::map<std::int64_t, double> lengths;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const auto& [id, i, j] : dict.members) {
        const auto pi = joints.find(i);
        const auto pj = joints.find(j);
        if (pi == joints.end() || pj == joints.end()) continue;
        core::Value release;
        if (auto it = dict.member_releases.find(id); it != dict.member_releases.end()) release = it->second;
        std::string role = "auto";
        if (auto it = roles.find(id); it != roles.end() && !it->second.empty()) role = it->second;
        structure::Member::Fields f;
        f.id = model_id(id);
        f.i = model_id(i);
        f.j = model_id(j);
        f.role = role;
        f.release_i = release_flag(release, "i", "start");
        f.release_j = release_flag(release, "j", "end");
        if (auto it = assignments.find(id); it != assignments.end()) {
            const auto& [material, section] = it->second;
            if (material) {
                f.E = units::E_kPa_from_MPa(material->E_MPa);
                f.material_name = material->name;
            }
            if (section) {
                f.A = units::area_m2_from_mm2(section->A_mm2);
                f.I = units::inertia_m4_from_mm4(section->Ixx_mm4);
                f.section_name = section->name;
            }
        }
        members.emplace_back(std::move(f));
        lengths.insert_or_assign(id, std::hypot(pj->second.first - pi->second.first,
                                                pj->second.second - pi->second.second));
        pairs.emplace_back(i, j);
    }

    std::vector<structure::Support> supports;
    std::set<std::int64_t> seen;
    for (const SupportRow& row : dict.supports) {
        if (!joints.contains(row.node) || seen.contains(row.node)) continue;
        seen.insert(row.node);
        supports.emplace_back(model_id(row.node), support_kind(row.type), row.angle.value_or(90.0));
    }

    std::vector<std::string> issues;
    ConvertedLoads converted = convert_loads(dict.loads, node_ids, lengths, issues, member_name);
    if (declared_type && (declared_type->empty() || *declared_type == "auto")) declared_type.reset();
    auto cable = cable_spec(dict.cable, node_ids, pairs);
    return structure::make_model(std::move(nodes), std::move(members), std::move(supports),
                                 std::move(converted.nodal), std::move(converted.member), std::move(declared_type),
                                 std::move(load_case_name), std::move(title), std::move(cable), std::move(issues),
                                 std::move(converted.warnings));
}

}  // namespace model::from_canvas
