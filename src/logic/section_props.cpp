#include "logic/section_props.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace logic {

namespace detail {


double to_float(const core::Value& v) {
    using K = core::Value::Kind;
    switch (v.kind()) {
        case K::Bool: return v.as_bool() ? 1.0 : 0.0;
        case K::Int: return static_cast<double>(v.as_int());
        case K::Real: return v.as_real();
        case K::Text: {
            if (auto d = core::num::parse_real(v.as_text())) return *d;
            throw core::ValueError("could not convert string to float: " + v.repr());
        }
        default:
            throw core::TypeError(std::string("float() argument must be a string or a real number, not '") +
                                  v.type_name() + "'");
    }
}

double checked_pow(double x, double n) {
    const double r = std::pow(x, n);
    if (std::isinf(r) && std::isfinite(x)) {
        throw core::OverflowError("Numerical result out of range");
    }
    return r;
}

}  // namespace detail

std::optional<double> dimension_number(const core::Value& v) {
    std::optional<double> d;
    if (v.is_int()) d = static_cast<double>(v.as_int());
    else if (v.is_real()) d = v.as_real();
    else if (v.is_text()) d = core::num::parse_real(v.as_text());
    if (d && std::isfinite(*d)) return d;
    return std::nullopt;
}

core::Value readable_dimensions(const core::Value& params) {
    core::Value::Map out;
    if (!params.is_map()) return out;
    for (const auto& [key, value] : params.as_map()) {
        const auto d = dimension_number(value);
        if (!d) continue;
        out.insert_or_assign(key, value.is_number() ? value : core::Value(*d));
    }
    return out;
}

