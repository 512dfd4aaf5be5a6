#include "logic/section_shapes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "core/errors.hpp"
#include "logic/section_props.hpp"
#include "logic/stores.hpp"
#include "model/quantity_bounds.hpp"

namespace logic {

namespace {

using core::text::lower;

const std::map<std::string, std::string>& aliases() {
    static const std::map<std::string, std::string> table = {
        {"circle", "Circle"},
        {"circular", "Circle"},
        {"parabola", "Parabola"},
        {"parabolic", "Parabola"},
        {"i", "I Section"},
        {"i-section", "I Section"},
        {"i section", "I Section"},
        {"t", "T Section"},
        {"t-section", "T Section"},
        {"t section", "T Section"},
        {"l", "L Section"},
        {"l-section", "L Section"},
        {"l section", "L Section"},
        {"angle", "L Section"},
        {"c", "C Section"},
        {"channel", "C Section"},
        {"c-section", "C Section"},
        {"c section", "C Section"},
        {"rhs", "Rectangular Tube"},
        {"rectangular hollow", "Rectangular Tube"},
        {"rectangular hollow section", "Rectangular Tube"},
        {"chs", "Pipe / CHS"},
        {"circular hollow", "Pipe / CHS"},
        {"circular hollow section", "Pipe / CHS"},
        {"double angle", "Double Angle (DL)"},
        {"double-angle", "Double Angle (DL)"},
        {"double_angle", "Double Angle (DL)"},
        {"2l", "Double Angle (DL)"},
        {"dl", "Double Angle (DL)"},
        {"shs", "HSS Square"},
        {"square hollow", "HSS Square"},
        {"square hollow section", "HSS Square"},
        {"custom", "User-Defined Section"},
        {"user defined", "User-Defined Section"},
    };
    return table;
}

double get(const DimensionValues& v, const std::string& key) { return v.get(key, 0.0); }

}  // namespace

const std::vector<std::string>& SECTION_SHAPES() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const auto& [label, spec] : ui_schema::section_shapes()) out.push_back(label);
        return out;
    }();
    return labels;
}

double read_section_value(const ui_schema::ShapeRow& row, std::string_view text) {
    const std::optional<double> v = core::num::parse_real(text);
    if (!v || !std::isfinite(*v)) throw core::ValueError(row.label + ": enter a number.");
    namespace mb = model::bounds;
    const std::string_view key = row.key;
    const auto [top, unit] = key.ends_with("_mm4")   ? std::pair{mb::SECTION_SECOND_MOMENT_MAX_MM4, "mm\u2074"}
                             : key.ends_with("_mm2") ? std::pair{mb::SECTION_AREA_MAX_MM2, "mm\u00b2"}
                                                     : std::pair{mb::SECTION_SIZE_MAX_MM, "mm"};
    if (*v > top) throw core::ValueError(row.label + ": must be " + mb::readable(top) + " " + unit + " or less.");
    if (*v < -top) throw core::ValueError(row.label + ": must be at least " + mb::readable(-top) + " " + unit + ".");
    return *v + 0.0;
}

ui_schema::ShapeSpec section_shape_spec(std::string_view shape) {
    const auto table = ui_schema::section_shapes();
    const std::string key(shape);
    if (table.contains(key)) return table.at(key);
    return table.at("Rectangle");
}

std::string section_shape_label(std::string_view stype) {
    const auto& table = aliases();
    auto it = table.find(lower(stype));
    return it == table.end() ? std::string("Rectangle") : it->second;
}

