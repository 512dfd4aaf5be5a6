#include "post/legacy_summary.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "post/older_tables.hpp"

namespace post::legacy {

namespace pr = core::plain_record;
using core::Value;

namespace {

std::string g(double value, int digits) { return core::num::general(value, digits); }

draw::Font font(const char* family, int size, bool bold = false) { return draw::Font{family, size, bold, false}; }

using draw::line_item;
using draw::text_item;

double max_abs(const std::vector<double>& values) {
    double m = 0.0;
    for (double v : values) m = std::max(m, std::abs(v));
    return m;
}

Value::List as_values(const std::vector<double>& v) {
    Value::List out;
    out.reserve(v.size());
    for (double d : v) out.emplace_back(d);
    return out;
}

void curve(draw::CanvasOps& canvas, const CurveImage& raster, const std::vector<double>& points, double left, double top,
           double right, double bottom, double base, const std::string& shade, const std::string& colour) {
    if (raster) {
        try {
            raster(points, left, top, right, bottom, base, shade, colour);
            return;
        } catch (const std::exception&) {
            // Fall back to canvas items below.
        }
    }
    draw_fallback_curve(canvas, points, left, right, base, shade, colour);
}

}  // namespace

std::vector<double> floats(const Value& entry, const std::string& key, double divisor) {
    std::vector<double> out;
    const Value* v = pr::field(entry, key);
    if (v == nullptr || v->is_null()) return out;
    for (const Value& item : v->as_list()) out.push_back(pr::to_real(item) / divisor);
    return out;
}

std::string g4(double value) { return g(value, 4); }

const std::vector<double>& SummaryRecord::field(const std::string& name) const {
    static const std::vector<double> none;
    if (name == "shear") return shear;
    if (name == "moment") return moment;
    if (name == "deflection") return deflection;
    if (name == "x") return x;
    return none;
}

// --- summary records ---------------------------------------------------------------------

std::vector<SummaryRecord> summary_diagram_records(const Value& result,
                                                   const std::map<std::int64_t, std::string>& member_names) {
    std::vector<SummaryRecord> out;
    const Value members = pr::value(result, "member_diagrams");
    if (core::truthy(members) && members.is_map()) {
        std::vector<std::pair<std::int64_t, const Value*>> entries;
        for (const auto& [key, entry] : members.as_map()) entries.emplace_back(pr::to_int(Value(key)), &entry);
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, entry] : entries) {
            SummaryRecord r;
            const auto name = member_names.find(id);
            r.label = name != member_names.end() ? name->second : "M" + std::to_string(id);
            r.x = floats(*entry, "x_m");
            r.shear = floats(*entry, "shear_N", 1000.0);
            r.moment = floats(*entry, "moment_Nm", 1000.0);
            r.deflection = floats(*entry, "deflection_m");
            out.push_back(std::move(r));
        }
    }
    if (!out.empty()) return out;
    const Value beam = pr::value(result, "beam_diagrams");
    if (!core::truthy(beam)) return out;
    const Value* xs = pr::field(beam, "x_m");
    if (xs == nullptr || !core::truthy(*xs)) return out;
    SummaryRecord r;
    r.label = "Beam";
    r.x = floats(beam, "x_m");
    r.shear = floats(beam, "shear_kN");
    r.moment = floats(beam, "moment_kNm");
    r.deflection = floats(beam, "deflection_m");
    out.push_back(std::move(r));
    return out;
}

std::string summary_kind(const Value& result, const Value& model_check) {
    const Value* stated = pr::field(result, "structure_type");
    if (stated == nullptr) stated = pr::field(model_check, "structure_type");
    if (stated == nullptr) stated = pr::field(result, "structure");
    std::string kind = stated == nullptr || stated->is_null() ? (stated ? "none" : "") : pr::to_text(*stated);
    kind = core::text::lower(kind);
    if (kind == "beam" || kind == "frame" || kind == "truss") return kind;
    if (core::truthy(pr::value(result, "member_forces"))) return "truss";
    if (core::truthy(pr::value(result, "member_diagrams"))) return "frame";
    return "beam";
}

