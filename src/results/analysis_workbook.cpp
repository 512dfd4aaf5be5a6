// The analysis workbook: values and labels, the Data sheet and its second
// pass, the model sketch, the response sheets and the table sheet styling.
#include "results/analysis_workbook.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "platform/os/os.hpp"
#include "results/raster_sketch.hpp"

namespace results::analysis_workbook {

using core::Value;
namespace pr = core::plain_record;
using sheet::CellStyle;
using sheet::Worksheet;

namespace {

const std::string DASH = sheet::PLACEHOLDER;

using core::text::lower;

// A field that the record has and that is not null.
bool holds(const Value& item, const std::string& name) {
    const Value* f = pr::field(item, name);
    return f && !f->is_null();
}

// The list under `name`: none when missing, null or empty.
const Value::List& list_of(const Value& record, const std::string& name) {
    static const Value::List none;
    const Value* f = pr::field(record, name);
    if (!f || !core::truthy(*f)) return none;
    return f->as_list();
}

bool is_double(const CellValue& v) { return std::holds_alternative<double>(v); }

// An integer key of a record: integers, whole reals and texts of integers
// do not all exist in this record form; lookups use the decimal text.
const Value* by_id(const Value& map, std::int64_t id) {
    return map.is_map() ? map.find(pr::id_key(id)) : nullptr;
}

// The integer a lookup value stands for, as a dynamic-language mapping
// would match it: integers and whole reals; a text never matches.
std::optional<std::int64_t> lookup_id(const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    if (v.is_real() && std::isfinite(v.as_real()) && std::floor(v.as_real()) == v.as_real() &&
        std::abs(v.as_real()) < 9e18)
        return static_cast<std::int64_t>(v.as_real());
    return std::nullopt;
}

std::string now_text() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

CellStyle bold_white() {
    CellStyle s;
    s.bold = true;
    s.font_color = "FFFFFF";
    return s;
}

void centre(CellStyle& s) {
    s.h_align = "center";
    s.v_align = "center";
    s.wrap = true;
}

}  // namespace

// --- values and labels ------------------------------------------------------

Value field(const Value& item, const std::string& name, const Value& fallback) {
    return pr::value(item, name, fallback);
}

CellValue cell_number(const Value& value) {
    double d = 0.0;
    switch (value.kind()) {
        case Value::Kind::Bool: d = value.as_bool() ? 1.0 : 0.0; break;
        case Value::Kind::Int: d = static_cast<double>(value.as_int()); break;
        case Value::Kind::Real: d = value.as_real(); break;
        case Value::Kind::Text: {
            const auto parsed = core::num::parse_real(value.as_text());
            if (!parsed) return DASH;
            d = *parsed;
            break;
        }
        default: return DASH;
    }
    // A cell cannot hold an infinity or a not-a-number.
    if (!std::isfinite(d)) return DASH;
    return d;
}

std::string member_name(const Value& member_id) {
    try {
        return "M" + core::num::integer(pr::to_int(member_id));
    } catch (const core::Error&) {
        return core::truthy(member_id) ? member_id.str() : DASH;
    }
}

std::string node_label(std::int64_t index) {
    if (index >= 0 && index < 26) return std::string(1, static_cast<char>('A' + index));
    return "N" + core::num::integer(index + 1);
}

std::string structure_type(const Value& result) {
    Value raw("");
    if (const Value* st = pr::field(result, "structure_type")) raw = *st;
    else if (const Value* s = pr::field(result, "structure")) raw = *s;
    const std::string kind = lower(raw.str());
    if (kind == "beam" || kind == "frame" || kind == "truss") return kind;
    // The stiffness solvers write no structure; their truss record says so
    // by its method.
    if (const Value* m = pr::field(result, "analysis_method"); m && m->is_text() && m->as_text() == "direct_stiffness_truss")
        return "truss";
    if (const Value* f = pr::field(result, "member_forces"); f && core::truthy(*f)) return "truss";
    if (const Value* d = pr::field(result, "member_diagrams"); d && core::truthy(*d)) return "frame";
    return "beam";
}

std::string method_name(const Value& value) {
    const bool present = core::truthy(value);
    const std::string code = lower(present ? value.str() : "");
    if (code == "moment_area") return "Moment Area Method";
    if (code == "direct_integration") return "Double Integration Method";
    if (code == "unit_load") return "Unit-Load / Virtual-Work Method";
    if (code == "direct_stiffness") return "Matrix Stiffness Deflection Method";
    std::string text = present ? value.str() : "Not specified";
    std::replace(text.begin(), text.end(), '_', ' ');
    return core::text::title_case(text);
}

CellValue to_cell(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return std::monostate{};
        case Value::Kind::Int: return v.as_int();
        case Value::Kind::Real: return sheet::safe(v.as_real());
        case Value::Kind::Text: return v.as_text();
        default: return v.str();
    }
}

