#include "post/legacy_member_plot.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "post/legacy_labels.hpp"
#include "post/legacy_summary.hpp"
#include "post/member_diagrams.hpp"
#include "post/scene_renderer.hpp"

namespace post::legacy {

namespace pr = core::plain_record;
using core::Value;

namespace {

using core::text::lower;

std::vector<double> reals_of(const Value& record, const char* key) {
    std::vector<double> out;
    const Value* v = pr::field(record, key);
    if (v == nullptr || v->is_null()) return out;
    if (!v->is_list()) {
        if (!pr::to_bool(*v)) return out;
        throw core::TypeError(std::string("expected list, got ") + v->type_name());
    }
    for (const Value& item : v->as_list()) out.push_back(pr::to_real(item));
    return out;
}

draw::Font tnr(int size, bool bold = false, bool italic = false) { return draw::Font{"Times New Roman", size, bold, italic}; }

using draw::create_text;

// A load attribute: absent → fallback; null → null_value.
Value attr(const Value& load, const char* key, const Value& fallback) { return pr::value(load, key, fallback); }

std::optional<double> optional_real(const Value& load, const char* key) {
    const Value v = attr(load, key, Value());
    if (v.is_null()) return std::nullopt;
    return pr::to_real(v);
}

int load_priority(const std::string& kind) {
    if (kind == "udl") return 0;
    if (kind == "trapezoid") return 1;
    if (kind == "parabola") return 2;
    if (kind == "triangle") return 3;
    if (kind == "point") return 5;
    return 4;
}

namespace lb = post::scene::labels;
using lb::pl::Pt;

struct Plot {
    draw::CanvasOps& drawing;
    const MemberPlotPlan& plan;
    // Every line, glyph and curve is a mark; the values and names wait
    // until all marks are down, then each takes the first free of its
    // places (its usual place first).
    lb::Placer& place;
    double beam_left = 82.0, beam_right = 590.0, beam_y = 70.0;
    double span = 1e-12;
    std::string start_support_label = "A";

    void line(const std::vector<double>& c, const std::string& fill, std::optional<double> width = std::nullopt,
              std::optional<std::string> arrow = std::nullopt, std::vector<int> dash = {}) {
        place.line(c, draw::line_item(fill, width, std::move(arrow), std::move(dash)));
    }
    // A title or axis note: where it always stands; no label covers it.
    void fixed(double x, double y, const std::string& text, const std::string& fill, const draw::Font& font,
               std::optional<std::string> anchor = std::nullopt) {
        place.reserve(create_text(drawing, x, y, text, fill, font, std::move(anchor)));
    }
    // A value or name of the mark from `a` to `b`: at `first`, else at its
    // `extra` places, else in three rings of 10 px steps about `first`;
    // down to 6 points where none is free.
    void label(const std::string& text, const std::string& fill, const draw::Font& font,
               std::optional<std::string> anchor, Pt first, Pt a, Pt b, std::vector<Pt> extra = {}) {
        place.later({"plot label", 0, text, fill, font, std::move(anchor), a, b,
                     [first, extra](double, double) { return lb::ring_about(first, 10.0, 3, extra); }, 6});
    }

    // The width a text takes on the canvas (measured by drawing it once).
    double place_width(const std::string& text, const draw::Font& font) {
        const long long id = create_text(drawing, 0, 0, text, "#000000", font);
        const auto b = drawing.bbox(std::to_string(id));
        drawing.remove(std::to_string(id));
        return b ? (*b)[2] - (*b)[0] : 0.0;
    }

    double map_x(double distance) const { return beam_left + (beam_right - beam_left) * (distance - plan.xs.front()) / span; }