std::vector<TrussSummaryRow> truss_summary_rows(const Value& result,
                                                const std::map<std::int64_t, std::string>& member_names) {
    Value::List rows;
    const Value forces = pr::value(result, "member_forces");
    if (forces.is_list()) rows = forces.as_list();
    if (rows.empty()) {
        const Value results = pr::value(result, "member_results");
        if (results.is_list()) {
            for (const Value& item : results.as_list()) {
                if (pr::field(item, "axial") == nullptr) continue;
                const Value* cls = pr::field(item, "classification");
                rows.emplace_back(Value::Map{{"member", pr::value(item, "id")},
                                             {"value", pr::value(item, "axial")},
                                             {"state", cls ? *cls : Value("")}});
            }
        }
    }
    const std::string method = pr::to_text(pr::value(result, "analysis_method", Value("")));
    const bool si = method.rfind("direct_stiffness", 0) == 0;
    const Value assignments = pr::value(result, "member_property_assignments");
    std::vector<TrussSummaryRow> out;
    for (const Value& row : rows) {
        double value = pr::to_real(pr::value(row, "value", Value(0)));
        if (si) value /= 1000.0;
        std::string state;
        const Value* stored = pr::field(row, "state");
        if (stored != nullptr && core::truthy(*stored)) {
            state = pr::to_text(*stored);
        } else {
            state = value >= 0.0 ? "Tension" : "Compression";
        }
        state = core::text::title_case(state);
        std::string stress = "\u2014";
        try {
            double area = 0.0;
            const Value* member = pr::field(row, "member");
            const std::string key = pr::id_key(pr::to_int(member ? *member : Value()));
            const Value* pair = core::truthy(assignments) ? pr::field(assignments, key) : nullptr;
            if (pair != nullptr) {
                if (!pair->is_list() || pair->size() != 2) throw core::TypeError("not a pair");
                const Value& section = pair->at(1);
                if (!section.is_null()) {
                    const Value* a = pr::field(section, "A_mm2");
                    if (a == nullptr) throw core::TypeError("no area");
                    area = pr::to_real(*a);
                }
            }
            if (area > 0.0) stress = g4(value * 1000.0 / area) + " MPa";
        } catch (const core::Error&) {
            stress = "\u2014";
        }
        const Value* member = pr::field(row, "member");
        std::string label = "M" + (member ? pr::to_text(*member) : std::string("None"));
        if (member && member->is_number()) {
            if (const auto name = member_names.find(pr::to_int(*member)); name != member_names.end()) label = name->second;
        }
        out.push_back({label, g4(std::abs(value)) + " kN", stress,
                       state, state == "Tension" ? "#eff6ff" : "#fff1f2"});
    }
    return out;
}

std::array<double, 3> response_maxima(const SummaryRecord& record) {
    return {max_abs(record.shear), max_abs(record.moment), max_abs(record.deflection)};
}

std::vector<std::string> materials_section_boxes(const Value& result) {
    struct Group {
        Value material, section;
        std::vector<std::int64_t> members;
    };
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, Group>> grouped;
    const Value assignments = pr::value(result, "member_property_assignments");
    if (!core::truthy(assignments) || !assignments.is_map()) return {};
    for (const auto& [key, pair] : assignments.as_map()) {
        std::int64_t member = 0;
        try {
            if (!pair.is_list() || pair.size() != 2) continue;
            member = pr::to_int(Value(key));
        } catch (const core::Error&) {
            continue;
        }
        const Value& material = pair.at(0);
        const Value& section = pair.at(1);
        if (material.is_null() || section.is_null()) continue;
        const std::pair<std::int64_t, std::int64_t> id{pr::to_int(pr::value(material, "id")),
                                                       pr::to_int(pr::value(section, "id"))};
        auto it = std::find_if(grouped.begin(), grouped.end(), [&](const auto& g) { return g.first == id; });
        if (it == grouped.end()) {
            grouped.push_back({id, Group{material, section, {}}});
            it = std::prev(grouped.end());
        }
        it->second.members.push_back(member);
    }
    std::vector<std::string> out;
    for (auto& [id, group] : grouped) {
        std::sort(group.members.begin(), group.members.end());
        std::string members;
        for (std::size_t k = 0; k < group.members.size(); ++k) {
            members += (k ? ", M" : "M") + std::to_string(group.members[k]);
        }
        const auto field = [](const Value& record, const char* name) {
            const Value* v = pr::field(record, name);
            if (v == nullptr) throw core::KeyError(std::string("Missing field ") + name + ".");
            return *v;
        };
        const Value iyy = pr::value(group.section, "Iyy_mm4");
        const double iyy_value = iyy.is_null() ? 0.0 : pr::to_real(iyy);
        out.push_back("Members: " + members + "\nMaterial: " + pr::to_text(field(group.material, "name")) +
                      "\nE = " + g(pr::to_real(field(group.material, "E_MPa")), 5) + " MPa\n\nSection: " +
                      pr::to_text(field(group.section, "name")) + "\n" +
                      core::text::title_case(pr::to_text(field(group.section, "type"))) + "\nA = " +
                      g(pr::to_real(field(group.section, "A_mm2")), 5) + " mm\u00b2\nIxx = " +
                      g(pr::to_real(field(group.section, "Ixx_mm4")), 5) + " mm\u2074\nIyy = " + g(iyy_value, 5) +
                      " mm\u2074");
    }
    return out;
}

