#include "ui_tk/interactive_results.hpp"

#include <algorithm>
#include <cmath>

#include "core/numtext.hpp"

namespace ui_tk::interactive_results {

std::vector<QuantityResponses> member_responses(const model::structure::StructuralModel& model,
                                                const solver::result::AnalysisResult& result) {
    std::vector<QuantityResponses> out;
    for (const QuantityRow& q : QUANTITIES) {
        QuantityResponses row{q.title, q.colour_key, {}};
        for (const auto& m : model.members())
            if (auto r = post::member_response::build_member_response(model, result, m.id(), q.key))
                row.responses.push_back(std::move(*r));
        if (std::string_view(q.key) != "deflection") {
            bool all_zero = true;
            for (const auto& r : row.responses)
                for (const auto& [x, v] : r.samples)
                    if (!(std::fabs(v) < 1e-9)) all_zero = false;
            if (all_zero) continue;
        }
        if (!row.responses.empty()) out.push_back(std::move(row));
    }
    return out;
}

std::pair<double, double> response_limits(const std::vector<double>& values) {
    double low = 0.0, high = 0.0;
    for (double v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double span = high - low;
    const double pad = span <= 1e-12 * std::max({1.0, std::fabs(low), std::fabs(high)})
                           ? std::max(1.0, 0.2 * std::fabs(low))
                           : 0.12 * span;
    return {low - pad, high + pad};
}

std::vector<double> nice_ticks(double low, double high, int count) {
    if (count <= 0) count = 5;
    const double span = std::max(high - low, 1e-12);
    const double raw = span / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * mag;
    for (double k : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (k * mag >= raw) {
            step = k * mag;
            break;
        }
    std::vector<double> ticks;
    double value = std::floor(low / step) * step;
    while (value <= high + 0.5 * step && ticks.size() < 20) {
        ticks.push_back(core::num::round_to(value, 12));
        value += step;
    }
    return ticks;
}

double position_from_pixel(double pixel_x, double left, double right, double length) {
    if (right <= left || length <= 0.0) return 0.0;
    return std::clamp((pixel_x - left) * length / (right - left), 0.0, length);
}

std::string _number(double value) {
    if (std::fabs(value) < 5e-12) value = 0.0;
    return core::num::general(value, 4);
}

std::string _tint(std::string_view colour, double amount) {
    constexpr const char* FALLBACK = "#e2e8f0";
    while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
    int channel[3];
    for (int k = 0; k < 3; ++k) {
        const std::size_t at = static_cast<std::size_t>(2 * k);
        if (at >= colour.size()) return FALLBACK;
        const std::string_view pair = colour.substr(at, 2);
        int v = 0;
        for (char c : pair) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return FALLBACK;
            v = 16 * v + d;
        }
        channel[k] = v;
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (int v : channel) {
        const int t = static_cast<int>(v + (255 - v) * amount);
        out.push_back(digits[(t / 16) & 15]);
        out.push_back(digits[t % 16]);
    }
    return out;
}

}  // namespace ui_tk::interactive_results