std::optional<std::string> section_dimension_error(std::string_view stype, const DimensionValues& values) {
    if (stype == "custom") {
        for (const char* key : {"A_mm2", "Ixx_mm4", "Iyy_mm4"}) {
            if (get(values, key) <= 0.0) return std::string("Area and both centroidal inertias must be positive.");
        }
        return std::nullopt;
    }
    for (const auto& [key, value] : values) {
        if (!(value > 0.0)) return std::string("Section dimensions must be positive numbers.");
    }
    const auto has = [&](const char* key) { return values.contains(key); };
    // A tube wall so thin that the inner size rounds to the outer one has no
    // area in double precision: it is no positive wall.
    const auto vanishing_wall = [&](double outer) { return !(outer - 2.0 * get(values, "t_mm") < outer); };
    if (has("t_mm")) {
        if ((stype == "chs" && has("D_mm") && vanishing_wall(get(values, "D_mm"))) ||
            (stype == "shs" && has("b_mm") && vanishing_wall(get(values, "b_mm"))) ||
            (stype == "rhs" && has("b_mm") && has("h_mm") &&
             vanishing_wall(std::min(get(values, "b_mm"), get(values, "h_mm")))))
            return std::string(
                "Wall thickness is too small for the section's size: the inner size does not differ from the "
                "outer one, so the wall has no area.");
    }
    if ((stype == "i-section" || stype == "channel") && has("h_mm") && has("tf_mm")) {
        if (2.0 * get(values, "tf_mm") >= get(values, "h_mm"))
            return std::string("Flange thickness must leave a positive web depth.");
    }
    if (stype == "t-section" && has("h_mm") && has("tf_mm")) {
        if (get(values, "tf_mm") >= get(values, "h_mm"))
            return std::string("Flange thickness must be less than the overall height.");
    }
    const std::string tube = "Tube wall thickness must leave a positive hollow core.";
    if (stype == "rhs" && has("t_mm")) {
        if (2.0 * get(values, "t_mm") >= std::min(get(values, "b_mm"), get(values, "h_mm"))) return tube;
    }
    if (stype == "shs" && has("t_mm")) {
        if (2.0 * get(values, "t_mm") >= get(values, "b_mm")) return tube;
    }
    if (stype == "chs" && has("t_mm")) {
        if (2.0 * get(values, "t_mm") >= get(values, "D_mm"))
            return std::string("Pipe wall thickness must leave a positive hollow core.");
    }
    if ((stype == "double-angle" || stype == "l-section") && has("t_mm")) {
        if (get(values, "t_mm") >= std::min(get(values, "b_mm"), get(values, "h_mm")))
            return std::string("Leg thickness must be less than both leg dimensions.");
    }
    return std::nullopt;
}

std::optional<std::string> section_dimension_error_key(std::string_view stype, const DimensionValues& values) {
    const auto error = section_dimension_error(stype, values);
    if (!error) return std::nullopt;
    if (stype == "custom") {
        for (const char* key : {"A_mm2", "Ixx_mm4", "Iyy_mm4"}) {
            if (get(values, key) <= 0.0) return std::string(key);
        }
    }
    for (const auto& [key, value] : values) {
        if (!(value > 0.0)) return key;
    }
    if (error->rfind("Flange", 0) == 0) return std::string("tf_mm");
    return std::string("t_mm");
}

std::string shown_dimension(const std::optional<std::string>& value, std::string_view fallback) {
    if (!value) return core::num::general(0.0);
    const std::optional<double> d = core::num::parse_real(*value);
    if (!d) return std::string(fallback);
    return core::num::general(*d);
}

std::string default_section_name(std::string_view shape, const std::optional<std::string>& first,
                                 const std::optional<std::string>& second) {
    const std::string f = shown_dimension(first, "0");
    const std::string s = shown_dimension(second, "0");
    const std::string label = lower(shape);
    const auto in = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return label == n; });
    };
    if (label == "circle") return "CD" + f;
    if (in({"pipe / chs", "hss round"})) return "CHS" + f;
    if (label == "double angle (dl)") return "2L" + f + "x" + s;
    if (in({"i section", "wide flange (w)", "miscellaneous beam (m)", "standard i-beam (s)", "bearing pile (hp)"}))
        return "I" + s + "x" + f;
    if (in({"structural tee (wt/st/mt)", "t section"})) return "T" + s + "x" + f;
    if (in({"miscellaneous channel (mc)", "c section"})) return "C" + s + "x" + f;
    if (label == "l section") return "L" + f + "x" + s;
    if (in({"built-up box section", "rectangular tube", "hss rectangular"})) return "RHS" + s + "x" + f;
    if (in({"tubular square", "hss square"})) return "SHS" + f;
    if (label == "parabola") return "P" + f + "x" + s;
    if (label == "user-defined section") return "USR Section";
    return "R" + f + "x" + s;
}