// --- curves ------------------------------------------------------------------------------

void draw_fallback_curve(draw::CanvasOps& canvas, const std::vector<double>& points, double left, double right,
                         double base, const std::string& shade, const std::string& colour,
                         const std::vector<std::string>& tags) {
    std::vector<double> polygon{left, base};
    polygon.insert(polygon.end(), points.begin(), points.end());
    polygon.insert(polygon.end(), {right, base});
    draw::ItemOptions fill;
    fill.fill = shade;
    fill.outline = "";
    fill.tags = tags;
    canvas.create(draw::ItemKind::Polygon, polygon, fill);
    draw::ItemOptions line = line_item(colour, 3.0);
    line.smooth = true;
    line.splinesteps = 36;
    line.capstyle = "round";
    line.joinstyle = "round";
    line.tags = tags;
    canvas.create(draw::ItemKind::Line, points, line);
}

// --- summary response plot ------------------------------------------------------------------

void draw_summary_plot(draw::CanvasOps& canvas, const std::vector<SummaryRecord>& all, const std::string& title,
                       const std::string& field, const std::string& unit, const CurveImage& raster) {
    std::vector<const SummaryRecord*> records;
    for (const SummaryRecord& r : all) {
        if (r.x.size() > 1 && r.field(field).size() == r.x.size()) records.push_back(&r);
    }
    canvas.create(draw::ItemKind::Text, {14, 15}, text_item(title, "#0f172a", font("Segoe UI", 10, true), "w"));
    if (records.empty()) {
        canvas.create(draw::ItemKind::Text, {310, 115},
                      text_item(title + " not available from the selected analysis method.", "#64748b", std::nullopt));
        return;
    }
    double scale = 0.0;
    for (const SummaryRecord* r : records) scale = std::max(scale, max_abs(r->field(field)));
    scale = std::max(scale, 1e-12);
    constexpr double x0 = 82.0, x1 = 548.0, plot_top = 66.0, plot_bottom = 184.0;
    constexpr double mid = (plot_top + plot_bottom) / 2.0, half = 53.0;
    canvas.create(draw::ItemKind::Line, {x0, mid, x1, mid}, line_item("#64748b", 1.0));
    canvas.create(draw::ItemKind::Line, {x0, plot_top, x0, plot_bottom}, line_item("#64748b", 1.0));
    const draw::Font small = font("Times New Roman", 8);
    canvas.create(draw::ItemKind::Text, {14, plot_top}, text_item("+" + g4(scale) + " " + unit, "#475569", small, "w"));
    canvas.create(draw::ItemKind::Text, {14, mid}, text_item("0", "#475569", small, "w"));
    canvas.create(draw::ItemKind::Text, {14, plot_bottom},
                  text_item("-" + g4(scale) + " " + unit, "#475569", small, "w"));
    static const char* const palette[] = {"#2563eb", "#dc2626", "#7c3aed", "#059669", "#ea580c"};
    const char letter = field == "shear" ? 'V' : field == "moment" ? 'M' : field == "deflection" ? 'v' : 'R';
    const std::string shade = field == "shear"        ? "#dbeafe"
                              : field == "moment"     ? "#fee2e2"
                              : field == "deflection" ? "#dcfce7"
                                                      : "#e2e8f0";
    for (std::size_t index = 0; index < records.size(); ++index) {
        const SummaryRecord& r = *records[index];
        const std::vector<double>& values = r.field(field);
        const double first = r.x.front(), last = r.x.back();
        const double span = std::max(last - first, 1e-12);
        std::vector<double> points;
        for (std::size_t k = 0; k < r.x.size(); ++k) {
            points.push_back(x0 + (x1 - x0) * (r.x[k] - first) / span);
            points.push_back(mid - half * values[k] / scale);
        }
        const std::string colour = palette[index % 5];
        curve(canvas, raster, points, x0, plot_top, x1, plot_bottom, mid, shade, colour);
        std::size_t peak = 0;
        for (std::size_t k = 1; k < values.size(); ++k) {
            if (std::abs(values[k]) > std::abs(values[peak])) peak = k;
        }
        const double peak_x = r.x[peak], peak_value = values[peak];
        const double px = points[2 * peak], py = points[2 * peak + 1];
        const bool at_end = std::abs(peak_x - first) < 1e-7 || std::abs(peak_x - last) < 1e-7;
        if (!at_end) {
            draw::ItemOptions ring;
            ring.fill = "#ffffff";
            ring.outline = colour;
            ring.width = 2.0;
            canvas.create(draw::ItemKind::Oval, {px - 3, py - 3, px + 3, py + 3}, ring);
        }
        const double row = static_cast<double>(index);
        canvas.create(draw::ItemKind::Text, {x0 + 94, 38 + 17 * row},
                      text_item(r.label + ": |" + letter + "|max = " + g4(std::abs(peak_value)) + " " + unit +
                                    " at x = " + g4(peak_x) + " m",
                                colour, font("Times New Roman", 9, true), "w"));
        canvas.create(draw::ItemKind::Text, {x1 - 2, 17 + 15 * row},
                      text_item("Member " + r.label, colour, font("Segoe UI", 8, true), "e"));
        const draw::Font station = font("Times New Roman", 9);
        canvas.create(draw::ItemKind::Text, {x0, 214}, text_item("x = " + g4(first) + " m", "#475569", station, "w"));
        canvas.create(draw::ItemKind::Text, {x1, 214}, text_item("x = " + g4(last) + " m", "#475569", station, "e"));
    }
}