namespace {

using detail::checked_pow;
using detail::to_float;
using detail::truthy;

constexpr double PI = std::numbers::pi;

// A dimension: the key's value converted, or `fallback` when the key is absent
// (a present null fails the conversion).
double num(const core::Value& params, const std::string& key, double fallback = 0.0) {
    const core::Value* v = params.find(key);
    return v == nullptr ? fallback : to_float(*v);
}

// The first key when present, else the second, else `fallback`; only the
// value used is converted.
double num2(const core::Value& params, const std::string& first, const std::string& second,
            double fallback = 0.0) {
    if (const core::Value* v = params.find(first)) return to_float(*v);
    return num(params, second, fallback);
}

double pw(double x, int n) { return checked_pow(x, static_cast<double>(n)); }

enum class Family {
    None, Rect, Square, Circle, Ellipse, Chs, Shs, Rhs, Semicircle, Angle, DoubleAngle,
    Channel, IH, Tee, Parabolic, Custom
};

struct Alias {
    std::string_view name;
    Family family;
};

// Tested in this order; the first list holding the name wins.
constexpr auto ALIASES = std::to_array<Alias>({
    {"rect", Family::Rect}, {"rectangle", Family::Rect}, {"rectangular", Family::Rect},
    {"square", Family::Square},
    {"circle", Family::Circle}, {"circular", Family::Circle},
    {"ellipse", Family::Ellipse}, {"elliptical", Family::Ellipse},
    {"chs", Family::Chs}, {"circular hollow", Family::Chs}, {"circular hollow section", Family::Chs},
    {"shs", Family::Shs}, {"square hollow", Family::Shs}, {"square hollow section", Family::Shs},
    {"rhs", Family::Rhs}, {"rectangular hollow", Family::Rhs},
    {"rectangular hollow section", Family::Rhs},
    {"semi-circular", Family::Semicircle}, {"semi circular", Family::Semicircle},
    {"semicircular", Family::Semicircle},
    {"angle", Family::Angle}, {"angle bar", Family::Angle}, {"l", Family::Angle},
    {"l-section", Family::Angle}, {"l section", Family::Angle},
    {"double angle", Family::DoubleAngle}, {"double-angle", Family::DoubleAngle},
    {"double_angle", Family::DoubleAngle}, {"2l", Family::DoubleAngle}, {"dl", Family::DoubleAngle},
    {"channel", Family::Channel}, {"c", Family::Channel}, {"c-section", Family::Channel},
    {"c section", Family::Channel},
    {"h", Family::IH}, {"h-section", Family::IH}, {"h section", Family::IH}, {"i", Family::IH},
    {"i-section", Family::IH}, {"i section", Family::IH}, {"wide flange", Family::IH},
    {"t", Family::Tee}, {"t-section", Family::Tee}, {"t section", Family::Tee},
    {"parabolic", Family::Parabolic}, {"parabola", Family::Parabolic},
    {"parabolic segment", Family::Parabolic},
    {"custom", Family::Custom}, {"user defined", Family::Custom}, {"user-defined", Family::Custom},
});

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// True when every value of `params` that reads as a number is finite.
bool all_sizes_finite(const core::Value& params) {
    if (!params.is_map()) return true;
    for (const auto& [key, value] : params.as_map()) {
        double d = 0.0;
        try {
            d = to_float(value);
        } catch (const core::Error&) {
            continue;
        }
        if (!std::isfinite(d)) return false;
    }
    return true;
}

Family family_of(const std::string& t) {
    for (const auto& a : ALIASES) {
        if (a.name == t) return a.family;
    }
    return Family::None;
}

void rectangle(const core::Value& p, SectionProps& r) {
    const double b = num(p, "b_mm");
    const double h = num(p, "h_mm");
    r.A = b * h;
    r.Ixx = (b * pw(h, 3)) / 12.0;
    r.Iyy = (h * pw(b, 3)) / 12.0;
    r.cx = b / 2.0;
    r.cy = h / 2.0;
}

void square(const core::Value& p, SectionProps& r) {
    const core::Value* bf_raw = p.find("bf_mm");
    const core::Value* h_raw = p.find("h_mm");
    const bool bf_given = bf_raw != nullptr && !bf_raw->is_null();
    const bool h_given = h_raw != nullptr && !h_raw->is_null();
    double bf = 0.0;
    double h = 0.0;
    if (!bf_given && !h_given) {
        const double a = num(p, "a_mm");
        bf = a;
        h = a;
    } else {
        bf = to_float(bf_given ? *bf_raw : *h_raw);
        h = h_given ? to_float(*h_raw) : bf;
    }
    const double a = (bf + h) / 2.0;
    const double I = pw(a, 4) / 12.0;
    r.A = a * a;
    r.Ixx = I;
    r.Iyy = I;
    r.cx = a / 2.0;
    r.cy = a / 2.0;
}

void circle(const core::Value& p, SectionProps& r) {
    const double D = num(p, "D_mm");
    const double I = (PI * pw(D, 4)) / 64.0;
    r.A = (PI * pw(D, 2)) / 4.0;
    r.Ixx = I;
    r.Iyy = I;
    r.cx = D / 2.0;
    r.cy = D / 2.0;
}

void ellipse(const core::Value& p, SectionProps& r) {
    const double a = num(p, "a_mm");
    const double b = num(p, "b_mm");
    r.A = (PI * a) * b;
    r.Ixx = ((PI * a) * pw(b, 3)) / 4.0;
    r.Iyy = ((PI * pw(a, 3)) * b) / 4.0;
    r.cx = a;
    r.cy = b;
}

// Only the explicit values, taken as stored; the centroid stays absent.
void semicircle(const core::Value& p, SectionProps& r) {
    if (const auto* v = p.find("A_mm2"); v && truthy(*v)) r.A = *v;
    if (const auto* v = p.find("Ixx_mm4"); v && truthy(*v)) r.Ixx = *v;
    if (const auto* v = p.find("Iyy_mm4"); v && truthy(*v)) r.Iyy = *v;
}

void parabolic(const core::Value& p, SectionProps& r) {
    const double b = num(p, "b_mm");
    const double h = num(p, "h_mm");
    r.A = ((2.0 * b) * h) / 3.0;
    r.cx = b / 2.0;
    r.cy = (2.0 * h) / 5.0;
    r.Ixx = ((8.0 * b) * pw(h, 3)) / 175.0;
    r.Iyy = (pw(b, 3) * h) / 30.0;
}

// A false value (null, zero, empty text) becomes 0.0 before the conversion.
void custom(const core::Value& p, SectionProps& r) {
    auto read = [&](const std::string& key) {
        const core::Value* v = p.find(key);
        if (v == nullptr || !truthy(*v)) return 0.0;
        return to_float(*v);
    };
    r.A = read("A_mm2");
    r.Ixx = read("Ixx_mm4");
    r.Iyy = read("Iyy_mm4");
    r.cx = read("cx_mm");
    r.cy = read("cy_mm");
}

void chs(const core::Value& p, SectionProps& r) {
    const double D = num(p, "D_mm");
    const double tw = num(p, "t_mm");
    const double Di = std::max(0.0, D - 2.0 * tw);
    const double I = PI * (pw(D, 4) - pw(Di, 4)) / 64.0;
    r.A = PI * (pw(D, 2) - pw(Di, 2)) / 4.0;
    r.Ixx = I;
    r.Iyy = I;
    r.cx = D / 2.0;
    r.cy = D / 2.0;
}

void shs(const core::Value& p, SectionProps& r) {
    const double b = num(p, "b_mm");
    const double tw = num(p, "t_mm");
    const double bi = std::max(0.0, b - 2.0 * tw);
    const double I = (pw(b, 4) - pw(bi, 4)) / 12.0;
    r.A = b * b - bi * bi;
    r.Ixx = I;
    r.Iyy = I;
    r.cx = b / 2.0;
    r.cy = b / 2.0;
}

void rhs(const core::Value& p, SectionProps& r) {
    const double b = num(p, "b_mm");
    const double h = num(p, "h_mm");
    const double tw = num(p, "t_mm");
    const double bi = std::max(0.0, b - 2.0 * tw);
    const double hi = std::max(0.0, h - 2.0 * tw);
    r.A = b * h - bi * hi;
    r.Ixx = (b * pw(h, 3) - bi * pw(hi, 3)) / 12.0;
    r.Iyy = (h * pw(b, 3) - hi * pw(bi, 3)) / 12.0;
    r.cx = b / 2.0;
    r.cy = h / 2.0;
}

// Origin at the heel; the corner square belongs to both legs and is taken
// off once.  Each part's own moment is grouped with its transfer term.
void angle(const core::Value& p, SectionProps& r) {
    const double a1 = num2(p, "b_mm", "a1_mm");
    const double a2 = num2(p, "h_mm", "a2_mm");
    const double t = num(p, "t_mm");
    const double A1 = a1 * t;
    const double A2 = t * a2;
    const double Aov = t * t;
    const double A = (A1 + A2) - Aov;
    r.A = A;
    const double x1 = a1 / 2.0, y1 = t / 2.0;
    const double x2 = t / 2.0, y2 = a2 / 2.0;
    const double xov = t / 2.0, yov = t / 2.0;
    bool centroid = false;
    double cx = 0.0, cy = 0.0;
    if (A > 0.0) {
        cx = ((A1 * x1 + A2 * x2) - Aov * xov) / A;
        cy = ((A1 * y1 + A2 * y2) - Aov * yov) / A;
        r.cx = cx;
        r.cy = cy;
        centroid = true;
    }
    const double Ix1c = (a1 * pw(t, 3)) / 12.0;
    const double Iy1c = (t * pw(a1, 3)) / 12.0;
    const double Ix2c = (t * pw(a2, 3)) / 12.0;
    const double Iy2c = (a2 * pw(t, 3)) / 12.0;
    const double Iov = pw(t, 4) / 12.0;
    if (centroid) {
        r.Ixx = ((Ix1c + A1 * pw(y1 - cy, 2)) + (Ix2c + A2 * pw(y2 - cy, 2))) -
                (Iov + Aov * pw(yov - cy, 2));
        r.Iyy = ((Iy1c + A1 * pw(x1 - cx, 2)) + (Iy2c + A2 * pw(x2 - cx, 2))) -
                (Iov + Aov * pw(xov - cx, 2));
    }
}

// Two angles, horizontal legs pointing at each other `gap` apart.  The leg
// moments are flat left-to-right sums (they differ from the single angle's
// grouping in the last bits).
void double_angle(const core::Value& p, SectionProps& r) {
    const double b = num2(p, "b_mm", "a1_mm");
    const double h = num2(p, "h_mm", "a2_mm");
    const double tw = num(p, "t_mm");
    const double gap = num(p, "s_mm");
    const double a_leg = (b * tw + tw * h) - tw * tw;
    if (!(a_leg > 0.0)) return;
    const double x1 = b / 2.0, y1 = tw / 2.0;
    const double x2 = tw / 2.0, y2 = h / 2.0;
    const double xo = tw / 2.0, yo = tw / 2.0;
    const double cx_leg = ((b * tw) * x1 + (tw * h) * x2 - (tw * tw) * xo) / a_leg;
    const double cy_leg = ((b * tw) * y1 + (tw * h) * y2 - (tw * tw) * yo) / a_leg;
    const double ix_leg = (b * pw(tw, 3)) / 12.0 + (b * tw) * pw(y1 - cy_leg, 2) +
                          (tw * pw(h, 3)) / 12.0 + (tw * h) * pw(y2 - cy_leg, 2) -
                          pw(tw, 4) / 12.0 - (tw * tw) * pw(yo - cy_leg, 2);
    const double iy_leg = (tw * pw(b, 3)) / 12.0 + (b * tw) * pw(x1 - cx_leg, 2) +
                          (h * pw(tw, 3)) / 12.0 + (tw * h) * pw(x2 - cx_leg, 2) -
                          pw(tw, 4) / 12.0 - (tw * tw) * pw(xo - cx_leg, 2);
    const double cx = b + gap / 2.0;
    r.A = 2.0 * a_leg;
    r.cx = cx;
    r.cy = cy_leg;
    r.Ixx = 2.0 * ix_leg;
    r.Iyy = 2.0 * (iy_leg + a_leg * pw(cx - cx_leg, 2));
}

// Web against x = 0, flanges of full width B pointing to +x.
void channel(const core::Value& p, SectionProps& r) {
    const double H = num(p, "h_mm");
    const double B = num2(p, "bf_mm", "b_mm");
    const double tw = num(p, "tw_mm");
    const double tf = num(p, "tf_mm");
    const double h_web = std::max(0.0, H - 2.0 * tf);
    const double A_TF = B * tf;
    const double A_BF = B * tf;
    const double A_W = tw * h_web;
    const double A = (A_TF + A_BF) + A_W;
    r.A = A;
    const double x_TF = B / 2.0, y_TF = H - tf / 2.0;
    const double x_BF = B / 2.0, y_BF = tf / 2.0;
    const double x_W = tw / 2.0, y_W = tf + h_web / 2.0;
    bool centroid = false;
    double cx = 0.0, cy = 0.0;
    if (A > 0.0) {
        cx = ((A_TF * x_TF + A_BF * x_BF) + A_W * x_W) / A;
        cy = ((A_TF * y_TF + A_BF * y_BF) + A_W * y_W) / A;
        r.cx = cx;
        r.cy = cy;
        centroid = true;
    }
    const double Ix_TF_c = (B * pw(tf, 3)) / 12.0;
    const double Iy_TF_c = (tf * pw(B, 3)) / 12.0;
    const double Ix_BF_c = Ix_TF_c;
    const double Iy_BF_c = Iy_TF_c;
    const double Ix_W_c = (tw * pw(h_web, 3)) / 12.0;
    const double Iy_W_c = (h_web * pw(tw, 3)) / 12.0;
    if (centroid) {
        r.Ixx = ((Ix_TF_c + A_TF * pw(y_TF - cy, 2)) + (Ix_BF_c + A_BF * pw(y_BF - cy, 2))) +
                (Ix_W_c + A_W * pw(y_W - cy, 2));
        r.Iyy = ((Iy_TF_c + A_TF * pw(x_TF - cx, 2)) + (Iy_BF_c + A_BF * pw(x_BF - cx, 2))) +
                (Iy_W_c + A_W * pw(x_W - cx, 2));
    }
}

// "b_mm" is half the flange width in this family (used only when "bf_mm" is
// absent or null).
void i_section(const core::Value& p, SectionProps& r) {
    const double H = num(p, "h_mm");
    const core::Value* bf_param = p.find("bf_mm");
    double bf = 0.0;
    if (bf_param == nullptr || bf_param->is_null()) {
        const double b_half = num(p, "b_mm");
        bf = 2.0 * b_half;
    } else {
        bf = to_float(*bf_param);
    }
    const double tw = num(p, "tw_mm");
    const double tf = num(p, "tf_mm");
    const double h_web = std::max(0.0, H - 2.0 * tf);
    r.A = ((2.0 * bf) * tf) + (tw * h_web);
    r.cx = bf / 2.0;
    r.cy = H / 2.0;
    const double v = std::max(0.0, bf - tw);
    r.Ixx = ((bf * pw(H, 3)) / 12.0) - ((v * pw(h_web, 3)) / 12.0);
    r.Iyy = (2.0 * ((tf * pw(bf, 3)) / 12.0)) + ((h_web * pw(tw, 3)) / 12.0);
}

// Flange on top, web centred below it; y from the free end of the web.
void tee(const core::Value& p, SectionProps& r) {
    const double H = num(p, "h_mm");
    const double bf = num2(p, "bf_mm", "b_mm");
    const double tw = num2(p, "tw_mm", "t_mm");
    const double tf = num2(p, "tf_mm", "t_mm");
    const double h_web = std::max(0.0, H - tf);
    const double A_flange = bf * tf;
    const double A_web = tw * h_web;
    const double A = A_flange + A_web;
    r.A = A;
    const double y_flange = H - tf / 2.0;
    const double y_web = h_web / 2.0;
    if (A > 0.0) {
        const double cy = (A_flange * y_flange + A_web * y_web) / A;
        r.cx = bf / 2.0;
        r.cy = cy;
        r.Ixx = (bf * pw(tf, 3)) / 12.0 + A_flange * pw(y_flange - cy, 2) +
                (tw * pw(h_web, 3)) / 12.0 + A_web * pw(y_web - cy, 2);
        r.Iyy = (tf * pw(bf, 3)) / 12.0 + (h_web * pw(tw, 3)) / 12.0;
    }
}

}  // namespace

