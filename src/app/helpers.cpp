// Numeric input and small helpers of the main window module (no Tk).
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "utils/applog.hpp"

namespace app {

double finite_float(std::string_view text) {
    const std::optional<double> value = core::num::parse_real(text);
    if (!value) throw core::ValueError("could not convert string to float: '" + std::string(text) + "'");
    return finite_float(*value);
}

double finite_float(double value) {
    if (!std::isfinite(value)) throw core::ValueError(std::string(FINITE_NUMBER_MESSAGE));
    return value;
}

bool material_value_ok(std::string_view text, const std::function<bool(double)>& check) {
    try {
        return check(finite_float(text));
    } catch (const core::ValueError&) {
        return false;
    }
}

std::string member_list_text(const std::vector<long long>& member_ids, std::size_t limit,
                             const std::function<std::string(long long)>& name) {
    std::string out;
    const std::size_t shown = std::min(limit, member_ids.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ", ";
        out += name ? name(member_ids[i]) : "M" + core::num::integer(member_ids[i]);
    }
    if (member_ids.size() > limit) {
        out += " \u2026 (+" + core::num::integer(static_cast<std::int64_t>(member_ids.size() - limit)) + " more)";
    }
    return out;
}

void log_swallowed(std::string_view message, bool debug) noexcept {
    try {
        utils::applog::log_exception(message, nullptr,
                                     debug ? utils::applog::Level::Debug : utils::applog::Level::Warning);
    } catch (...) {
    }
}

}  // namespace app