    void draw_support(double x, std::optional<std::int64_t> node, const std::map<std::int64_t, std::string>& support_by_node,
                      const NodeLabels& point_names) {
        std::string kind;
        if (node) {
            const auto it = support_by_node.find(*node);
            if (it != support_by_node.end()) kind = it->second;
        }
        const double y = beam_y;
        draw::ItemOptions outline;
        outline.outline = "#334155";
        if (kind.find("fixed") != std::string::npos) {
            line({x, y - 25, x, y + 27}, "#334155", 5.0);
            for (int offset = -20; offset < 25; offset += 8) line({x, y + offset, x - 10, y + offset + 6}, "#64748b");
        } else if (kind.find("roller") != std::string::npos) {
            draw::ItemOptions tri = outline;
            tri.fill = "";
            place.polygon({x, y, x - 14, y + 18, x + 14, y + 18}, tri);
            place.oval({x - 12, y + 19, x - 4, y + 27}, outline);
            place.oval({x + 4, y + 19, x + 12, y + 27}, outline);
            line({x - 22, y + 30, x + 22, y + 30}, "#94a3b8");
        } else {
            draw::ItemOptions tri = outline;
            tri.fill = "";
            place.polygon({x, y, x - 15, y + 20, x + 15, y + 20}, tri);
            line({x - 23, y + 25, x + 23, y + 25}, "#94a3b8");
        }
        if (node) {
            const auto it = point_names.find(*node);
            label(it != point_names.end() ? it->second : "N" + core::num::integer(*node), "#0f172a", tnr(9, true),
                  std::nullopt, {x, y + 43}, {x, y}, {x, y});
        }
    }

    void draw_loads(const Value& scene, std::optional<std::int64_t> member_id, const std::optional<Value>& member_row,
                    const NodeLabels& point_names) {
        const double left = beam_left, right = beam_right;
        line({left, beam_y + 58, right, beam_y + 58}, "#94a3b8", std::nullopt, "both");
        line({left, beam_y + 48, left, beam_y + 64}, "#94a3b8");
        line({right, beam_y + 48, right, beam_y + 64}, "#94a3b8");
        label("L = " + core::num::general(span, 3) + " m", "#334155", tnr(9, true), std::nullopt,
              {(left + right) / 2, beam_y + 72}, {left, beam_y + 58}, {right, beam_y + 58},
              {{(3 * left + right) / 4, beam_y + 72}, {(left + 3 * right) / 4, beam_y + 72}});

        const auto order = member_plot_loads(scene, member_id);
        if (member_row) {
            const auto it = point_names.find(pr::to_int(member_row->at(1)));
            if (it != point_names.end()) start_support_label = it->second;
        }
        const Value loads_value = pr::value(scene, "loads", Value::List{});
        const auto& loads = loads_value.is_list() ? loads_value.as_list() : Value::List{};
        for (std::size_t position = 0; position < order.size(); ++position) {
            const Value& load = loads[order[position]];
            const std::string kind = lower(pr::to_text(attr(load, "type", "")));
            std::string direction = attr(load, "axis_dir", "down").is_null() ? "down" : lower(pr::to_text(attr(load, "axis_dir", "down")));
            const bool upward = direction == "up";
            const double lane = PLOT_LANE_STEP * static_cast<double>(position);
            // Later lanes stop where their label would leave the band: 8 px
            // inside the canvas top above the member, above the first panel
            // (y 182) below it.
            const auto clamp_lane = [&](double label_offset) {
                return upward ? std::min(lane, 182.0 - (beam_y + label_offset)) : std::min(lane, beam_y - label_offset - 8.0);
            };
            const auto at = [&](const char* key) {
                const auto x = optional_real(load, key);
                return map_x(x ? *x : span / 2.0);
            };
            if (kind == "point") {
                const double l = clamp_lane(52.0);
                const double x = at("x");
                const double start_y = upward ? beam_y + 42 + l : beam_y - 42 - l;
                const double end_y = upward ? beam_y + 5 : beam_y - 5;
                line({x, start_y, x, end_y}, "#dc2626", 2.0, "last");
                const auto p = optional_real(load, "P_kN");
                label(core::num::general(std::abs(p.value_or(0.0)), 3) + " kN", "#991b1b", tnr(8, true), std::nullopt,
                      {x, upward ? start_y + 10 : start_y - 10}, {x, start_y}, {x, start_y});
            } else if (kind == "udl" || kind == "trapezoid" || kind == "parabola" || kind == "triangle") {
                const double l = clamp_lane(53.0);
                const double start = optional_real(load, "start").value_or(0.0);
                const auto end_value = optional_real(load, "end");
                const double end = end_value ? *end_value : span;
                const double lx = map_x(start), rx = map_x(end);
                const double load_y = upward ? beam_y + 40 + l : beam_y - 40 - l;
                line({lx, load_y, rx, load_y}, "#dc2626", 2.0);
                for (int index = 0; index <= 6; ++index) {
                    const double x = lx + (rx - lx) * index / 6.0;
                    line({x, load_y, x, upward ? beam_y + 5 : beam_y - 5}, "#dc2626", 2.0, "last");
                }
                double magnitude = 0.0;
                for (const char* key : {"w_kNpm", "wmax_kNpm", "w1_kNpm"}) {
                    const auto w = optional_real(load, key);
                    if (w && *w != 0.0) {
                        magnitude = *w;
                        break;
                    }
                }
                const double text_y = upward ? load_y + 13 : load_y - 13;
                label("w = " + core::num::general(std::abs(magnitude), 3) + " kN/m", "#991b1b", tnr(8, true), std::nullopt,
                      {(lx + rx) / 2, text_y}, {lx, load_y}, {rx, load_y},
                      {{lx + 0.3 * (rx - lx), text_y}, {lx + 0.7 * (rx - lx), text_y}, {lx + 0.15 * (rx - lx), text_y},
                       {lx + 0.85 * (rx - lx), text_y}});
            } else if (kind == "moment") {
                const double l = std::min(lane, beam_y - 32.0 - 8.0);
                const double x = at("x");
                const double m = optional_real(load, "M_kNm").value_or(0.0);
                const bool clockwise = m >= 0.0;
                const double moment_y = beam_y - l;
                draw::ItemOptions arc;
                arc.style = "arc";
                arc.start = 35.0;
                arc.extent = clockwise ? -285.0 : 285.0;
                arc.outline = "#dc2626";
                arc.width = 2.0;
                place.arc({x - 18, moment_y - 39, x + 18, moment_y - 3}, arc);
                label(core::num::general(std::abs(m), 3) + " kN*m", "#991b1b", tnr(8, true), std::nullopt,
                      {x + 25, moment_y - 32}, {x + 18, moment_y - 21}, {x + 18, moment_y - 21});
            }
        }
    }