std::string material_choice_label(const Material& m) {
    return core::num::integer(m.id) + ": " + m.name + " \u2014 E=" + core::num::general(m.E_MPa) + " MPa";
}

// --- preview ------------------------------------------------------------------------

namespace {

// The value of the first of `keys` that `params` holds, or nullopt.
const core::Value* first_key(const core::Value& params, std::initializer_list<const char*> keys) {
    if (!params.is_map()) return nullptr;
    for (const char* k : keys) {
        if (const core::Value* v = params.find(k)) return v;
    }
    return nullptr;
}

// A dimension with the absent/empty fallback: falsy (null, zero, empty text) → fallback.
double dimension(const core::Value& params, std::initializer_list<const char*> keys, double fallback) {
    const core::Value* v = first_key(params, keys);
    if (v == nullptr || !core::truthy(*v)) return fallback;
    return detail::to_float(*v);
}

bool one_of(const std::string& s, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* n) { return s == n; });
}

}  // namespace

std::string preview_dimension_text(const core::Value& params) {
    std::string out;
    if (!params.is_map()) return out;
    for (const auto& [key, value] : params.as_map()) {
        if (key.size() < 3 || key.compare(key.size() - 3, 3, "_mm") != 0) continue;
        std::string bare;
        for (std::size_t i = 0; i < key.size();) {
            if (key.compare(i, 3, "_mm") == 0) {
                i += 3;
            } else {
                bare += key[i++];
            }
        }
        if (!out.empty()) out += ", ";
        out += bare + " = " + core::num::general(detail::to_float(value)) + " mm";
    }
    return out;
}