// --- Data sheet rows ----------------------------------------------------------

std::vector<Row> structure_rows(const Value& scene) {
    std::vector<Row> rows;
    const Value nodes = core::truthy(field(scene, "nodes")) ? field(scene, "nodes") : Value(Value::Map{});
    for (const Value& entry : list_of(scene, "members")) {
        try {
            if (!entry.is_list() || entry.size() < 3) continue;
            const std::int64_t id = pr::to_int(entry.at(0));
            const std::int64_t a = pr::to_int(entry.at(1));
            const std::int64_t b = pr::to_int(entry.at(2));
            const Value* na = by_id(nodes, a);
            const Value* nb = by_id(nodes, b);
            if (!na || !nb || !na->is_list() || !nb->is_list() || na->size() != 2 || nb->size() != 2) continue;
            const double x0 = pr::to_real(na->at(0)), y0 = pr::to_real(na->at(1));
            const double x1 = pr::to_real(nb->at(0)), y1 = pr::to_real(nb->at(1));
            rows.push_back({member_name(Value(id)), "N" + core::num::integer(a), "N" + core::num::integer(b),
                            sheet::safe(std::hypot(x1 - x0, y1 - y0))});
        } catch (const core::Error&) {
        }
    }
    return rows;
}

std::vector<std::pair<std::int64_t, std::string>> support_rows(const Value& scene) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const Value& entry : list_of(scene, "supports")) {
        Value node, kind;
        if (entry.is_map()) {
            node = field(entry, "node");
            kind = field(entry, "type");
        } else if (entry.is_list() && entry.size() >= 2) {
            node = entry.at(0);
            kind = entry.at(1);
        } else {
            continue;
        }
        try {
            out.emplace_back(pr::to_int(node), core::truthy(kind) ? lower(kind.str()) : std::string());
        } catch (const core::Error&) {
        }
    }
    return out;
}

std::vector<Row> load_rows(const Value& scene) {
    std::vector<Row> rows;
    for (const Value& load : list_of(scene, "loads")) {
        const std::string kind = holds(load, "type") ? core::text::title_case(field(load, "type").str()) : "";
        const std::string scope = holds(load, "scope") ? lower(field(load, "scope").str()) : "";
        std::string applied;
        if (scope == "member") applied = member_name(holds(load, "member_id") ? field(load, "member_id") : Value());
        else applied = "N" + (holds(load, "node_id") ? field(load, "node_id").str() : DASH);
        const std::string k = lower(kind);
        const bool distributed = k == "udl" || k == "trapezoid" || k == "triangle" || k == "parabola";
        Value intensity(DASH);
        for (const char* name : distributed ? std::vector<const char*>{"w_kNpm", "wmax_kNpm", "w1_kNpm"}
                                            : std::vector<const char*>{"P_kN", "M_kNm"}) {
            if (holds(load, name)) {
                intensity = field(load, name);
                break;
            }
        }
        rows.push_back({"L" + (holds(load, "id") ? field(load, "id").str() : DASH), kind, applied,
                        cell_number(intensity), holds(load, "axis_dir") ? field(load, "axis_dir").str() : ""});
    }
    return rows;
}