    void endpoint_label(double top, double base, double maximum, const std::string& colour, double x_value,
                        double ordinate, bool left_side) {
        const double px = map_x(x_value), py = base - 34.0 * ordinate / maximum;
        const bool negative = ordinate < -1e-10;
        const double label_y = std::min(std::max(negative ? py + 9 : py - 9, top + 24), top + 111);
        const char* anchor = left_side ? (negative ? "nw" : "sw") : (negative ? "ne" : "se");
        label(ordinate_text(ordinate), colour, tnr(9, true), anchor, {left_side ? px + 4 : px - 4, label_y}, {px, py},
              {px, py});
    }

    void draw_curve(double top, const std::string& title, std::vector<double> values, const std::string& colour,
                    const std::string& unit, const std::vector<std::pair<std::string, Value>>& callouts,
                    const CurveRaster& raster) {
        const double left = beam_left, right = beam_right, base = top + 59;
        const auto& xs = plan.xs;
        if (values.size() != xs.size()) values.assign(xs.size(), 0.0);
        double maximum = 0.0;
        for (double v : values) maximum = std::max(maximum, std::abs(v));
        maximum = std::max(maximum, 1e-12);
        fixed(right, top + 16, title, "#0f172a", tnr(10, true), "e");
        fixed(16, top + 35, unit, "#475569", tnr(9), "w");
        const auto axes = [&] {
            line({left, base, right, base}, "#94a3b8");
            line({left, top + 22, left, top + 110}, "#cbd5e1");
        };
        axes();
        std::vector<double> points;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            points.push_back(map_x(xs[i]));
            points.push_back(base - 34.0 * values[i] / maximum);
        }
        if (points.size() >= 4) {
            const std::string shade = title.find("Shear") != std::string::npos     ? "#dbeafe"
                                      : title.find("Bending") != std::string::npos ? "#fee2e2"
                                                                                   : "#ede9fe";
            bool drawn = false;
            if (raster) {
                try {
                    drawn = raster(points, shade, colour, left, top, right, base);
                } catch (const std::exception&) {
                    drawn = false;
                }
            }
            if (!drawn) draw_fallback_curve(drawing, points, left, right, base, shade, colour);
            for (std::size_t k = 0; k + 3 < points.size(); k += 2)
                place.st.marks.push_back({{points[k], points[k + 1]}, {points[k + 2], points[k + 3]}});
            axes();
        }
        if (!xs.empty()) {
            endpoint_label(top, base, maximum, colour, xs.front(), values.front(), true);
            endpoint_label(top, base, maximum, colour, xs.back(), values.back(), false);
        }
        for (const auto& [callout_title, item] : callouts) {
            const double x_value = pr::to_real(item.get("x_m"));
            const double ordinate = pr::to_real(item.get("value"));
            const double px = map_x(x_value), py = base - 34.0 * ordinate / maximum;
            if (std::abs(x_value - xs.front()) < 1e-7 || std::abs(x_value - xs.back()) < 1e-7) continue;
            const double label_y = std::min(std::max(py - 14, top + 24), top + 101);
            draw::ItemOptions marker;
            marker.fill = "#ffffff";
            marker.outline = colour;
            marker.width = 2.0;
            place.oval({px - 3, py - 3, px + 3, py + 3}, marker);
            line({px, py, px, label_y + 3}, colour, 1.0);
            // Above its marker, else beside its leader line and the guide
            // through it, on either side.
            const std::string text = callout_title + " = " + ordinate_text(ordinate) + " " + unit;
            const double half = 0.5 * place_width(text, tnr(9, true)) + 6.0;
            label(text, colour, tnr(9, true), "s", {px, label_y}, {px, py}, {px, label_y + 3},
                  {{px + half, label_y}, {px - half, label_y}, {px + half, label_y + 12}, {px - half, label_y + 12},
                   {px + half, label_y - 12}, {px - half, label_y - 12}});
            const double dimension_y = top + 119;
            line({left, dimension_y - 7, left, dimension_y + 7}, "#475569", 1.0);
            line({px, dimension_y - 7, px, dimension_y + 7}, "#475569", 1.0);
            if (std::abs(px - left) > 2.0) {
                line({left, dimension_y, px, dimension_y}, "#475569", 1.0, "both");
                label(core::num::general(x_value, 3) + " m from " + start_support_label, "#334155", tnr(8, true), "n",
                      {(left + px) / 2, dimension_y + 10}, {left, dimension_y}, {px, dimension_y});
            } else {
                label("0 m at " + start_support_label, "#334155", tnr(8, true), "nw", {left + 5, dimension_y + 9},
                      {left, dimension_y}, {left, dimension_y});
            }
        }
        fixed(left, top + 153, "x = 0", "#475569", tnr(9), "w");
        fixed(right, top + 153, "x = " + core::num::general(xs.empty() ? 0.0 : xs.back(), 3) + " m", "#475569", tnr(9), "e");
    }
};

}  // namespace