std::vector<PreviewItem> section_preview_items(const Section& section, bool compact) {
    using K = PreviewItem::Kind;
    std::vector<PreviewItem> items;
    const core::Value& params = section.params;
    const std::string stype = lower(section.type);
    const bool double_angle = one_of(stype, {"double-angle", "double angle", "double_angle", "2l", "dl"});

    double width = dimension(params, {"D_mm", "bf_mm", "b_mm"}, 300.0);
    double height = dimension(params, {"h_mm", "D_mm"}, 300.0);
    if (one_of(stype, {"shs", "square hollow", "square hollow section"})) height = width;
    const double tw = dimension(params, {"tw_mm", "t_mm"}, width / 10.0);
    const double tf = dimension(params, {"tf_mm", "t_mm"}, height / 10.0);
    const double leg = width;  // one angle's horizontal leg
    const double gap = double_angle ? dimension(params, {"s_mm"}, 0.0) : 0.0;
    if (double_angle) width = 2.0 * leg + gap;
    // Reduced to one turn first: a large angle times π would overflow (and
    // every point become NaN).  A rotation that is no number draws unturned.
    const double turn = std::isfinite(section.rotation_deg) ? std::fmod(section.rotation_deg, 360.0) : 0.0;
    const double rotation = turn * std::numbers::pi / 180.0;
    const double cx = (section.cx_mm && *section.cx_mm != 0.0) ? *section.cx_mm : width / 2.0;
    const double cy = (section.cy_mm && *section.cy_mm != 0.0) ? *section.cy_mm : height / 2.0;

    const double extent = compact ? 82.0 : 165.0;
    const double scale = std::min(extent / std::max(width, 1.0), extent / std::max(height, 1.0));
    const double left = 215.0 - width * scale / 2.0;
    const double bottom = compact ? 105.0 : 205.0;
    const double c = std::cos(rotation), s = std::sin(rotation);

    const auto point = [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double xr = cx + dx * c - dy * s;
        const double yr = cy + dx * s + dy * c;
        return std::pair<double, double>{left + xr * scale, bottom - yr * scale};
    };
    const std::string fill_default = "#dbeafe";
    const auto box = [&](double x, double y, double w, double h, const std::string& fill) {
        PreviewItem it;
        it.kind = K::Polygon;
        for (auto [px, py] : {point(x, y), point(x + w, y), point(x + w, y + h), point(x, y + h)}) {
            it.coords.push_back(px);
            it.coords.push_back(py);
        }
        it.fill = fill;
        it.outline = "#1d4ed8";
        it.width = 2;
        items.push_back(std::move(it));
    };
    // A circle keeps its diameter about the mapped centre at every angle.
    const auto oval = [&](double x0, double y0, double x1, double y1, const std::string& fill) {
        const auto [mx, my] = point((x0 + x1) / 2.0, (y0 + y1) / 2.0);
        const double rx = std::abs(x1 - x0) * scale / 2.0, ry = std::abs(y1 - y0) * scale / 2.0;
        PreviewItem it;
        it.kind = K::Oval;
        it.coords = {mx - rx, my - ry, mx + rx, my + ry};
        it.fill = fill;
        it.outline = "#1d4ed8";
        it.width = 2;
        items.push_back(std::move(it));
    };

    if (one_of(stype, {"circle", "circular"})) {
        oval(0, 0, width, height, fill_default);
    } else if (one_of(stype, {"chs", "circular hollow", "circular hollow section"})) {
        oval(0, 0, width, height, fill_default);
        oval(tw, tw, width - tw, height - tw, "#ffffff");
    } else if (one_of(stype, {"i", "i-section", "i section", "h", "h-section"})) {
        box(0, 0, width, tf, fill_default);
        box((width - tw) / 2.0, tf, tw, std::max(0.0, height - 2.0 * tf), fill_default);
        box(0, height - tf, width, tf, fill_default);
    } else if (one_of(stype, {"t", "t-section", "t section"})) {
        box((width - tw) / 2.0, 0, tw, std::max(0.0, height - tf), fill_default);
        box(0, height - tf, width, tf, fill_default);
    } else if (one_of(stype, {"l", "l-section", "l section", "angle"})) {
        box(0, 0, width, tf, fill_default);
        box(0, 0, tw, height, fill_default);
    } else if (one_of(stype, {"c", "channel", "c-section", "c section"})) {
        box(0, 0, width, tf, fill_default);
        box(0, height - tf, width, tf, fill_default);
        box(0, 0, tw, height, fill_default);
    } else if (one_of(stype, {"rhs", "rectangular hollow", "rectangular hollow section", "shs", "square hollow",
                              "square hollow section"})) {
        box(0, 0, width, height, fill_default);
        box(tw, tw, std::max(0.0, width - 2.0 * tw), std::max(0.0, height - 2.0 * tw), "#ffffff");
    } else if (double_angle) {
        // Vertical legs outside, horizontal legs pointing at each other.
        box(0, 0, leg, tf, fill_default);
        box(0, 0, tw, height, fill_default);
        box(leg + gap, 0, leg, tf, fill_default);
        box(width - tw, 0, tw, height, fill_default);
    } else {
        box(0, 0, width, height, fill_default);
    }

    const auto [px, py] = point(cx, cy);
    const double right = left + width * scale;
    const double top = bottom - height * scale;
    const auto line = [&](std::vector<double> coords) {
        PreviewItem it;
        it.kind = K::Line;
        it.coords = std::move(coords);
        it.fill = "#dc2626";
        it.dashed = true;
        items.push_back(std::move(it));
    };
    line({left - 24.0, py, right + 24.0, py});
    line({px, bottom + 20.0, px, top - 20.0});
    {
        PreviewItem dot;
        dot.kind = K::Oval;
        dot.coords = {px - 4.0, py - 4.0, px + 4.0, py + 4.0};
        dot.fill = "#dc2626";
        dot.outline = "";
        items.push_back(std::move(dot));
    }
    const auto text = [&](double x, double y, std::string t, std::string anchor, std::string fill, int size,
                          bool bold, int wrap = 0) {
        PreviewItem it;
        it.kind = K::Text;
        it.coords = {x, y};
        it.text = std::move(t);
        it.anchor = std::move(anchor);
        it.fill = std::move(fill);
        it.font_size = size;
        it.bold = bold;
        it.wrap = wrap;
        items.push_back(std::move(it));
    };
    text(px + 10.0, py - 12.0, "C (centroid)", "w", "#991b1b", 9, true);
    text(right + 30.0, py, "x-x", "", "#991b1b", 8, false);
    text(px + 8.0, top - 8.0, "y-y", "w", "#991b1b", 8, false);

    const std::array<double, 5> ys = compact ? std::array<double, 5>{16, 38, 59, 80, 101}
                                             : std::array<double, 5>{30, 55, 79, 103, 130};
    const std::string ink = "#0f172a";
    text(430, ys[0], section.name, "w", ink, compact ? 9 : 10, true);
    text(430, ys[1], "A = " + core::num::general(section.A_mm2, 5) + " mm\u00b2", "w", ink, compact ? 8 : 9, true);
    text(430, ys[2], "Ixx = " + core::num::general(section.Ixx_mm4, 5) + " mm\u2074", "w", ink, compact ? 8 : 9,
         false);
    text(430, ys[3], "Iyy = " + core::num::general(section.Iyy_mm4.value_or(0.0), 5) + " mm\u2074", "w", ink,
         compact ? 8 : 9, false);
    std::string dims = preview_dimension_text(params);
    if (dims.empty()) {
        dims = "b = " + core::num::general(width) + " mm, h = " + core::num::general(height) + " mm";
    }
    text(430, ys[4], dims, "w", "#334155", 8, false, 170);
    return items;
}