namespace {

// The property assignments in ascending member-id order (a key that is no
// integer raises).
std::vector<std::pair<std::string, const Value*>> ordered_assignments(const Value& result) {
    std::vector<std::pair<std::string, const Value*>> out;
    const Value* a = pr::field(result, "member_property_assignments");
    if (!a || !core::truthy(*a)) return out;
    std::vector<std::pair<std::int64_t, std::pair<std::string, const Value*>>> keyed;
    for (const auto& [key, value] : a->as_map()) keyed.push_back({pr::to_int(Value(key)), {key, &value}});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

bool is_pair(const Value& v) { return v.is_list() && v.size() == 2; }

}  // namespace

std::vector<Row> property_rows(const Value& result) {
    std::vector<Row> rows;
    for (const auto& [key, assignment] : ordered_assignments(result)) {
        if (!is_pair(*assignment)) continue;
        const Value& material = assignment->at(0);
        const Value& section = assignment->at(1);
        rows.push_back({member_name(Value(key)), to_cell(field(material, "name", DASH)),
                        cell_number(field(material, "E_MPa")), to_cell(field(section, "name", DASH)),
                        cell_number(field(section, "A_mm2")), cell_number(field(section, "Ixx_mm4"))});
    }
    return rows;
}

// --- response rows ------------------------------------------------------------

namespace {

// A series list: none when missing or null; anything else must be a list.
Value::List series(const Value& record, const std::string& name) {
    const Value* f = pr::field(record, name);
    if (!f || f->is_null()) return {};
    return f->as_list();
}

}  // namespace

std::vector<DiagramRow> member_diagram_rows(const Value& result) {
    std::vector<DiagramRow> rows;
    const Value* diagrams = pr::field(result, "member_diagrams");
    if (diagrams && core::truthy(*diagrams)) {
        std::vector<std::pair<std::int64_t, std::pair<std::string, const Value*>>> keyed;
        for (const auto& [key, value] : diagrams->as_map()) keyed.push_back({pr::to_int(Value(key)), {key, &value}});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& [n, entry] : keyed) {
            const Value& record = *entry.second;
            if (!record.is_map()) throw core::TypeError("a member diagram is not a record");
            DiagramRow row;
            row.member = Value(entry.first);
            row.x = series(record, "x_m");
            if (const Value* len = pr::field(record, "length_m")) row.length = cell_number(*len);
            else if (!row.x.empty()) row.length = cell_number(row.x.back());
            else row.length = 0.0;
            for (const Value& v : series(record, "shear_N")) row.shear.emplace_back(pr::to_real(v) / 1000.0);
            for (const Value& v : series(record, "moment_Nm")) row.moment.emplace_back(pr::to_real(v) / 1000.0);
            row.deflection = series(record, "deflection_m");
            rows.push_back(std::move(row));
        }
    }
    if (!rows.empty()) return rows;
    const Value* beam = pr::field(result, "beam_diagrams");
    if (!beam || !core::truthy(*beam)) return rows;
    if (!beam->is_map()) throw core::TypeError("the beam diagrams are not a record");
    const Value::List xs = series(*beam, "x_m");
    if (xs.empty()) return rows;
    DiagramRow row;
    row.member = Value(1);
    if (const Value* span = pr::field(*beam, "span_m")) row.length = cell_number(*span);
    else row.length = cell_number(xs.back());
    row.x = xs;
    row.shear = series(*beam, "shear_kN");
    row.moment = series(*beam, "moment_kNm");
    row.deflection = series(*beam, "deflection_m");
    rows.push_back(std::move(row));
    return rows;
}

std::vector<Row> truss_stress_rows(const Value& result) {
    const Value* a = pr::field(result, "member_property_assignments");
    const Value assignments = a && core::truthy(*a) ? *a : Value(Value::Map{});
    const Value* method = pr::field(result, "analysis_method");
    const bool direct = (method ? method->str() : std::string()).rfind("direct_stiffness", 0) == 0;
    Value::List forces = list_of(result, "member_forces");
    if (forces.empty()) {
        for (const Value& r : list_of(result, "member_results")) {
            if (!r.is_map()) throw core::TypeError("a member result is not a record");
            if (!holds(r, "axial")) continue;
            forces.push_back(Value::Map{{"member", field(r, "id")},
                                        {"value", field(r, "axial")},
                                        {"state", field(r, "classification", "")}});
        }
    }
    std::vector<Row> rows;
    std::int64_t number = 1;
    for (const Value& rec : forces) {
        if (!rec.is_map()) throw core::TypeError("a member force is not a record");
        const Value member = field(rec, "member");
        CellValue force = cell_number(field(rec, "value", 0.0));
        if (direct && is_double(force)) force = std::get<double>(force) / 1000.0;
        std::optional<double> area;
        try {
            const Value* assignment = by_id(assignments, pr::to_int(member));
            if (assignment && is_pair(*assignment)) {
                const Value* A = pr::field(assignment->at(1), "A_mm2");
                if (A) area = pr::to_real(*A);
            }
        } catch (const core::Error&) {
            area.reset();
        }
        CellValue stress = DASH;
        if (is_double(force) && area && *area > 0) stress = sheet::safe(std::abs(std::get<double>(force)) * 1000.0 / *area);
        const Value state = field(rec, "state");
        std::string text;
        if (core::truthy(state)) text = state.str();
        else text = is_double(force) && std::get<double>(force) >= 0 ? "Tension" : "Compression";
        rows.push_back({number++, member_name(member), stress, core::text::title_case(text)});
    }
    return rows;
}