// --- response graph -------------------------------------------------------------------------

std::string graph_shade(const std::string& colour) {
    if (colour == "#2563eb") return "#dbeafe";
    if (colour == "#dc2626") return "#fee2e2";
    return "#dcfce7";
}

void draw_response_graph(draw::CanvasOps& canvas, int width_in, int height_in, const std::vector<double>& xs,
                         const std::vector<double>& values, const std::string& colour, const std::string& unit,
                         const std::string& unavailable, const CurveImage& raster, GraphState& state) {
    canvas.remove("all");
    const double width = std::max(1, width_in), height = std::max(1, height_in), margin = 74.0;
    const double left = margin, right = width - margin, top = 44.0, bottom = height - 42.0;
    const double base = (top + bottom) / 2.0;
    if (xs.empty() || values.empty()) {
        canvas.create(draw::ItemKind::Text, {width / 2, height / 2},
                      text_item(unavailable, "#64748b", font("Times New Roman", 11)));
        state.available = false;
        return;
    }
    const double maximum = std::max(1e-12, max_abs(values));
    const double span = std::max(1e-12, xs.back() - xs.front());
    const double scale = (bottom - top) * 0.42 / maximum;
    state = GraphState{left, right, top, bottom, base, scale, span, xs.front(), true};
    std::vector<double> points;
    for (std::size_t k = 0; k < std::min(xs.size(), values.size()); ++k) {
        points.push_back(left + (right - left) * (xs[k] - xs.front()) / span);
        points.push_back(base - scale * values[k]);
    }
    if (points.size() >= 4) curve(canvas, raster, points, left, top, right, bottom, base, graph_shade(colour), colour);
    canvas.create(draw::ItemKind::Line, {left, base, right, base}, line_item("#64748b"));
    canvas.create(draw::ItemKind::Line, {left, top, left, bottom}, line_item("#64748b"));
    const draw::Font small = font("Times New Roman", 8);
    canvas.create(draw::ItemKind::Text, {12, top}, text_item("+" + g4(maximum) + " " + unit, "#475569", small, "w"));
    canvas.create(draw::ItemKind::Text, {12, base}, text_item("0", "#475569", small, "w"));
    canvas.create(draw::ItemKind::Text, {12, bottom}, text_item("-" + g4(maximum) + " " + unit, "#475569", small, "w"));
    draw::ItemOptions dimension = line_item("#94a3b8");
    dimension.arrow = "both";
    canvas.create(draw::ItemKind::Line, {left, bottom + 13, right, bottom + 13}, dimension);
    const double y = height - 12;
    canvas.create(draw::ItemKind::Text, {left, y},
                  text_item("x = " + g4(xs.front()) + " m", "#475569", font("Times New Roman", 9), "w"));
    canvas.create(draw::ItemKind::Text, {(left + right) / 2, y},
                  text_item("L = " + g4(span) + " m", "#334155", font("Times New Roman", 9, true)));
    canvas.create(draw::ItemKind::Text, {right, y},
                  text_item("x = " + g4(xs.back()) + " m", "#475569", font("Times New Roman", 9), "e"));
}