// --- summary ------------------------------------------------------------------------

std::string format_dimension(std::string_view key, const core::Value& value) {
    const std::string number = core::num::general(detail::to_float(value));
    const auto ends = [&](std::string_view suffix) {
        return key.size() >= suffix.size() && key.substr(key.size() - suffix.size()) == suffix;
    };
    if (key == "rotation_deg") return "  rotation = " + number + "\u00b0";
    if (ends("_mm4")) return "  " + std::string(key.substr(0, key.size() - 4)) + " = " + number + " mm\u2074";
    if (ends("_mm2")) return "  " + std::string(key.substr(0, key.size() - 4)) + " = " + number + " mm\u00b2";
    if (ends("_mm")) return "  " + std::string(key.substr(0, key.size() - 3)) + " = " + number + " mm";
    return "  " + std::string(key) + " = " + number;
}

std::string title_case(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter) {
            c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        }
        start = !letter;
    }
    return out;
}

std::string section_summary_text(const Section& section, const std::optional<std::string>& material_name,
                                 const std::vector<std::int64_t>& members,
                                 const std::function<std::string(std::int64_t)>& member_name) {
    const auto g = [](double v) { return core::num::general(v); };
    std::string dims;
    if (section.params.is_map()) {
        for (const auto& [key, value] : section.params.as_map()) {
            if (!dims.empty()) dims += "\n";
            dims += format_dimension(key, value);
        }
    }
    if (dims.empty()) dims = "  No dimensions saved";
    std::string applied;
    for (std::int64_t id : members) {
        if (!applied.empty()) applied += ", ";
        applied += member_name ? member_name(id) : "M" + core::num::integer(id);
    }
    if (applied.empty()) applied = "Not applied";
    std::string out = "Section ID: " + core::num::integer(section.id) + "\nName: " + section.name +
                      "\nShape: " + title_case(section.type) + "\n\nDimensions:\n" + dims + "\n\nMaterial: " +
                      material_name.value_or("Not linked") + "\nApplied to: " + applied;
    out += "\n\nArea, A: " + g(section.A_mm2) + " mm\u00b2\nInertia, Ixx: " + g(section.Ixx_mm4) +
           " mm\u2074\nInertia, Iyy: " + g(section.Iyy_mm4.value_or(0.0)) + " mm\u2074\nProduct inertia, Ixy: " +
           g(section.Ixy_mm4) + " mm\u2074\nPrincipal inertias: I1=" + g(section.I1_mm4.value_or(0.0)) +
           ", I2=" + g(section.I2_mm4.value_or(0.0)) + " mm\u2074\nRadii of gyration: rx=" +
           g(section.rx_mm.value_or(0.0)) + ", ry=" + g(section.ry_mm.value_or(0.0)) +
           " mm\nLocal-axis rotation: " + g(section.rotation_deg) +
           "\u00b0\nCentroid from bottom-left reference O: x\u0304=" + g(section.cx_mm.value_or(0.0)) +
           " mm, \u0233=" + g(section.cy_mm.value_or(0.0)) + " mm";
    return out;
}

// --- member assignments -----------------------------------------------------------

void unassign_section_from_members(const std::vector<std::int64_t>& member_ids) {
    auto& map = stores().member_section;
    for (std::int64_t id : member_ids) map.erase(id);
}

}  // namespace logic
