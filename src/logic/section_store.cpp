#include "logic/section_store.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "core/text.hpp"
#include "core/angle.hpp"
#include "core/errors.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"

namespace logic {

namespace {

// cos 2θ and sin 2θ of a rotation θ in degrees, θ reduced to one turn.  Exact at the quarter turns
// of 2θ (θ a multiple of 45°), where the radian functions leave residues
// such as sin π = 1.2e-16 that would give a rotated rectangle a product of
// inertia of -1.2e-7 mm⁴ instead of 0.
std::pair<double, double> cos_sin_of_double_angle(double rotation_deg) {
    // One turn first (exact): a huge angle is whole turns plus a remainder.
    if (std::isfinite(rotation_deg)) rotation_deg = std::fmod(rotation_deg, 360.0);
    const double quarters = 2.0 * rotation_deg / 90.0;
    if (std::isfinite(quarters) && quarters == std::floor(quarters) && std::abs(quarters) < 1e15) {
        switch ((static_cast<long long>(quarters) % 4 + 4) % 4) {
            case 0: return {1.0, 0.0};
            case 1: return {0.0, 1.0};
            case 2: return {-1.0, 0.0};
            default: return {0.0, -1.0};
        }
    }
    const double rad = core::radians(rotation_deg);
    return {std::cos(2 * rad), std::sin(2 * rad)};
}

using detail::checked_pow;
using detail::to_float;
using detail::truthy;

using core::text::lower;

bool one_of(const std::string& t, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), t) != names.end();
}

const std::initializer_list<std::string_view> ANGLE = {"angle", "angle bar", "l", "l-section", "l section"};
const std::initializer_list<std::string_view> DOUBLE_ANGLE = {"double angle", "double-angle", "double_angle",
                                                              "2l", "dl"};
const std::initializer_list<std::string_view> I_H = {"h", "h-section", "h section", "i", "i-section",
                                                     "i section", "wide flange"};

// A value that is zero, empty or null reads as 0.0; anything else converts.
double zero_defaulted(const core::Value& v) { return truthy(v) ? to_float(v) : 0.0; }

// The value of `key` when present (zero-defaulted), else nullopt.
std::optional<double> present(const core::Value& p, const char* key) {
    if (const core::Value* v = p.find(key)) return zero_defaulted(*v);
    return std::nullopt;
}

double pw(double x, int n) { return checked_pow(x, static_cast<double>(n)); }

std::optional<double> number_or_absent(const core::Value& v) {
    if (v.is_null()) return std::nullopt;
    return to_float(v);
}

}  // namespace

SectionProps derive_section_props_preview(std::string_view stype, const core::Value& params) {
    return derive_section_props(stype, params);
}

double derive_section_product_inertia(std::string_view stype, const core::Value& params,
                                      std::optional<double> cx, std::optional<double> cy) {
    if (!one_of(lower(stype), ANGLE) || !cx || !cy) return 0.0;
    auto read = [&](const char* first, const char* second) {
        if (const core::Value* v = params.find(first)) return to_float(*v);
        if (const core::Value* v = params.find(second)) return to_float(*v);
        return 0.0;
    };
    const double b = read("b_mm", "a1_mm");
    const double h = read("h_mm", "a2_mm");
    const core::Value* tv = params.find("t_mm");
    const double thickness = tv ? to_float(*tv) : 0.0;
    struct Part {
        double area, x, y, sign;
    };
    const Part parts[] = {
        {b * thickness, b / 2.0, thickness / 2.0, 1.0},
        {thickness * h, thickness / 2.0, h / 2.0, 1.0},
        {thickness * thickness, thickness / 2.0, thickness / 2.0, -1.0},
    };
    double sum = 0.0;
    for (const Part& part : parts) sum += part.sign * part.area * (part.x - *cx) * (part.y - *cy);
    return sum;
}