std::string graph_symbol(const std::string& title) {
    const auto comma = title.rfind(',');
    if (comma == std::string::npos) return "response";
    std::string symbol = title.substr(comma + 1);
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!symbol.empty() && blank(symbol.back())) symbol.pop_back();
    std::size_t start = 0;
    while (start < symbol.size() && blank(symbol[start])) ++start;
    return symbol.substr(start);
}

std::optional<std::string> mark_distance(draw::CanvasOps& canvas, const GraphState& state,
                                         const std::vector<double>& xs, const std::vector<double>& values,
                                         double x_value, const std::string& tag, const std::string& symbol,
                                         const std::string& unit, const std::string& colour) {
    if (!state.available) return std::nullopt;
    const auto ordinate = older_tables::interpolate_plot_ordinate(as_values(xs), as_values(values), x_value);
    if (!ordinate) return std::nullopt;
    const double px = state.left + (state.right - state.left) * (x_value - state.x0) / state.span;
    const double py = state.base - state.scale * *ordinate;
    canvas.remove(tag);
    draw::ItemOptions vertical = line_item("#0f172a", 2.0);
    vertical.dash = {4, 3};
    vertical.tags = {tag};
    canvas.create(draw::ItemKind::Line, {px, state.top, px, state.bottom}, vertical);
    draw::ItemOptions horizontal = line_item("#0f172a", 1.0);
    horizontal.dash = {3, 3};
    horizontal.tags = {tag};
    canvas.create(draw::ItemKind::Line, {state.left, py, state.right, py}, horizontal);
    draw::ItemOptions ring;
    ring.fill = "#ffffff";
    ring.outline = colour;
    ring.width = 2.0;
    ring.tags = {tag};
    canvas.create(draw::ItemKind::Oval, {px - 4, py - 4, px + 4, py + 4}, ring);
    const std::string label = "x = " + g(x_value, 5) + " m\n" + symbol + " = " + g(*ordinate, 6) + " " + unit;
    double label_x = px + 10;
    std::string anchor = "nw";
    if (label_x + 145 > state.right) {
        label_x = px - 10;
        anchor = "ne";
    }
    double label_y = py - 12;
    if (label_y < state.top + 4) {
        label_y = py + 12;
        anchor = anchor == "nw" ? "sw" : "se";
    }
    draw::ItemOptions text = text_item(label, "#0f172a", font("Segoe UI", 9, true), anchor);
    text.justify = "left";
    text.tags = {tag};
    const long long label_id = canvas.create(draw::ItemKind::Text, {label_x, label_y}, text);
    if (const auto bounds = canvas.bbox(std::to_string(label_id))) {
        draw::ItemOptions box;
        box.fill = "#ffffff";
        box.outline = "#94a3b8";
        box.tags = {tag};
        const long long box_id = canvas.create(
            draw::ItemKind::Rectangle, {(*bounds)[0] - 4, (*bounds)[1] - 3, (*bounds)[2] + 4, (*bounds)[3] + 3}, box);
        canvas.tag_lower(std::to_string(box_id), std::to_string(label_id));
    }
    return symbol + "(" + g(x_value, 5) + " m) = " + g(*ordinate, 6) + " " + unit;
}

std::variant<double, std::string> evaluate_distance(const std::string& typed, const std::vector<double>& xs,
                                                    const NumberReader& finite_number) {
    const double first = xs.empty() ? 0.0 : xs.front(), last = xs.empty() ? 0.0 : xs.back();
    const std::string message = "Enter x from " + g4(first) + " to " + g4(last) + " m.";
    if (xs.empty()) return message;
    double x = 0.0;
    try {
        x = finite_number(typed);
    } catch (const core::Error&) {
        return message;
    }
    if (x < first || x > last) return message;
    return x;
}

std::optional<double> pointer_abscissa(const GraphState& state, double px) {
    if (!state.available || px < state.left || px > state.right) return std::nullopt;
    const double fraction = (px - state.left) / std::max(state.right - state.left, 1e-12);
    return state.x0 + fraction * state.span;
}

std::string initial_distance_text(const std::vector<double>& xs) { return xs.empty() ? "" : g4(xs.front()); }

}  // namespace post::legacy