std::vector<Row> truss_deflection_rows(const Value& result) {
    std::vector<Row> rows;
    std::int64_t number = 1;
    for (const Value& rec : list_of(result, "nodal_displacements")) {
        if (!rec.is_map()) throw core::TypeError("a nodal displacement is not a record");
        const CellValue ux = cell_number(field(rec, "ux", 0.0));
        const CellValue uy = cell_number(field(rec, "uy", 0.0));
        CellValue resultant = DASH;
        if (is_double(ux) && is_double(uy)) resultant = sheet::safe(std::hypot(std::get<double>(ux), std::get<double>(uy)));
        const Value* node = pr::field(rec, "node");
        rows.push_back({number++, "N" + (node ? node->str() : DASH), ux, uy, resultant});
    }
    return rows;
}

// --- sketch -----------------------------------------------------------------

std::map<std::int64_t, std::pair<double, double>> scene_nodes(const Value& scene) {
    std::map<std::int64_t, std::pair<double, double>> nodes;
    const Value raw = field(scene, "nodes");
    if (!core::truthy(raw)) return nodes;
    const auto read = [&](const Value& entry, const Value& fallback) {
        try {
            const std::int64_t id = pr::to_int(entry.is_map() ? field(entry, "id", fallback) : fallback);
            Value x, y;
            if (entry.is_map()) {
                x = field(entry, "x");
                y = field(entry, "y");
            } else if (entry.is_list()) {
                x = entry.at(0);
                y = entry.at(1);
            } else {
                return;
            }
            nodes[id] = {pr::to_real(x), pr::to_real(y)};
        } catch (const core::Error&) {
        }
    };
    if (raw.is_map()) {
        for (const auto& [key, entry] : raw.as_map()) read(entry, Value(key));
    } else {
        std::int64_t position = 1;
        for (const Value& entry : raw.as_list()) read(entry, Value(position++));
    }
    return nodes;
}

std::vector<std::array<std::int64_t, 3>> scene_members(const Value& scene) {
    std::vector<std::array<std::int64_t, 3>> out;
    std::int64_t position = 1;
    for (const Value& entry : list_of(scene, "members")) {
        const Value fallback(position++);
        try {
            if (entry.is_map()) {
                const Value id = field(entry, "id", fallback);
                const Value i = entry.contains("i") ? field(entry, "i") : field(entry, "start");
                const Value j = entry.contains("j") ? field(entry, "j") : field(entry, "end");
                out.push_back({pr::to_int(id), pr::to_int(i), pr::to_int(j)});
            } else if (entry.is_list()) {
                out.push_back({pr::to_int(entry.at(0)), pr::to_int(entry.at(1)), pr::to_int(entry.at(2))});
            }
        } catch (const core::Error&) {
        }
    }
    return out;
}

