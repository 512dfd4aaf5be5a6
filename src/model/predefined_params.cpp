#include "model/predefined_params.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "ui_schema/ui_schema.hpp"

namespace model::predefined {

namespace {

[[noreturn]] void refuse(std::string_view label, std::string_view rule) {
    throw core::ValueError(std::string(label) + std::string(rule));
}

std::string bound_text(double bound) { return core::num::general(bound, 6); }

std::string trimmed(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

using core::text::lower;

int whole(double v) { return static_cast<int>(v); }  // bounds already checked

constexpr auto METRES = bounds::Quantity::length;

}  // namespace

std::string_view cable_load_label(std::string_view kind) {
    if (kind == "catenary") return "Self-weight per metre of cable, w (kN/m)";
    return "Uniform load per horizontal metre, w (kN/m)";
}

double _number(std::string_view text, std::string_view label, const NumberOptions& options) {
    std::string t = trimmed(text);
    std::replace(t.begin(), t.end(), ',', '.');
    const std::optional<double> read = t.empty() ? std::nullopt : core::num::parse_real(t);
    if (!read || !std::isfinite(*read)) refuse(label, ": enter a number.");
    double v = *read + 0.0;  // -0 reads as 0
    if (options.integer) {
        // Compared as a double: a huge whole value never reaches an integer type.
        if (v != std::trunc(v)) refuse(label, ": enter a whole number.");
        v = std::trunc(v) + 0.0;
    }
    if (options.above && !(v > *options.above)) {
        refuse(label, ": must be greater than " + bound_text(*options.above) + ".");
    }
    if (options.low && !(v >= *options.low)) refuse(label, ": must be at least " + bound_text(*options.low) + ".");
    if (options.high && !(v <= *options.high)) refuse(label, ": must be " + bound_text(*options.high) + " or less.");
    if (options.quantity) {
        const bool size = (options.above && *options.above == 0.0) || (options.low && *options.low == 0.0);
        const bounds::RangeOptions range{.size = size, .zero_allowed = !options.above};
        if (auto rule = bounds::out_of_range(v, *options.quantity, range)) refuse(label, ": " + *rule + ".");
    }
    return v;
}

const core::OrderedMap<std::string, std::vector<FrameField>>& FRAME_FIELDS() {
    static const core::OrderedMap<std::string, std::vector<FrameField>> table = [] {
        core::OrderedMap<std::string, std::vector<FrameField>> out;
        for (const auto& [key, rows] : ui_schema::frame_fields()) {
            std::vector<FrameField> fields;
            for (const auto& row : rows) fields.push_back({row.key, row.label, row.default_text});
            out.insert_or_assign(key, std::move(fields));
        }
        return out;
    }();
    return table;
}

const std::vector<FrameField>& frame_fields(std::string_view kind) {
    const std::string text = lower(kind);
    const auto& table = FRAME_FIELDS();
    for (const auto& [key, fields] : table) {
        if (text.find(key) != std::string::npos) return fields;
    }
    return table.at("portal");
}

BeamParams parse_beam(const Raw& raw, bool use_default) {
    BeamParams out;
    out.span = _number(raw.at("span"), "Span", {.above = 0.0, .quantity = METRES});
    out.over = _number(raw.at("over"), "Overhang", {.low = 0.0, .quantity = METRES});
    out.use_def = use_default;
    if (!use_default) {
        const auto angle = [&](const char* key, const char* label) -> std::optional<double> {
            const std::string text = raw.contains(key) ? trimmed(raw.at(key)) : std::string();
            if (text.empty()) return std::nullopt;
            return _number(text, label, {.low = -360.0, .high = 360.0});
        };
        out.a = angle("a", "Support A angle");
        out.b = angle("b", "Support B angle");
    }
    return out;
}

TrussParams parse_truss(const Raw& raw) {
    TrussParams out;
    // A truss template lays out two panels at least: one would build two.
    out.panels = whole(_number(raw.at("panels"), "Number of panels", {.integer = true, .low = 2.0, .high = 60.0}));
    out.span = _number(raw.at("span"), "Span", {.above = 0.0, .quantity = METRES});
    out.height = _number(raw.at("height"), "Height", {.above = 0.0, .quantity = METRES});
    return out;
}

FrameParams parse_frame(std::string_view kind, const Raw& raw) {
    FrameParams out;
    for (const FrameField& field : frame_fields(kind)) {
        double v = 0.0;
        if (field.key == "bays" || field.key == "storeys") {
            // One limit for both directions, said with the refusal.
            try {
                v = _number(raw.at(field.key), field.label, {.integer = true, .low = 1.0, .high = FRAME_GRID_LIMIT});
            } catch (const core::ValueError& e) {
                std::string text = e.what();
                if (text.ends_with(" or less.")) {
                    text += " A frame from this form has at most " + bound_text(FRAME_GRID_LIMIT) + " bays and " +
                            bound_text(FRAME_GRID_LIMIT) + " storeys.";
                }
                throw core::ValueError(text);
            }
        } else {
            v = _number(raw.at(field.key), field.label, {.above = 0.0, .quantity = METRES});
        }
        out.insert_or_assign(field.key, v);
    }
    return out;
}

CableParams parse_cable(std::string_view kind, const Raw& raw, const SagForLength& sag_for_length) {
    CableParams out;
    out.span = _number(raw.at("span"), "Horizontal length", {.above = 0.0, .quantity = METRES});
    const double left = _number(raw.at("left"), "Left support elevation", {.quantity = METRES});
    const double right = _number(raw.at("right"), "Right support elevation", {.quantity = METRES});
    out.points = whole(_number(raw.at("points"), "Number of points", {.integer = true, .low = 3.0, .high = 101.0}));
    out.w = _number(raw.at("w"), "Uniform load", {.low = 0.0, .quantity = bounds::Quantity::distributed});
    out.rise = right - left;
    const bool by_length = raw.contains("mode") && raw.at("mode") == LENGTH;
    if (by_length) {
        const double length = _number(raw.at("size"), "Cable length", {.above = 0.0, .quantity = METRES});
        out.sag = sag_for_length(kind, out.span, out.rise, length);
        out.sag_x = out.span / 2.0;
    } else {
        out.sag = _number(raw.at("size"), "Sag", {.above = 0.0, .quantity = METRES});
        out.sag_x = _number(raw.at("sag_x"), "Sag location", {.above = 0.0, .quantity = METRES});
        if (out.sag_x >= out.span) throw core::ValueError("Sag location: must lie between the two supports.");
    }
    return out;
}

}  // namespace model::predefined