std::string ordinate_text(double value) {
    if (!(std::abs(value) >= 1e-10)) return std::isnan(value) ? "nan" : "0";
    return core::num::general(value, 3);
}

std::optional<MemberPlotPlan> member_plot_plan(const Value& record, const std::vector<std::string>& responses) {
    MemberPlotPlan plan;
    plan.label = pr::to_text(pr::value(record, "label", pr::value(record, "member", "Member")));
    plan.xs = reals_of(record, "x_m");
    if (plan.xs.size() < 2) return std::nullopt;
    std::set<std::string> requested(responses.begin(), responses.end());
    if (requested.empty()) requested = {"axial", "shear", "moment", "deflection"};
    if (requested.count("axial")) {
        const Value* axial = pr::field(record, "axial");
        if (axial != nullptr && axial->is_list()) {
            for (const Value& v : axial->as_list()) {
                if (std::abs(pr::to_real(v)) > 1e-10) {
                    plan.has_axial = true;
                    break;
                }
            }
        }
    }
    plan.show_shear = requested.count("shear") != 0;
    plan.show_moment = requested.count("moment") != 0;
    if (requested.count("deflection")) {
        const Value* d = pr::field(record, "deflection");
        plan.has_deflection = d != nullptr && pr::to_bool(*d);
    }
    plan.diagram_count = int(plan.has_axial) + int(plan.show_shear) + int(plan.show_moment) + int(plan.has_deflection);
    if (plan.diagram_count == 0) return std::nullopt;
    plan.height = PLOT_REFERENCE_HEIGHT + 33 + PLOT_PANEL_HEIGHT * plan.diagram_count;
    return plan;
}