std::string structural_model_image(const Value& scene) {
    constexpr int width = 1040, height = 430;
    raster::Sketch s(width, height, "#F8FAFC");
    s.rectangle_outline(0, 0, width - 1, height - 1, "#C9D6E5", 2);
    s.text(28, 22, "Original structural model", "#0F172A");
    const auto nodes = scene_nodes(scene);
    std::vector<std::array<std::int64_t, 3>> members;
    for (const auto& m : scene_members(scene))
        if (nodes.count(m[1]) && nodes.count(m[2])) members.push_back(m);
    if (nodes.empty() || members.empty()) {
        s.text(width / 2 - 150, height / 2, "No structural geometry is available.", "#475569");
        return s.png();
    }
    double min_x = nodes.begin()->second.first, max_x = min_x;
    double min_y = nodes.begin()->second.second, max_y = min_y;
    for (const auto& [id, p] : nodes) {
        min_x = std::min(min_x, p.first);
        max_x = std::max(max_x, p.first);
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
    }
    const double dx = std::max(max_x - min_x, 1.0), dy = std::max(max_y - min_y, 1.0);
    const double scale = std::min((width - 160) / dx, (height - 170) / dy);
    const double center_x = (min_x + max_x) / 2, center_y = (min_y + max_y) / 2;
    const auto point = [&](double x, double y) {
        return raster::Point{width / 2.0 + (x - center_x) * scale, height / 2.0 + 28 - (y - center_y) * scale};
    };
    const auto arrow = [&](raster::Point start, raster::Point end) {
        s.line({start, end}, "#DC2626", 3);
        const auto [ex, ey] = end;
        s.polygon({{ex, ey}, {ex - 6, ey - 12}, {ex + 6, ey - 12}}, "", "#DC2626");
    };
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> member_map;
    for (const auto& m : members) member_map[m[0]] = {m[1], m[2]};
    for (const auto& m : members) {
        const auto a = nodes.at(m[1]), b = nodes.at(m[2]);
        s.line({point(a.first, a.second), point(b.first, b.second)}, "#1E293B", 8);
    }
    for (const auto& [node, kind] : support_rows(scene)) {
        const auto it = nodes.find(node);
        if (it == nodes.end()) continue;
        const auto [x, y] = point(it->second.first, it->second.second);
        if (kind.find("fixed") != std::string::npos) {
            s.line({{x, y - 28}, {x, y + 28}}, "#334155", 6);
            for (int offset = -22; offset < 28; offset += 8) s.line({{x, y + offset}, {x - 12, y + offset + 8}}, "#64748B", 1);
            continue;
        }
        s.polygon({{x, y + 3}, {x - 18, y + 28}, {x + 18, y + 28}}, "#334155", "");
        double baseline = y + 34;
        if (kind.find("roller") != std::string::npos) {
            s.ellipse(x - 15, y + 30, x - 5, y + 40, "#334155", "");
            s.ellipse(x + 5, y + 30, x + 15, y + 40, "#334155", "");
            baseline = y + 44;
        }
        s.line({{x - 28, baseline}, {x + 28, baseline}}, "#64748B", 1);
    }
    const auto number_or = [](const Value& load, const std::string& name, double fallback) {
        return holds(load, name) ? pr::to_real(field(load, name)) : fallback;
    };
    const auto point_load = [&](raster::Point at, const Value& load) {
        const auto [x, y] = at;
        arrow({x, y - 54}, {x, y});
        s.text(x + 8, y - 62, "P = " + core::num::fixed(std::abs(number_or(load, "P_kN", 0.0)), 2) + " kN", "#991B1B");
    };
    for (const Value& load : list_of(scene, "loads")) {
        const std::string kind = holds(load, "type") ? lower(field(load, "type").str()) : "";
        const std::string scope = holds(load, "scope") ? lower(field(load, "scope").str()) : "";
        if (scope == "node" && kind == "point") {
            const auto id = lookup_id(field(load, "node_id"));
            const auto it = id ? nodes.find(*id) : nodes.end();
            if (it == nodes.end()) continue;
            point_load(point(it->second.first, it->second.second), load);
            continue;
        }
        if (scope != "member") continue;
        const auto id = lookup_id(field(load, "member_id"));
        const auto mit = id ? member_map.find(*id) : member_map.end();
        if (mit == member_map.end()) continue;
        const auto start = nodes.at(mit->second.first);
        const auto end = nodes.at(mit->second.second);
        const double x0 = start.first, y0 = start.second;
        const double x1 = end.first, y1 = end.second;
        const double length = std::hypot(x1 - x0, y1 - y0);
        if (length <= 1e-9) continue;
        const auto along = [&](double d) { return point(x0 + (x1 - x0) * d / length, y0 + (y1 - y0) * d / length); };
        if (kind == "point") {
            point_load(along(number_or(load, "x", length / 2)), load);
            continue;
        }
        if (kind != "udl" && kind != "triangle" && kind != "trapezoid" && kind != "parabola") continue;
        const raster::Point a = along(number_or(load, "start", 0.0));
        const raster::Point b = along(number_or(load, "end", length));
        const raster::Point top_a{a.first, a.second - 52}, top_b{b.first, b.second - 52};
        s.line({top_a, top_b}, "#DC2626", 2);
        for (int k = 0; k <= 6; ++k) {
            const double t = k / 6.0;
            arrow({top_a.first + (top_b.first - top_a.first) * t, top_a.second + (top_b.second - top_a.second) * t},
                  {a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t});
        }
        double magnitude = 0.0;
        for (const char* name : {"w_kNpm", "wmax_kNpm", "w1_kNpm"}) {
            if (holds(load, name)) {
                magnitude = pr::to_real(field(load, name));
                break;
            }
        }
        s.text((top_a.first + top_b.first) / 2 - 35, std::min(top_a.second, top_b.second) - 20,
               "w = " + core::num::fixed(std::abs(magnitude), 2) + " kN/m", "#991B1B");
    }
    std::int64_t index = 0;
    for (const auto& [id, p] : nodes) {
        const auto [x, y] = point(p.first, p.second);
        s.ellipse(x - 4, y - 4, x + 4, y + 4, "", "#0F172A");
        s.text(x + 9, y - 21, node_label(index++), "#0F172A");
    }
    return s.png();
}