std::optional<double> derive_torsional_constant(std::string_view stype, const core::Value& params) {
    const std::string t = lower(stype);
    auto value = [&](const char* key) -> std::optional<double> {
        if (const core::Value* v = params.find(key)) return zero_defaulted(*v);
        return std::nullopt;
    };
    double b = 0.0;
    if (params.contains("b_mm")) b = *value("b_mm");
    else if (params.contains("bf_mm")) b = *value("bf_mm");
    double h = value("h_mm").value_or(0.0);
    const double D = value("D_mm").value_or(0.0);
    const double th = value("t_mm").value_or(0.0);
    const double tw = params.contains("tw_mm") ? *value("tw_mm") : th;
    const double tf = params.contains("tf_mm") ? *value("tf_mm") : th;
    constexpr double PI = std::numbers::pi;

    if (one_of(t, {"circle", "circular"}) && D > 0) return PI * pw(D, 4) / 32;
    if (one_of(t, {"chs", "circular hollow", "circular hollow section"}) && D > 2 * th) {
        return PI * (pw(D, 4) - pw(D - 2 * th, 4)) / 32;
    }
    if (one_of(t, {"rectangle", "rectangular", "square"}) && b > 0 && h > 0) {
        const double a = std::max(b, h);
        const double c = std::min(b, h);
        const double r = c / a;
        return a * pw(c, 3) * (1.0 / 3.0 - 0.21 * r * (1 - pw(r, 4) / 12));
    }
    const bool shs = one_of(t, {"shs", "square hollow", "square hollow section"});
    if (shs) h = b;
    // A wall of zero thickness has no closed-section value (it would divide by zero).
    if ((shs || one_of(t, {"rhs", "rectangular hollow", "rectangular hollow section"})) && th > 0 &&
        b > 2 * th && h > 2 * th) {
        const double Am = (b - th) * (h - th);
        return 4 * pw(Am, 2) / (2 * (b - th) / th + 2 * (h - th) / th);
    }
    if (one_of(t, ANGLE)) {
        if (!(th > 0)) return std::nullopt;
        return (b * pw(th, 3) + h * pw(th, 3) - pw(th, 4)) / 3;
    }
    if (one_of(t, DOUBLE_ANGLE)) {
        if (!(th > 0)) return std::nullopt;
        return 2 * (b * pw(th, 3) + h * pw(th, 3) - pw(th, 4)) / 3;
    }
    if (one_of(t, {"channel", "c", "c-section", "c section"}) || one_of(t, I_H)) {
        return (2 * b * pw(tf, 3) + std::max(0.0, h - 2 * tf) * pw(tw, 3)) / 3;
    }
    if (one_of(t, {"t", "t-section", "t section"})) {
        return (b * pw(tf, 3) + std::max(0.0, h - tf) * pw(tw, 3)) / 3;
    }
    return std::nullopt;
}