SectionProps derive_section_props(std::string_view stype, const core::Value& params) {
    const std::string t = lower_ascii(stype);
    SectionProps r;
    auto start = [&](const char* key, core::Value fallback) {
        const core::Value* v = params.find(key);
        return (v != nullptr && truthy(*v)) ? *v : fallback;
    };
    r.A = start("A_mm2", 0.0);
    r.Ixx = start("Ixx_mm4", 0.0);
    r.Iyy = start("Iyy_mm4", core::Value());
    switch (family_of(t)) {
        case Family::Rect: rectangle(params, r); break;
        case Family::Square: square(params, r); break;
        case Family::Circle: circle(params, r); break;
        case Family::Ellipse: ellipse(params, r); break;
        case Family::Chs: chs(params, r); break;
        case Family::Shs: shs(params, r); break;
        case Family::Rhs: rhs(params, r); break;
        case Family::Semicircle: semicircle(params, r); break;
        case Family::Angle: angle(params, r); break;
        case Family::DoubleAngle: double_angle(params, r); break;
        case Family::Channel: channel(params, r); break;
        case Family::IH: i_section(params, r); break;
        case Family::Tee: tee(params, r); break;
        case Family::Parabolic: parabolic(params, r); break;
        case Family::Custom: custom(params, r); break;
        case Family::None: break;
    }
    // A product of finite sizes beyond the double range (b·h³ of a huge
    // rectangle, say) is refused like a power that overflows; a size that
    // is itself infinite or NaN passes through as it is.
    if (all_sizes_finite(params)) {
        for (const core::Value* v : {&r.A, &r.Ixx, &r.Iyy, &r.cx, &r.cy}) {
            if (v->is_real() && !std::isfinite(v->as_real()))
                throw core::OverflowError("Numerical result out of range");
        }
    }
    return r;
}

}  // namespace logic