// --- table sheets -------------------------------------------------------------

CellStyle table_border_style() {
    CellStyle s;
    s.border = GRID;
    return s;
}

void style_sheet(Worksheet& sheet, const std::string& title, const std::vector<std::string>& headers,
                 const std::vector<double>& widths) {
    const int n = static_cast<int>(headers.size());
    sheet.merge(1, 1, 1, std::max(n, 1));
    sheet::Cell& a1 = sheet.cell(1, 1);
    a1.value = title;
    a1.style = bold_white();
    a1.style.font_size = 14;
    a1.style.fill = NAVY;
    a1.style.h_align = "left";
    for (int c = 1; c <= n; ++c) {
        sheet::Cell& h = sheet.cell(3, c);
        h.value = headers[static_cast<std::size_t>(c - 1)];
        h.style = bold_white();
        h.style.fill = GREEN;
        centre(h.style);
        sheet.column_widths[c] = widths.at(static_cast<std::size_t>(c - 1));
    }
    sheet.freeze = {4, 1};
    sheet.gridlines = false;
}

void write_rows(Worksheet& sheet, const std::vector<Row>& rows) {
    int r = 4;
    for (const Row& row : rows) {
        int c = 1;
        for (const CellValue& v : row) {
            sheet::Cell& cell = sheet.cell(r, c);
            cell.value = sheet::safe(v);
            cell.style.h_align = c == 2 ? "left" : "center";
            cell.style.v_align = "center";
            cell.style.border = GRID;
            if (r % 2 == 0) cell.style.fill = "F7FAFC";
            if (is_double(cell.value)) cell.style.num_format = "0.000000";
            ++c;
        }
        ++r;
    }
    const int last_col = std::max(sheet.last_column(), 1);
    sheet.autofilter = sheet::Range{3, 1, std::max(3, sheet.last_row()), last_col};
}

void response_sheet(sheet::Workbook& book, const std::string& name, const std::string& title,
                    const std::string& response, const std::string& unit, const std::vector<DiagramRow>& rows) {
    const std::vector<std::string> headers{"No.", "Member", "Length (m)", "Location x (m)",
                                           response + " (" + unit + ")"};
    Worksheet& sheet = book.add_sheet(name);
    style_sheet(sheet, title, headers, {9, 14, 16, 18, 23});
    const Value::List DiagramRow::*key = nullptr;
    if (response == "Shear") key = &DiagramRow::shear;
    else if (response == "Bending moment") key = &DiagramRow::moment;
    else if (response == "Deflection") key = &DiagramRow::deflection;
    else throw core::KeyError("no response named " + response);
    std::vector<Row> out;
    std::int64_t number = 1;
    for (const DiagramRow& d : rows) {
        const Value::List& values = d.*key;
        for (std::size_t i = 0; i < std::min(d.x.size(), values.size()); ++i)
            out.push_back({number++, member_name(d.member), d.length, cell_number(d.x[i]), cell_number(values[i])});
    }
    if (out.empty()) out.push_back({DASH, "No solved ordinates", DASH, DASH, DASH});
    write_rows(sheet, out);
}

int style_data_table(Worksheet& sheet, int row, const std::string& heading, const std::vector<std::string>& headers,
                     const std::vector<Row>& values) {
    const int n = static_cast<int>(headers.size());
    CellStyle border = table_border_style();
    sheet.merge(row, 1, row, n);
    sheet::Cell& h = sheet.cell(row, 1);
    h.value = heading;
    h.style = bold_white();
    h.style.fill = NAVY;
    h.style.h_align = "left";
    for (int k = 1; k <= n; ++k) {
        sheet::Cell& c = sheet.cell(row + 1, k);
        c.value = headers[static_cast<std::size_t>(k - 1)];
        c.style = bold_white();
        c.style.fill = GREEN;
        c.style.border = border.border;
        centre(c.style);
    }
    std::vector<Row> body = values;
    if (body.empty()) body.push_back(Row(static_cast<std::size_t>(n), DASH));
    int r = row + 2;
    for (const Row& values_row : body) {
        int k = 1;
        for (const CellValue& v : values_row) {
            sheet::Cell& c = sheet.cell(r, k++);
            c.value = sheet::safe(v);
            c.style.border = border.border;
            centre(c.style);
            if (is_double(c.value)) c.style.num_format = "0.000000";
        }
        ++r;
    }
    return r + 1;
}