std::vector<std::size_t> member_plot_loads(const Value& scene, std::optional<std::int64_t> member_id) {
    std::vector<std::size_t> out;
    if (!member_id) return out;
    const Value loads_value = pr::value(scene, "loads", Value::List{});
    if (!loads_value.is_list()) return out;
    const auto& loads = loads_value.as_list();
    struct Key {
        int priority;
        std::int64_t id;
    };
    std::vector<Key> keys(loads.size());
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const Value& load = loads[i];
        if (lower(pr::to_text(attr(load, "scope", ""))) != "member") continue;
        const Value mid = attr(load, "member_id", Value(-1));
        std::int64_t id = mid.is_null() ? -1 : pr::to_int(mid);
        if (id == 0) id = -1;
        if (id != *member_id) continue;
        const Value load_id = attr(load, "id", Value(0));
        keys[i] = {load_priority(lower(pr::to_text(attr(load, "type", "")))), load_id.is_null() ? 0 : pr::to_int(load_id)};
        out.push_back(i);
    }
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(keys[a].priority, keys[a].id) < std::pair(keys[b].priority, keys[b].id);
    });
    return out;
}

void draw_member_plot(draw::CanvasOps& canvas, const Value& record, const MemberPlotPlan& plan, const Value& scene_model,
                      const CurveRaster& raster) {
    lb::Placer place(canvas, 620.0, static_cast<double>(plan.height));
    Plot p{canvas, plan, place};
    p.fixed(16, 17, "Member " + plan.label + " diagrams", "#0f172a", tnr(12, true), "w");
    p.span = std::max(plan.xs.back() - plan.xs.front(), 1e-12);
    std::optional<std::int64_t> member_id;
    const Value id_value = pr::value(record, "member_id", pr::value(record, "member", Value()));
    if (!id_value.is_null()) member_id = pr::to_int(id_value);
    const Value scene = scene_model.is_map() && pr::to_bool(scene_model) ? scene_model : Value(Value::Map{});
    std::optional<Value> member_row;
    if (member_id) {
        const Value members = pr::value(scene, "members", Value::List{});
        if (members.is_list()) {
            for (const Value& row : members.as_list()) {
                if (pr::to_int(row.at(0)) == *member_id) {
                    member_row = row;
                    break;
                }
            }
        }
    }
    std::map<std::int64_t, std::string> support_by_node;
    const Value supports = pr::value(scene, "supports", Value::List{});
    if (supports.is_list()) {
        for (const Value& row : supports.as_list()) {
            if (!row.is_list() || row.size() != 3) throw core::ValueError("a support row holds node, kind and angle");
            support_by_node[pr::to_int(row.at(0))] = lower(pr::to_text(row.at(1)));
        }
    }
    NodeLabels point_names;
    try {
        point_names = post::scene::point_labels(scene);
    } catch (const std::exception&) {
        point_names.clear();
    }
    p.fixed(p.beam_right, 18, "Beam and applied loading", "#475569", tnr(9, false, true), "e");
    place.line({p.beam_left, p.beam_y, p.beam_right, p.beam_y}, draw::line_item("#1e293b", 8.0), true);
    const auto end_node = [&](std::size_t k) -> std::optional<std::int64_t> {
        if (!member_row) return std::nullopt;
        return pr::to_int(member_row->at(k));
    };
    p.draw_support(p.beam_left, end_node(1), support_by_node, point_names);
    p.draw_support(p.beam_right, end_node(2), support_by_node, point_names);
    p.draw_loads(scene, member_id, member_row, point_names);

    const auto axial = reals_of(record, "axial");
    const auto shear = reals_of(record, "shear");
    const auto moment = reals_of(record, "moment");
    const auto deflection = reals_of(record, "deflection");
    Value critical;
    if (const Value* given = pr::field(record, "critical_points"); given != nullptr && pr::to_bool(*given)) {
        critical = *given;
    } else {
        critical = post::member_diagrams::diagram_critical_points(plan.xs, shear, moment, deflection);
    }
    const auto category = [&](const char* key) {
        const Value v = pr::value(critical, key, Value::List{});
        return v.is_list() ? v.as_list() : Value::List{};
    };
    Value::List max_positive = category("max_positive_moment");
    if (max_positive.empty() && !moment.empty()) {
        // Searched over the stations only: a longer moment list has no place
        // for its extra entries.
        const std::size_t count = std::min(moment.size(), plan.xs.size());
        std::size_t peak = 0;
        for (std::size_t i = 1; i < count; ++i) {
            if (moment[i] > moment[peak]) peak = i;
        }
        if (count > 0 && moment[peak] > 1e-10) max_positive = {Value::Map{{"x_m", plan.xs[peak]}, {"value", moment[peak]}}};
    }
    const Value::List max_shear = category("max_shear"), max_deflection = category("max_deflection");
    std::vector<double> guide_xs;
    const auto add_guide = [&](double x) {
        for (double g : guide_xs) {
            if (std::abs(x - g) < 1e-06) return;
        }
        guide_xs.push_back(x);
    };
    for (const char* key : {"zero_shear", "zero_moment"}) {
        for (const Value& item : category(key)) add_guide(pr::to_real(item.get("x_m")));
    }
    for (const Value::List* list : std::initializer_list<const Value::List*>{&max_shear, &max_positive, &max_deflection}) {
        for (const Value& item : *list) {
            const double x = pr::to_real(item.get("x_m"));
            if (std::abs(x - plan.xs.front()) < 1e-07 || std::abs(x - plan.xs.back()) < 1e-07) continue;
            add_guide(x);
        }
    }
    const auto pairs = [](const char* title, const Value::List& list) {
        std::vector<std::pair<std::string, Value>> out;
        for (const Value& item : list) out.emplace_back(title, item);
        return out;
    };
    double top = PLOT_REFERENCE_HEIGHT + 32;
    if (plan.has_axial) {
        p.draw_curve(top, "Axial Force Diagram, N(x)", axial, "#7c3aed", "kN", {}, raster);
        top += PLOT_PANEL_HEIGHT;
    }
    if (plan.show_shear) {
        p.draw_curve(top, "Shear Force Diagram, V(x)", shear, "#2563eb", "kN", pairs("Vmax", max_shear), raster);
        top += PLOT_PANEL_HEIGHT;
    }
    if (plan.show_moment) {
        p.draw_curve(top, "Bending Moment Diagram, M(x)", moment, "#dc2626", "kN*m", pairs("Mmax", max_positive), raster);
        top += PLOT_PANEL_HEIGHT;
    }
    if (plan.has_deflection) {
        p.draw_curve(top, pr::to_text(pr::value(record, "deflection_title", "Deflected Shape, v(x)")), deflection, "#059669",
                     pr::to_text(pr::value(record, "deflection_unit", "m")), pairs("vmax", max_deflection), raster);
    }
    const double guide_end = PLOT_REFERENCE_HEIGHT + PLOT_PANEL_HEIGHT * plan.diagram_count + 8;
    for (double x : guide_xs) {
        const double px = p.map_x(x);
        p.line({px, p.beam_y + 5, px, guide_end}, "#94a3b8", 1.0, std::nullopt, {3, 4});
    }
    place.place_all();
}

}  // namespace post::legacy