void derive_section(Section& r) {
    const core::Value empty = core::Value::Map{};
    const bool has_params = r.params.is_map() && r.params.size() != 0;
    const core::Value& p = has_params ? r.params : empty;

    // Everything is derived into locals first; the record changes only once
    // every step has succeeded.
    const SectionProps base = derive_section_props(r.type, p);
    const double A = to_float(base.A);
    const double base_ixx = to_float(base.Ixx);
    const double base_iyy = base.Iyy.is_null() ? 0.0 : to_float(base.Iyy);
    const std::optional<double> cx = number_or_absent(base.cx);
    const std::optional<double> cy = number_or_absent(base.cy);
    const double derived_ixy = derive_section_product_inertia(r.type, p, cx, cy);
    const double ixy = p.contains("Ixy_mm4") ? *present(p, "Ixy_mm4") : zero_defaulted(derived_ixy);
    const double rotation = p.contains("rotation_deg") ? *present(p, "rotation_deg")
                                                       : zero_defaulted(r.rotation_deg);
    const auto [c, s2] = cos_sin_of_double_angle(rotation);
    const double average = (base_ixx + base_iyy) / 2.0;
    const double half_difference = (base_ixx - base_iyy) / 2.0;
    const double rotated_ixx = average + half_difference * c + ixy * s2;
    const double rotated_iyy = average - half_difference * c - ixy * s2;
    const double rotated_ixy = ixy * c - half_difference * s2;
    const double principal_root = std::hypot(half_difference, ixy);
    const double principal_angle =
        principal_root != 0.0 ? core::degrees(0.5 * std::atan2(-ixy, half_difference)) : 0.0;
    const std::optional<double> J = derive_torsional_constant(r.type, p);

    const std::string t = lower(r.type);
    // Only the first key present is read.
    auto first_present = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            if (p.contains(key)) return *present(p, key);
        }
        return 0.0;
    };
    double width = first_present({"D_mm", "bf_mm", "b_mm"});
    if (one_of(t, DOUBLE_ANGLE)) {
        width = 2.0 * present(p, "b_mm").value_or(0.0) + present(p, "s_mm").value_or(0.0);
    } else if (one_of(t, I_H) && !p.contains("D_mm")) {
        // The I and H family reads "b_mm" as half the flange width.
        const core::Value* bf = p.find("bf_mm");
        if ((bf == nullptr || bf->is_null()) && p.contains("b_mm")) width = 2.0 * *present(p, "b_mm");
    }
    const double height = first_present({"h_mm", "D_mm"});

    // Sizes within range can still give a product beyond it: nothing
    // non-finite is stored as a property.
    for (const double v : {A, rotated_ixx, rotated_iyy, rotated_ixy, average + principal_root,
                           average - principal_root, J.value_or(0.0)}) {
        if (!std::isfinite(v)) throw core::OverflowError("Numerical result out of range");
    }

    r.A_mm2 = A;
    r.Ixx_mm4 = rotated_ixx;
    r.Iyy_mm4 = rotated_iyy;
    r.cx_mm = cx;
    r.cy_mm = cy;
    r.Ixy_mm4 = rotated_ixy;
    r.I1_mm4 = average + principal_root;
    r.I2_mm4 = average - principal_root;
    r.principal_angle_deg = principal_angle;
    r.rotation_deg = rotation;
    r.J_mm4 = J;
    if (A > 0) {
        r.rx_mm = std::sqrt(std::max(0.0, rotated_ixx) / A);
        r.ry_mm = std::sqrt(std::max(0.0, rotated_iyy) / A);
    }
    if (width > 0 && height > 0 && cx && cy) {
        r.Sx_top_mm3 = rotated_ixx / std::max(1e-12, height - *cy);
        r.Sx_bottom_mm3 = rotated_ixx / std::max(1e-12, *cy);
        r.Sy_left_mm3 = rotated_iyy / std::max(1e-12, *cx);
        r.Sy_right_mm3 = rotated_iyy / std::max(1e-12, width - *cx);
    }
}

std::optional<std::string> section_size_error(const Section& derived) {
    const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!positive(derived.A_mm2) || !positive(derived.Ixx_mm4) ||
        (derived.Iyy_mm4 && !positive(*derived.Iyy_mm4)))
        return std::string(SECTION_TOO_SMALL);
    return std::nullopt;
}

SectionPtr save_section(const SectionPtr& s) {
    derive_section(*s);
    Section& r = *s;
    auto& st = stores();
    if (r.id <= 0 || !st.sections.contains(r.id)) {
        // Ids a project file reads back; past their end, one that no section
        // holds and no member names.
        r.id = take_next_id(st.next_section_id, MAX_RESTORED_ID, [&st] {
            std::set<std::int64_t> used;
            for (const auto& [id, section] : st.sections) used.insert(id);
            for (const auto& [member, id] : st.member_section) used.insert(id);
            return used;
        });
    }
    st.sections.insert_or_assign(r.id, s);
    return s;
}

}  // namespace logic