void data_sheet(sheet::Workbook& book, const Value& result, const std::string& generated_at) {
    Worksheet& sheet = book.sheet(0);
    sheet.name = "Data";
    sheet.merge("A1:D1");
    sheet::Cell& a1 = sheet.cell(1, 1);
    a1.value = std::string("QUORVANE \u2014 ANALYSIS DATA");
    a1.style = bold_white();
    a1.style.font_size = 14;
    a1.style.fill = NAVY;
    a1.style.h_align = "left";
    sheet.column_widths = {{1, 28}, {2, 38}, {3, 28}, {4, 38}};

    Value method;
    if (const Value* sel = pr::field(result, "selected_method")) method = *sel;
    else method = field(result, "analysis_method");
    const std::vector<std::pair<std::string, std::string>> facts{
        {"Structure type", core::text::title_case(structure_type(result))},
        {"Analysis method", method_name(method)},
        {"Deflection method", method_name(field(result, "deflection_method"))},
        {"Generated at", generated_at},
    };
    int row = 3;
    for (const auto& [label, value] : facts) {
        sheet::Cell& a = sheet.cell(row, 1);
        a.value = label;
        a.style = bold_white();
        a.style.fill = GREEN;
        sheet.set(row, 2, value);
        ++row;
    }

    const Value* s = pr::field(result, "scene_model");
    const Value scene = s && core::truthy(*s) ? *s : Value(Value::Map{});
    const std::vector<Row> structure = structure_rows(scene);
    const std::vector<Row> loads = load_rows(scene);
    const std::vector<Row> properties = property_rows(result);
    struct Table {
        const char* heading;
        std::vector<std::string> headers;
        const std::vector<Row>* body;
    };
    const Table tables[] = {
        {"Structure", {"Member", "Start node", "End node", "Length (m)"}, &structure},
        {"Loads", {"Load", "Type", "Applied to", "Magnitude", "Direction"}, &loads},
        {"Section / material properties",
         {"Member", "Material", "E (MPa)", "Section", "A (mm\u00B2)", "Ixx (mm\u2074)"},
         &properties},
    };
    row = 10;
    for (const Table& t : tables) {
        const int n = static_cast<int>(t.headers.size());
        sheet.merge(row, 1, row, n);
        sheet::Cell& h = sheet.cell(row, 1);
        h.value = std::string(t.heading);
        h.style = bold_white();
        h.style.fill = NAVY;
        ++row;
        for (int k = 1; k <= n; ++k) {
            sheet::Cell& c = sheet.cell(row, k);
            c.value = t.headers[static_cast<std::size_t>(k - 1)];
            c.style = bold_white();
            c.style.fill = GREEN;
        }
        ++row;
        std::vector<Row> body = *t.body;
        if (body.empty()) body.push_back(Row(static_cast<std::size_t>(n), DASH));
        for (const Row& values : body) {
            int k = 1;
            for (const CellValue& v : values) {
                if (!std::holds_alternative<std::monostate>(v)) sheet.set(row, k, v);
                ++k;
            }
            ++row;
        }
        ++row;
    }
    improve_data_sheet(sheet, scene, result);
    sheet.gridlines = false;
}

