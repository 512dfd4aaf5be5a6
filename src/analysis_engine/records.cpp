#include "analysis_engine/records.hpp"

#include <algorithm>
#include <cmath>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/plain_record.hpp"
#include "utils/angles.hpp"

namespace analysis_engine {

namespace pr = core::plain_record;
using core::Value;

const XY& Nodes::at(std::int64_t id) const {
    const auto it = xy.find(id);
    if (it == xy.end()) throw core::KeyError(pr::id_key(id));
    return it->second;
}

Nodes read_nodes(const Value& nodes) {
    Nodes out;
    for (const auto& [key, pos] : nodes.as_map()) {
        const std::int64_t id = pr::to_int(Value(key));
        const XY p{pr::to_real(pos.at(0)), pr::to_real(pos.at(1))};
        if (out.xy.emplace(id, p).second) {
            out.order.push_back(id);
        } else {
            out.xy[id] = p;
        }
    }
    return out;
}


std::optional<std::int64_t> exact_id(const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_real()) {
        const double d = v.as_real();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.007199254740992e15) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

double number_or_zero(const Value& v) { return pr::to_bool(v) ? pr::to_real(v) : 0.0; }

const Value& required(const Value& load, const std::string& key) { return load.get(key); }

XY load_direction(const Value& load) {
    if (const Value* angle = pr::field(load, "angle_global_deg"); angle && !angle->is_null()) {
        return utils::angles::screen_angle_components(pr::to_real(*angle));
    }
    const Value& word_value = required(load, "axis_dir");
    const std::string word = pr::to_bool(word_value) ? lower(pr::to_text(word_value)) : "down";
    if (word == "up") return {0.0, 1.0};
    if (word == "left") return {-1.0, 0.0};
    if (word == "right") return {1.0, 0.0};
    return {0.0, -1.0};
}

double moment_ccw(const Value& load) {
    double value = number_or_zero(required(load, "M_kNm"));
    const Value* dir = pr::field(load, "axis_dir");
    const std::string word = (dir && dir->is_text()) ? lower(dir->as_text()) : std::string();
    if (word == "right" || word == "clockwise" || word == "cw") {
        value = std::abs(value);
    } else if (word == "left" || word == "counterclockwise" || word == "counter-clockwise" || word == "ccw") {
        value = -std::abs(value);
    }
    return -value;
}

std::pair<double, double> triangular_end_intensities(const Value& load) {
    const Value* wmax = pr::field(load, "wmax_kNpm");
    const double peak = wmax ? number_or_zero(*wmax) : 0.0;
    const Value* direction = pr::field(load, "direction");
    if (direction && direction->is_text() && direction->as_text() == "RtoL") return {peak, 0.0};
    return {0.0, peak};
}

std::optional<Distributed> distributed_profile(const Value& load, double L) {
    const std::string typ = lower(pr::to_text(required(load, "type")));
    if (typ == "point" || typ == "moment") return std::nullopt;
    double start = number_or_zero(required(load, "start"));
    const Value& end_value = required(load, "end");
    double end = end_value.is_null() ? L : pr::to_real(end_value);
    start = std::max(0.0, start);
    end = std::min(L, end);
    Distributed d;
    d.start = start;
    d.end = start + std::max(0.0, end - start);
    if (typ == "udl") {
        d.w1 = d.w2 = number_or_zero(required(load, "w_kNpm"));
    } else if (typ == "parabola") {
        d.parabolic = true;
        d.peak = number_or_zero(required(load, "wmax_kNpm"));
    } else if (typ == "triangle") {
        std::tie(d.w1, d.w2) = triangular_end_intensities(load);
    } else {
        const Value& w1 = required(load, "w1_kNpm");
        d.w1 = pr::to_bool(w1) ? pr::to_real(w1) : number_or_zero(required(load, "wmax_kNpm"));
        d.w2 = number_or_zero(required(load, "w2_kNpm"));
    }
    return d;
}

std::optional<Resultant> member_load_force(const Value& load, const XY& a, const XY& b) {
    const double L = std::hypot(b.first - a.first, b.second - a.second);
    if (L < EPS) return std::nullopt;
    const std::string typ = lower(pr::to_text(required(load, "type")));
    if (typ == "moment") return std::nullopt;
    double mag = 0.0;
    double t = 0.0;
    if (typ == "point") {
        mag = number_or_zero(required(load, "P_kN"));
        const Value& xv = required(load, "x");
        const double d = xv.is_null() ? L / 2.0 : pr::to_real(xv);
        t = std::max(0.0, std::min(L, d)) / L;
    } else {
        const Distributed d = *distributed_profile(load, L);
        const double span = d.end - d.start;
        if (typ == "udl") {
            mag = d.w1 * span;
            t = (d.start + d.end) / (2.0 * L);
        } else if (d.parabolic) {
            mag = 0.6666666666666666 * d.peak * span;
            t = (d.start + d.end) / (2.0 * L);
        } else {
            mag = (d.w1 + d.w2) * span / 2.0;
            if (std::abs(d.w1 + d.w2) > EPS) {
                t = (d.start + span * (d.w1 + 2.0 * d.w2) / (3.0 * (d.w1 + d.w2))) / L;
            } else {
                t = (d.start + d.end) / (2.0 * L);
            }
        }
    }
    const auto [dx, dy] = load_direction(load);
    return Resultant{mag * dx, mag * dy, a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
}

}  // namespace analysis_engine
