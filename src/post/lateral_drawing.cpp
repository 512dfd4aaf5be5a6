#include "post/lateral_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"

namespace post::lateral {

namespace pr = core::plain_record;
using core::Value;
using draw::ItemKind;
using draw::ItemOptions;

namespace {

using core::text::lower;

std::string g4(const Value& v) { return core::num::general(pr::to_real(v), 4); }

double row_number(const Value& row, const char* key) {
    const Value v = pr::value(row, key, 0.0);
    return pr::to_real(v);
}

// "<w.df" right-aligned: the number with `decimals` decimals in a field of
// `width` characters (a wider number takes the room it needs).
std::string right(double v, int width, int decimals) {
    std::string s = core::num::fixed(v, decimals);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string left20(const std::string& s) {
    std::string out = s;
    // width counts characters, not bytes
    std::size_t chars = 0;
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    if (chars < 20) out.append(20 - chars, ' ');
    return out;
}

double storey_force(const Value& row) {
    if (const Value* f = pr::field(row, "frame_force_kN")) return pr::to_real(*f);
    if (const Value* f = pr::field(row, "floor_force_kN")) return pr::to_real(*f);
    return 0.0;
}

// A given value as the report writes it: a truth value as Yes or No.
std::string given_text(const Value& value) {
    if (value.is_bool()) return value.as_bool() ? "Yes" : "No";
    return value.str();
}

// How the loads were applied, in words; the stored codes are "floor",
// "floor_forces", "columns" and "top_chord_joints", any other text is shown
// as it is.
std::string application_text(const std::string& code) {
    if (code == "floor" || code == "floor_forces") return "floor forces";
    if (code == "columns") return "column loads";
    if (code == "top_chord_joints") return "top-chord joint loads";
    return code;
}

}  // namespace

std::vector<ReportLine> report_lines(const Value& c) {
    std::vector<ReportLine> out;
    const auto body = [&](std::string t) { out.emplace_back(std::move(t), std::nullopt); };
    const auto heading = [&](std::string t) { out.emplace_back(std::move(t), "heading"); };
    const auto sub = [&](std::string t) { out.emplace_back(std::move(t), "subheading"); };
    const std::string kind = lower(pr::to_text(pr::value(c, "kind", "")));

    heading("GIVEN DATA AND 2-D ASSUMPTION");
    const Value data = pr::value(c, "data");
    if (core::truthy(data)) {
        for (const auto& [key, value] : data.as_map()) {
            if (key == "height_hn_m") continue;
            std::string caption = key;
            std::replace(caption.begin(), caption.end(), '_', ' ');
            body(core::text::title_case(caption) + " = " + given_text(value));
        }
    }
    const Value assumption = pr::value(c, "model_assumption");
    if (core::truthy(assumption)) body(pr::to_text(assumption));
    const Value* warning = pr::field(c, "warning");
    sub(warning ? pr::to_text(*warning) : "");

    const Value levels = pr::value(c, "levels", Value::List{});
    if (kind == "seismic") {
        const Value checks = pr::value(c, "checks", Value::Map{});
        const auto check = [&](const char* k) { return pr::value(checks, k, 0); };
        heading("STATIC FORCE PROCEDURE \u2014 BASE SHEAR CHECK");
        body("W = \u03a3w\u1d62 = " + g4(pr::value(c, "weight_kN", 0)) + " kN");
        body("T = Ct(hn)^\u00be = " + g4(pr::value(c, "period_s", 0)) + " s");
        body("Vbasic = Cv I W / (R T) = " + g4(check("V_basic_kN")) + " kN");
        body("Vupper = 2.5 Ca I W / R = " + g4(check("V_upper_kN")) + " kN");
        body("Vmin1 = 0.11 Ca I W = " + g4(check("V_min1_kN")) + " kN");
        if (pr::to_real(check("V_min2_kN")) != 0.0) body("Vmin2 = 0.8 Z Nv I W / R = " + g4(check("V_min2_kN")) + " kN");
        sub("DESIGN BASE SHEAR V = " + g4(pr::value(c, "base_shear_kN", 0)) + " kN  (" +
            pr::to_text(pr::value(c, "governing", "")) + ")");
        body("Top force Ft = " + g4(pr::value(c, "top_force_kN", 0)) + " kN;  applied frame base shear = " +
             g4(pr::value(c, "frame_base_shear_kN", 0)) + " kN");
        heading("FLOOR-BY-FLOOR FORCE DISTRIBUTION");
        body("Level                 h (m)       w (kN)      w\u00b7h       Fbuilding (kN)  Fframe (kN)");
        for (const Value& row : levels.as_list()) {
            body(left20(pr::to_text(pr::value(row, "name", ""))) + " " + right(row_number(row, "elevation_m"), 7, 3) +
                 " " + right(row_number(row, "weight_kN"), 11, 3) + " " + right(row_number(row, "w_h"), 10, 3) + " " +
                 right(row_number(row, "building_force_kN"), 15, 3) + " " +
                 right(row_number(row, "frame_force_kN"), 12, 3));
        }
        sub("Base overturning moment = \u03a3(Fframe h) = " + g4(pr::value(c, "overturning_kNm", 0)) + " kN\u00b7m");
    } else {
        heading("MWFRS WIND PRESSURE PROCEDURE");
        body("V = " + g4(pr::value(c, "wind_speed_mps", 0)) + " m/s");
        body("qz = 0.613 Kz Kzt Kd V\u00b2  (N/m\u00b2); values below are converted to kPa.");
        body("Level                 z (m)     Kz     qz (kPa)   pnet (kPa)  tributary h (m)  F (kN)");
        for (const Value& row : levels.as_list()) {
            body(left20(pr::to_text(pr::value(row, "name", ""))) + " " + right(row_number(row, "elevation_m"), 7, 3) +
                 " " + right(row_number(row, "kz"), 6, 3) + " " + right(row_number(row, "qz_kPa"), 11, 4) + " " +
                 right(row_number(row, "net_pressure_kPa"), 12, 4) + " " +
                 right(row_number(row, "tributary_height_m"), 17, 3) + " " +
                 right(row_number(row, "floor_force_kN"), 9, 3));
        }
        body("Both +GCpi and -GCpi were calculated; the larger absolute net pressure is used for each level.");
        sub("TOTAL 2-D WIND RESULTANT = " + g4(pr::value(c, "total_force_kN", 0)) + " kN");
        sub("Base overturning moment = \u03a3(F h) = " + g4(pr::value(c, "overturning_kNm", 0)) + " kN\u00b7m");
    }
    heading("APPLICATION AND ANALYSIS");
    body(std::string("Applied to current analysis model: ") +
         (core::truthy(pr::value(c, "applied", false)) ? "Yes" : "No"));
    body("Representation: " + application_text(pr::to_text(pr::value(c, "application", "floor forces"))) +
         "  |  Direction: " +
         pr::to_text(pr::value(c, "direction", "not applied")));
    body("The resulting load records are part of the active analysis model. Run Matrix Stiffness for frame "
         "lateral-displacement and member-force results.");
    return out;
}

FrameValues frame_values(const Value& calculation, const Value& model) {
    FrameValues f;
    f.calculation = calculation;
    f.kind = lower(pr::to_text(pr::value(calculation, "kind", "")));
    const Value levels = pr::value(calculation, "levels");
    if (core::truthy(levels)) f.rows = levels.as_list();
    const Value nodes = pr::value(model, "nodes");
    if (core::truthy(nodes)) {
        for (const auto& [key, pos] : nodes.as_map()) {
            f.nodes.push_back({pr::to_int(Value(key)), {pr::to_real(pos.at(0)), pr::to_real(pos.at(1))}});
        }
    }
    const Value members = pr::value(model, "members");
    if (core::truthy(members)) {
        for (const Value& m : members.as_list()) {
            if (!m.is_list() || m.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
            f.members.push_back({pr::to_int(m.at(0)), pr::to_int(m.at(1)), pr::to_int(m.at(2))});
        }
    }
    if (!f.rows.empty()) {
        f.maximum = storey_force(f.rows.front());
        for (const Value& row : f.rows) f.maximum = std::max(f.maximum, storey_force(row));
    }
    return f;
}

void draw_frame(draw::CanvasOps& canvas, const FrameValues& v) {
    canvas.remove("all");
    const auto size = canvas.size();
    const double width = std::max(260.0, static_cast<double>(size[0]));
    const double height = std::max(220.0, static_cast<double>(size[1]));
    const auto text = [&](double x, double y, const std::string& t, const std::string& fill,
                          std::optional<draw::Font> font = std::nullopt, std::optional<std::string> anchor = std::nullopt) {
        draw::create_text(canvas, x, y, t, fill, std::move(font), std::move(anchor));
    };
    if (v.nodes.empty() || v.members.empty()) {
        // Centred on the canvas as laid out and wrapped to it, so a narrow
        // pane shows the whole sentence.
        const double shown = size[0] > 1 ? static_cast<double>(size[0]) : width;
        ItemOptions o = draw::text_item("Draw a frame to show lateral-load application.", "#64748b");
        o.text_width = std::max(120.0, shown - 24.0);
        o.justify = "center";
        canvas.create(ItemKind::Text, {shown / 2.0, height / 2.0}, o);
        return;
    }
    double min_x = v.nodes[0].second.first, max_x = min_x, min_y = v.nodes[0].second.second, max_y = min_y;
    for (const auto& [id, p] : v.nodes) {
        min_x = std::min(min_x, p.first);
        max_x = std::max(max_x, p.first);
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
    }
    const double span_x = std::max(max_x - min_x, 1.0), span_y = std::max(max_y - min_y, 1.0);
    const double scale = std::min((width - 2 * 56.0) / span_x, (height - 2 * 36.0) / span_y);
    const auto find = [&](std::int64_t id) -> const std::pair<double, double>* {
        for (const auto& [n, p] : v.nodes) {
            if (n == id) return &p;
        }
        return nullptr;
    };
    const auto point = [&](std::int64_t id) {
        const auto* p = find(id);
        if (!p) throw core::KeyError(std::to_string(id));
        return std::pair<double, double>{56.0 + (p->first - min_x) * scale, height - 36.0 - (p->second - min_y) * scale};
    };
    for (const auto& m : v.members) {
        if (!find(m[1]) || !find(m[2])) continue;
        const auto [x0, y0] = point(m[1]);
        const auto [x1, y1] = point(m[2]);
        ItemOptions o;
        o.fill = "#475569";
        o.width = 4.0;
        o.capstyle = "round";
        canvas.create(ItemKind::Line, {x0, y0, x1, y1}, o);
    }
    for (const auto& [id, p] : v.nodes) {
        const auto [x, y] = point(id);
        ItemOptions o;
        o.fill = "#ffffff";
        o.outline = "#1e3a5f";
        o.width = 1.0;
        canvas.create(ItemKind::Oval, {x - 3, y - 3, x + 3, y + 3}, o);
    }
    const double sign = pr::to_text(pr::value(v.calculation, "direction", "right")) == "right" ? 1.0 : -1.0;
    const bool seismic = v.kind == "seismic";
    const std::string colour = seismic ? "#f59e0b" : "#0284c7";
    const std::string short_name = seismic ? "EQ" : "W";
    const std::string application = lower(pr::to_text(pr::value(v.calculation, "application", "floor")));
    const draw::Font label_font{"Segoe UI", 8, true};
    const auto arrow = [&](double x, double y, double length) {
        ItemOptions o;
        o.fill = colour;
        o.width = 2.0;
        o.arrow = "last";
        canvas.create(ItemKind::Line, {x - sign * length, y, x, y}, o);
    };
    const auto label = [&](double x, double y, double value) {
        text(x, y, short_name + " = " + core::num::general(value, 3) + " kN", colour, label_font, sign > 0 ? "e" : "w");
    };
    for (const Value& row : v.rows) {
        const double force = storey_force(row);
        std::vector<std::int64_t> ids;
        for (const Value& n : pr::list_or_empty(row, "node_ids")) {
            const std::int64_t id = pr::to_int(n);
            if (find(id)) ids.push_back(id);
        }
        if (ids.empty() || force <= 0.0) continue;
        const double length = 24.0 + 52.0 * force / v.maximum;
        if (application == "columns") {
            double level_y = find(ids[0])->second;
            for (auto id : ids) level_y = std::max(level_y, find(id)->second);
            std::vector<std::array<std::int64_t, 3>> columns;
            for (const auto& m : v.members) {
                const auto* a = find(m[1]);
                const auto* b = find(m[2]);
                if (!a || !b) continue;
                const bool touches = std::find(ids.begin(), ids.end(), m[1]) != ids.end() ||
                                     std::find(ids.begin(), ids.end(), m[2]) != ids.end();
                if (!touches || std::abs(a->first - b->first) >= 1e-08) continue;
                if (std::abs(std::max(a->second, b->second) - level_y) >= 1e-08) continue;
                columns.push_back(m);
            }
            for (const auto& m : columns) {
                const auto [x0, y0] = point(m[1]);
                const auto [x1, y1] = point(m[2]);
                for (double f : {0.25, 0.5, 0.75}) arrow(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, length);
                label(x0 - sign * (length + 10), (y0 + y1) / 2.0, force / static_cast<double>(columns.size()));
            }
        } else {
            const double share = force / static_cast<double>(ids.size());
            for (auto id : ids) {
                const auto [x, y] = point(id);
                arrow(x, y, length);
                label(x - sign * (length + 8), y - 12, share);
            }
        }
        text(12.0, point(ids[0]).second, pr::to_text(pr::value(row, "name", "")), "#1e3a5f", label_font, "w");
    }
    double base = 0.0;
    if (const Value* b = pr::field(v.calculation, "frame_base_shear_kN")) {
        base = pr::to_real(*b);
    } else if (const Value* t = pr::field(v.calculation, "total_force_kN")) {
        base = pr::to_real(*t);
    }
    text(width / 2.0, height - 13.0, short_name + " base resultant = " + core::num::general(base, 3) + " kN", "#0f172a",
         draw::Font{"Segoe UI", 9, true});
}

}  // namespace post::lateral