void improve_data_sheet(Worksheet& sheet, const Value& scene, const Value& result) {
    const std::string border = table_border_style().border;
    sheet.unmerge("A1:D1");  // already gone is no error
    sheet.merge("A1:G1");
    const double widths[] = {16, 24, 14, 19, 14, 16, 16, 14, 14, 14, 14, 14, 14};
    sheet.column_widths.clear();
    for (int c = 1; c <= 13; ++c) sheet.column_widths[c] = widths[c - 1];
    for (int r = 3; r <= 6; ++r) {
        sheet.cell(r, 1).style.border = border;
        sheet::Cell& b = sheet.cell(r, 2);
        b.style.border = border;
        b.style.v_align = "center";
    }

    int heading = 0;
    for (int r = 1; r <= sheet.last_row() && !heading; ++r) {
        const sheet::Cell* c = sheet.find(r, 1);
        if (c && std::holds_alternative<std::string>(c->value) &&
            std::get<std::string>(c->value) == "Section / material properties")
            heading = r;
    }
    if (heading) {
        sheet.unmerge(heading, 1, heading, 6);
        sheet.merge(heading, 1, heading, 7);
        sheet::Cell& h = sheet.cell(heading, 1);
        h.style.fill = NAVY;
        h.style.bold = true;
        h.style.font_color = "FFFFFF";
        const int header_row = heading + 1;
        sheet::Cell& iyy = sheet.cell(header_row, 7);
        iyy.value = std::string("Iyy (mm^4)");
        iyy.style.bold = true;
        iyy.style.font_color = "FFFFFF";
        iyy.style.fill = GREEN;
        centre(iyy.style);
        // One value per property row: an assignment that is not a
        // (material, section) pair has no row, so it takes no place here.
        int offset = 1;
        for (const auto& [key, assignment] : ordered_assignments(result)) {
            if (!is_pair(*assignment)) continue;
            CellValue v = DASH;
            try {
                v = cell_number(field(assignment->at(1), "Iyy_mm4"));
            } catch (const core::Error&) {
                v = DASH;
            }
            sheet.set(header_row + offset++, 7, v);
        }
    }

    const int last = sheet.last_row();
    for (int r = 10; r <= last; ++r) {
        for (int c = 1; c <= 7; ++c) {
            const sheet::Cell* found = sheet.find(r, c);
            if (!found || !found->has_value()) continue;
            sheet::Cell& cell = sheet.cell(r, c);
            cell.style.border = border;
            centre(cell.style);
            if (is_double(cell.value)) cell.style.num_format = "0.000000";
        }
    }

    // The sketch stands from row 25, or two rows below a longer table, so
    // it never covers a table value.
    const int title_row = std::max(25, last + 2);
    sheet.merge(title_row, 7, title_row, 13);
    sheet::Cell& title = sheet.cell(title_row, 7);
    title.value = std::string("Original structural model");
    title.style.bold = true;
    title.style.font_color = "0F172A";
    title.style.fill = "F8FAFC";
    title.style.h_align = "left";
    title.style.border = border;
    sheet.pictures.push_back({title_row + 1, 7, structural_model_image(scene), 530, 260});
    for (int r = title_row + 1; r <= title_row + 16; ++r) sheet.row_heights[r] = 15;
}

sheet::Workbook build_workbook(const Value& result, const std::optional<std::string>& generated_at) {
    if (!result.is_map()) throw core::TypeError("the analysis result is not a record");
    sheet::Workbook book;
    data_sheet(book, result, generated_at ? *generated_at : now_text());
    if (structure_type(result) == "truss") {
        Worksheet& stresses = book.add_sheet("Stresses");
        style_sheet(stresses, "TRUSS MEMBER STRESSES", {"No.", "Member", "Stress (MPa)", "State"}, {10, 18, 22, 22});
        std::vector<Row> rows = truss_stress_rows(result);
        if (rows.empty()) rows.push_back({DASH, "No member stress result", DASH, DASH});
        write_rows(stresses, rows);
        Worksheet& deflection = book.add_sheet("Deflection");
        style_sheet(deflection, "TRUSS NODAL DEFLECTIONS", {"No.", "Node", "UX (m)", "UY (m)", "Resultant (m)"},
                    {10, 16, 18, 18, 22});
        rows = truss_deflection_rows(result);
        if (rows.empty()) rows.push_back({DASH, "No nodal displacement result", DASH, DASH, DASH});
        write_rows(deflection, rows);
    } else {
        const std::vector<DiagramRow> diagrams = member_diagram_rows(result);
        response_sheet(book, "Shear", "CALCULATED SHEAR VALUES", "Shear", "kN", diagrams);
        response_sheet(book, "Bending", "CALCULATED BENDING-MOMENT VALUES", "Bending moment", "kN\u00B7m", diagrams);
        response_sheet(book, "Deflection", "CALCULATED DEFLECTION VALUES", "Deflection", "m", diagrams);
    }
    return book;
}

void export_workbook(const Value& result, const std::filesystem::path& destination) {
    const sheet::Workbook book = build_workbook(result);
    platform::os::write_file_atomic(destination, sheet::xlsx_bytes(book));
}

}  // namespace results::analysis_workbook
