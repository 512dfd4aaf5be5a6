#include "post/legacy_report.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"

namespace post::legacy {

namespace pr = core::plain_record;
using core::Value;

namespace {

std::string f3(double v) { return core::num::fixed(v, 3); }
std::string g(double v, int digits) { return core::num::general(v, digits); }

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

Block heading(std::string t) { return {Block::Kind::Heading, std::move(t), {}}; }
Block subheading(std::string t) { return {Block::Kind::Subheading, std::move(t), {}}; }
Block body(std::string t) { return {Block::Kind::Body, std::move(t), {}}; }
Block paragraph(std::string t) { return {Block::Kind::Paragraph, std::move(t), {}}; }
Block equation(std::string t) { return {Block::Kind::Equation, std::move(t), {}}; }
Block answer(std::string t) { return {Block::Kind::Answer, std::move(t), {}}; }
Block table(CalculationTable t) { return {Block::Kind::Table, {}, std::move(t)}; }
Block marker(Block::Kind k) { return {k, {}, {}}; }

// A record's field, or the fallback when the key is absent.
Value field_or(const Value& record, const std::string& key, const Value& fallback) {
    return pr::value(record, key, fallback);
}

// A present, non-empty record (else an empty map).
Value record_or_empty(const Value& record, const std::string& key) {
    const Value* v = pr::field(record, key);
    if (v == nullptr || !pr::to_bool(*v)) return Value::Map{};
    return *v;
}

const Value::List& list_of(const Value& v) {
    static const Value::List empty;
    if (v.is_null()) return empty;
    if (!v.is_list()) {
        if (!pr::to_bool(v)) return empty;
        throw core::TypeError(std::string("expected list, got ") + v.type_name());
    }
    return v.as_list();
}

std::size_t collection_size(const Value& record, const std::string& key) {
    const Value* v = pr::field(record, key);
    if (v == nullptr || v->is_null()) return 0;
    if (v->is_list() || v->is_map()) return v->size();
    return pr::to_bool(*v) ? 1 : 0;
}

// Less-than on stations with not-a-number last.
bool station_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

using Pair = std::pair<double, double>;

std::vector<Pair> sorted_pairs(const Value& xs, const Value& values) {
    const auto& a = list_of(xs);
    const auto& b = list_of(values);
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<Pair> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(pr::to_real(a[i]), pr::to_real(b[i]));
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return station_less(p.first, q.first); });
    return pairs;
}

std::size_t index_of_largest_magnitude(const std::vector<Pair>& pairs) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        if (std::abs(pairs[i].second) > std::abs(pairs[best].second)) best = i;
    }
    return best;
}

}  // namespace

std::string title_case(const std::string& text) {
    std::string out = text;
    bool previous_letter = false;
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        const bool letter = is_letter(c);
        if (letter && c < 0x80) {
            if (previous_letter) {
                if (c >= 'A' && c <= 'Z') ch = static_cast<char>(c - 'A' + 'a');
            } else if (c >= 'a' && c <= 'z') {
                ch = static_cast<char>(c - 'a' + 'A');
            }
        }
        previous_letter = letter;
    }
    return out;
}

// --- calculation table ------------------------------------------------------

std::vector<int> default_table_widths(const std::vector<std::string>& headers) {
    std::vector<int> out;
    for (const auto& h : headers) {
        // Characters, not bytes: continuation bytes of UTF-8 do not count.
        int chars = 0;
        for (unsigned char c : h) chars += (c & 0xC0) != 0x80 ? 1 : 0;
        out.push_back(std::max(10, chars + 2));
    }
    return out;
}

int table_wraplength(int width) { return std::max(52, 6 * width); }

std::string table_row_background(int grid_row) { return grid_row % 2 == 0 ? "#ffffff" : "#f8fafc"; }

int table_space_estimate(std::size_t rows) { return 74 + 30 * static_cast<int>(std::max<std::size_t>(1, rows)); }

// --- engineering matrix -----------------------------------------------------

std::string engineering_value(const Value& value) {
    if (value.is_text() && value.as_text().empty()) return "";
    double number = 0.0;
    try {
        number = pr::to_real(value);
    } catch (const core::TypeError&) {
        return pr::to_text(value);
    } catch (const core::ValueError&) {
        return pr::to_text(value);
    }
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    if (std::abs(number) < 5e-13) return "0";
    const int exponent = 3 * static_cast<int>(std::floor(std::log10(std::abs(number)) / 3.0));
    const double mantissa = number / std::pow(10.0, exponent);
    std::string exp_text = core::num::integer(std::abs(exponent));
    if (exp_text.size() < 2) exp_text.insert(0, "0");
    return g(mantissa, 4) + "e" + (exponent < 0 ? "-" : "+") + exp_text;
}

MatrixLayout matrix_layout(const Value& rows, int content_width, bool has_dof_line) {
    MatrixLayout m;
    for (const Value& row : list_of(rows)) {
        if (row.is_list()) {
            m.rows.push_back(row.as_list());
        } else {
            m.rows.push_back({row});
        }
    }
    if (m.rows.empty()) m.rows.emplace_back();
    std::size_t longest = 0;
    for (const auto& r : m.rows) longest = std::max(longest, r.size());
    m.columns = static_cast<int>(std::max<std::size_t>(1, longest));
    for (auto& r : m.rows) r.resize(static_cast<std::size_t>(m.columns), Value(""));
    const int c = m.columns;
    const int r = static_cast<int>(m.rows.size());
    m.matrix_width = std::max(600, std::min(content_width, 42 * c + 52));
    m.canvas_width = m.matrix_width - 20;
    m.row_height = c <= 16 ? 25 : 21;
    m.font_size = c <= 16 ? 10 : (c <= 24 ? 8 : 7);
    m.matrix_height = std::max(48, r * m.row_height + 18);
    m.cell_width = static_cast<double>(m.matrix_width - 102) / static_cast<double>(c);
    m.space_estimate = r * m.row_height + 88 + (has_dof_line ? 28 : 0);
    return m;
}

void draw_matrix(draw::CanvasOps& canvas, const MatrixLayout& m) {
    const double left = 24, right = m.canvas_width - 24, top = 9, bottom = m.matrix_height - 9;
    for (const auto& [x, d] : {std::pair<double, double>{left, 1.0}, {right, -1.0}}) {
        draw::ItemOptions o;
        o.fill = "#0f172a";
        o.width = 2;
        canvas.create(draw::ItemKind::Line, {x + 9 * d, top, x, top, x, bottom, x + 9 * d, bottom}, o);
    }
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        const double y = top + 9 + static_cast<double>(r) * m.row_height;
        for (std::size_t c = 0; c < m.rows[r].size(); ++c) {
            draw::ItemOptions o;
            o.text = engineering_value(m.rows[r][c]);
            o.fill = "#0f172a";
            o.font = draw::Font{"Courier New", m.font_size, false};
            o.anchor = "center";
            canvas.create(draw::ItemKind::Text, {left + 17 + (static_cast<double>(c) + 0.5) * m.cell_width, y}, o);
        }
    }
}

// --- classification ---------------------------------------------------------

Blocks classification_blocks(const Value& model_check_report) {
    const Value report = model_check_report.is_map() && pr::to_bool(model_check_report) ? model_check_report : Value(Value::Map{});
    const Value cls = record_or_empty(report, "classification");
    const std::string indent = "    ";
    Blocks out{heading("STRUCTURAL CLASSIFICATION\n")};
    Value type = field_or(cls, "type", field_or(report, "structure_type", "2-D structure"));
    out.push_back(body(indent + "Structure type: " + title_case(pr::to_text(type)) + "\n"));
    out.push_back(body(indent + "Configuration: " + pr::to_text(field_or(cls, "configuration", "General 2-D structure")) + "\n"));
    Value stability_record = field_or(report, "stability", Value::Map{});
    Value stability = field_or(cls, "stability", field_or(stability_record, "status", "Not assessed"));
    out.push_back(body(indent + "Stability: " + pr::to_text(stability) + "\n"));
    out.push_back(body(indent + "Static condition: " + pr::to_text(field_or(cls, "static_condition", "Not assessed")) + "\n"));
    return out;
}

// --- response rows ------------------------------------------------------------

std::string location_text(double x) {
    std::string t = f3(x);
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

std::vector<ResponseRow> response_table_rows(const std::string& member, const Value& xs, const Value& values,
                                             const std::string& /*unit*/) {
    const auto pairs = sorted_pairs(xs, values);
    if (pairs.empty()) return {{member, "Numerical result unavailable", "—", "Assign required properties"}};
    const double start = pairs.front().first, end = pairs.back().first;
    auto interpolate = [&](double target) {
        if (target <= start) return pairs.front().second;
        if (target >= end) return pairs.back().second;
        for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
            const auto [x0, y0] = pairs[i];
            const auto [x1, y1] = pairs[i + 1];
            if (target <= x1) {
                if (std::abs(x1 - x0) < 1e-12) return y1;
                return y0 + (y1 - y0) * (target - x0) / (x1 - x0);
            }
        }
        return pairs.back().second;
    };
    struct Candidate {
        std::string label;
        double x, value;
    };
    std::vector<Candidate> candidates;
    candidates.push_back({"Support A", start, pairs.front().second});
    const double mid = (start + end) / 2.0;
    candidates.push_back({"Midspan", mid, interpolate(mid)});
    const auto& peak = pairs[index_of_largest_magnitude(pairs)];
    candidates.push_back({"Maximum", peak.first, peak.second});
    const auto interior = [&](double x) { return start + 1e-08 < x && x < end - 1e-08; };
    for (const auto& [x, v] : pairs) {
        if (std::abs(v) <= 1e-09 && interior(x)) candidates.push_back({"Zero", x, 0.0});
    }
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto [x0, y0] = pairs[i];
        const auto [x1, y1] = pairs[i + 1];
        if (y0 * y1 < 0.0) {
            const double zero_x = x0 - y0 * (x1 - x0) / (y1 - y0);
            if (interior(zero_x)) candidates.push_back({"Zero", zero_x, 0.0});
        }
    }
    candidates.push_back({"Support B", end, pairs.back().second});
    std::vector<std::pair<std::string, double>> seen;  // NaN keys match nothing
    std::vector<ResponseRow> rows;
    for (const auto& c : candidates) {
        const double key = std::isfinite(c.x) ? core::num::round_to(c.x, 8) : c.x;
        const bool repeat = std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.first == c.label && s.second == key; });
        if (repeat) continue;
        seen.emplace_back(c.label, key);
        rows.push_back({member, c.label, location_text(c.x), g(c.value, 6)});
    }
    return rows;
}

std::vector<ResponseGroup> response_groups(const std::vector<ResponseRow>& rows) {
    for (const auto& r : rows) {
        if (r.size() < 4) throw core::IndexError("list index out of range");
    }
    std::vector<ResponseGroup> out;
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t span = 1;
        while (i + span < rows.size() && rows[i + span][0] == rows[i][0]) ++span;
        out.push_back({i, span, (i / span) % 2 == 0 ? "#ffffff" : "#f8fafc"});
        i += span;
    }
    return out;
}

int response_table_space(std::size_t rows) { return 78 + 29 * static_cast<int>(std::max<std::size_t>(1, rows)); }

std::string response_result_header(const std::string& quantity, const std::string& unit) {
    return unit.empty() ? quantity : quantity + " (" + unit + ")";
}

std::vector<std::string> response_evaluations(const std::string& symbol, const Value& xs, const Value& values,
                                              const std::string& unit) {
    const auto pairs = sorted_pairs(xs, values);
    if (pairs.empty()) return {};
    const double start = pairs.front().first, end = pairs.back().first;
    auto at = [&](double target) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            if (std::abs(pairs[i].first - target) < std::abs(pairs[best].first - target)) best = i;
        }
        return pairs[best].second;
    };
    std::vector<Pair> points{{start, pairs.front().second}};
    const double mid = (start + end) / 2.0;
    points.emplace_back(mid, at(mid));
    points.emplace_back(end, pairs.back().second);
    points.push_back(pairs[index_of_largest_magnitude(pairs)]);
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto [x0, y0] = pairs[i];
        const auto [x1, y1] = pairs[i + 1];
        if (y0 * y1 < 0.0) points.emplace_back(x0 - y0 * (x1 - x0) / (y1 - y0), 0.0);
    }
    std::vector<double> seen;
    std::vector<std::string> lines;
    for (const auto& [x, v] : points) {
        const double key = std::isfinite(x) ? core::num::round_to(x, 6) : x;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;  // NaN never found
        seen.push_back(key);
        lines.push_back(symbol + "(" + f3(x) + ")=" + g(v, 6) + "\\ \\mathrm{" + unit + "}");
    }
    return lines;
}

// --- reactions ----------------------------------------------------------------

std::string reaction_symbol(const Value& reaction, const NodeLabels& labels) {
    const std::int64_t node = pr::to_int(field_or(reaction, "node", Value(-1)));
    const auto it = labels.find(node);
    const std::string point = it != labels.end() ? it->second : core::num::integer(node);
    std::string component = pr::to_text(field_or(reaction, "component", "R"));
    component = core::text::lower(component);
    if (component == "ux" || component == "r_x" || component == "rx") return point + "_x";
    if (component == "ry" || component == "r_n" || component == "r_y" || component == "uy") return point + "_y";
    return "M_{" + point + "}";
}

std::string friendly_equation(const std::string& tex, const Value::List& reactions, const NodeLabels& labels,
                              bool substitute) {
    std::string source = tex;
    for (const Value& item : reactions) {
        const std::string raw = pr::to_text(field_or(item, "component", "R")) + "_{" +
                                core::num::integer(pr::to_int(field_or(item, "node", Value(-1)))) + "}";
        const std::string replacement =
            substitute ? "(" + f3(pr::to_real(field_or(item, "value", Value(0.0)))) + ")" : reaction_symbol(item, labels);
        std::string out;
        std::size_t pos = 0;
        while (true) {
            const std::size_t hit = source.find(raw, pos);
            if (hit == std::string::npos) break;
            out.append(source, pos, hit - pos);
            out += replacement;
            pos = hit + raw.size();
        }
        out.append(source, pos, std::string::npos);
        source = std::move(out);
    }
    return source;
}

namespace {

using core::text::lower;

// A number field: none or zero counts as `zero_value`.
double real_or(const Value& load, const std::string& key, double fallback) {
    const Value v = field_or(load, key, Value(fallback));
    if (v.is_null()) return fallback;
    const double x = pr::to_real(v);
    return x == 0.0 ? fallback : x;
}

std::int64_t id_or(const Value& load, const std::string& key) {
    const Value v = field_or(load, key, Value(-1));
    if (v.is_null()) return -1;
    const std::int64_t id = pr::to_int(v);
    return id == 0 ? -1 : id;
}

bool close_enough(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)}); }

}  // namespace

Blocks classical_reaction_algebra(const std::string& selected, const Value& scene_model, const NodeLabels& labels,
                                  const Value::List& reactions) {
    if (lower(selected).find("classical") == std::string::npos || !pr::to_bool(scene_model)) return {};
    const Value members_value = field_or(scene_model, "members", Value::List{});
    const auto& members = list_of(members_value);
    if (members.size() != 1) return {};
    const Value& member = members[0];
    const std::int64_t member_id = pr::to_int(member.at(0));
    const Value start_node = member.at(1), end_node = member.at(2);
    const Value nodes = field_or(scene_model, "nodes", Value::Map{});
    const std::string start_key = core::num::integer(pr::to_int(start_node));
    const std::string end_key = core::num::integer(pr::to_int(end_node));
    const Value* a = pr::field(nodes, start_key);
    const Value* b = pr::field(nodes, end_key);
    if (a == nullptr || b == nullptr) return {};
    const double span = std::hypot(pr::to_real(b->at(0)) - pr::to_real(a->at(0)), pr::to_real(b->at(1)) - pr::to_real(a->at(1)));
    if (!(span > 1e-12)) return {};

    std::map<char, double> vertical, horizontal;
    for (const Value& item : reactions) {
        const std::string symbol = reaction_symbol(item, labels);
        Value v = field_or(item, "value", field_or(item, "vertical_kN", Value(0.0)));
        const double value = v.is_null() ? 0.0 : pr::to_real(v);
        if (symbol.size() >= 2 && symbol.ends_with("_y")) {
            vertical[symbol[0]] = value;
        } else if (symbol.size() >= 2 && symbol.ends_with("_x")) {
            horizontal[symbol[0]] = value;
        }
    }
    const std::int64_t start_id = pr::to_int(start_node), end_id = pr::to_int(end_node);
    const auto label_of = [&](std::int64_t id, const char* fallback) {
        const auto it = labels.find(id);
        return it != labels.end() ? it->second : std::string(fallback);
    };
    const std::string left = label_of(start_id, "A"), right = label_of(end_id, "B");
    // The maps are keyed by the first letter of a symbol, so only a
    // one-letter label can be found in them.
    const auto find = [](const std::map<char, double>& m, const std::string& label) -> std::optional<double> {
        if (label.size() != 1) return std::nullopt;
        const auto it = m.find(label[0]);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    const auto ay_found = find(vertical, left), by_found = find(vertical, right);
    if (!ay_found || !by_found) return {};
    const double ay = *ay_found, by = *by_found;

    struct Row {
        std::string line;
        double force, location;
    };
    std::vector<Row> rows;
    const Value loads_value = field_or(scene_model, "loads", Value::List{});
    const auto& loads = list_of(loads_value);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const Value& load = loads[i];
        const std::string number = core::num::integer(static_cast<std::int64_t>(i + 1));
        const std::string kind = lower(pr::to_text(field_or(load, "type", "")));
        const std::string scope = lower(pr::to_text(field_or(load, "scope", "")));
        const std::string direction = lower(pr::to_text(field_or(load, "axis_dir", "down")));
        // Sideways loads do not enter vertical sums.
        if (direction != "down" && direction != "up") continue;
        const double sign = direction == "down" ? 1.0 : -1.0;
        const bool on_member = scope == "member" && id_or(load, "member_id") == member_id;
        if (kind == "udl" && on_member) {
            const double from = real_or(load, "start", 0.0);
            const Value end_value = field_or(load, "end", Value());
            const double to = end_value.is_null() ? span : pr::to_real(end_value);
            const double w = sign * real_or(load, "w_kNpm", 0.0);
            const double resultant = w * (to - from);
            rows.push_back({"W_{" + number + "}=wL=(" + f3(std::abs(w)) + ")(" + f3(to - from) + ")=" +
                                f3(std::abs(resultant)) + "\\ \\mathrm{kN}",
                            resultant, (from + to) / 2.0});
        } else if (kind == "point") {
            const double magnitude = sign * real_or(load, "P_kN", 0.0);
            double location = 0.0;
            if (on_member) {
                const Value x = field_or(load, "x", Value());
                location = x.is_null() ? span / 2.0 : pr::to_real(x);
            } else if (scope == "node" && (id_or(load, "node_id") == start_id || id_or(load, "node_id") == end_id)) {
                location = id_or(load, "node_id") == start_id ? 0.0 : span;
            } else {
                continue;
            }
            rows.push_back({"P_{" + number + "}=" + f3(std::abs(magnitude)) + "\\ \\mathrm{kN}\\quad\\mathrm{at}\\ x=" +
                                f3(location) + "\\ \\mathrm{m}",
                            magnitude, location});
        }
    }
    double total_down = 0.0, moment_about_a = 0.0;
    for (const auto& r : rows) {
        total_down += r.force;
        moment_about_a += r.force * r.location;
    }
    if (rows.empty()) {
        total_down = ay + by;
        moment_about_a = by * span;
    } else if (!close_enough(moment_about_a / span, by) || !close_enough(total_down, ay + by)) {
        // Loads left out (couples, shaped or sideways loads) carry part of
        // the solved reactions: the shown sums would not equal them.
        return {};
    }
    Blocks out;
    for (const auto& r : rows) out.push_back(equation(r.line));
    const double ax = find(horizontal, left).value_or(0.0);
    out.push_back(subheading("Calculate " + right + "y using moments about " + left + "\n"));
    out.push_back(equation("\\sum M_{" + left + "}=0:\\quad " + right + "_y(" + f3(span) + ")-" + f3(moment_about_a) + "=0"));
    out.push_back(equation(f3(span) + right + "_y=" + f3(moment_about_a)));
    out.push_back(equation(right + "_y=\\frac{" + f3(moment_about_a) + "}{" + f3(span) + "}=" + f3(by) + "\\ \\mathrm{kN}"));
    out.push_back(subheading("Calculate " + left + "y using vertical equilibrium\n"));
    out.push_back(equation("\\sum F_y=0:\\quad " + left + "_y+" + right + "_y-" + f3(total_down) + "=0"));
    out.push_back(equation(left + "_y=" + f3(total_down) + "-" + right + "_y"));
    out.push_back(equation(left + "_y=" + f3(total_down) + "-" + f3(by) + "=" + f3(ay) + "\\ \\mathrm{kN}"));
    out.push_back(subheading("Calculate " + left + "x using horizontal equilibrium\n"));
    out.push_back(equation("\\sum F_x=0:\\quad " + left + "_x=" + f3(ax) + "\\ \\mathrm{kN}"));
    return out;
}

// --- methods --------------------------------------------------------------------

std::array<std::string, 3> method_summary(const Value& result) {
    std::string method = pr::to_text(field_or(result, "selected_method", field_or(result, "analysis_method", "Equilibrium")));
    std::replace(method.begin(), method.end(), '_', ' ');
    const std::string code = pr::to_text(field_or(result, "deflection_method", "direct_integration"));
    std::string deflection = "Selected compatibility method";
    if (code == "direct_integration") deflection = "Double integration of EI v″(x) = M(x)";
    if (code == "moment_area") deflection = "Moment Area Method using areas and first moments of M/EI";
    if (code == "unit_load") deflection = "Unit-load / virtual-work method";
    if (code == "direct_stiffness") deflection = "Matrix-stiffness displacement method";
    return {title_case(method), "Section cuts with dV/dx = -w(x) and dM/dx = V(x)", deflection};
}

Blocks reasoning_map_blocks(const Value& result) {
    const Value scene = record_or_empty(result, "scene_model");
    const auto count = [&](const char* key) { return core::num::integer(static_cast<std::int64_t>(collection_size(scene, key))); };
    CalculationTable t;
    t.title = "Reasoning-to-computation map";
    t.headers = {"Engineering reasoning", "Computational representation", "Student-visible evidence"};
    t.widths = {24, 31, 25};
    t.rows = {
        {"Identify geometry and supports",
         count("nodes") + " node(s), " + count("members") + " member(s), " + count("supports") + " support condition(s)",
         "Structural model and free-body diagram"},
        {"Describe every applied action",
         count("loads") + " saved load object(s): magnitude, direction, location, and load case",
         "Load diagram and equilibrium equations"},
        {"Apply behavior and material assumptions",
         "Member stiffness, releases, section properties, and boundary degrees of freedom",
         "Shear, moment, slope, and deflection relations"},
        {"Solve and recover the response", "Selected method converts the model into compatible algebraic equations",
         "Reaction values, response tables, and diagrams"},
        {"Check the engineering result",
         "Equilibrium, compatibility, and sign conventions are evaluated from the solved model",
         "Verification statements and final summary"},
    };
    return {
        heading("ENGINEERING REASONING → COMPUTATIONAL REPRESENTATION\n"),
        paragraph("This solution follows one traceable workflow: engineering intent is encoded as an interactive "
                  "structural model, translated into governing equations, solved, and returned as values and diagrams "
                  "that can be inspected against the original model."),
        table(std::move(t)),
        paragraph("Interactive link: changing a node, support, load, material, or section in the workspace changes the "
                  "computational representation; rerunning analysis regenerates this complete reasoning trail and its "
                  "diagrams."),
    };
}

namespace {

double real_field(const Value& record, const std::string& key, double fallback) {
    const Value* v = pr::field(record, key);
    return v == nullptr ? fallback : pr::to_real(*v);
}

using core::text::upper;

}  // namespace

Blocks method_deflection_work(const Value& deflection, const std::string& method_name) {
    if (!pr::to_bool(deflection)) return {};
    const double w = real_field(deflection, "load_kNpm", 0.0);
    const double length = real_field(deflection, "span_m", 0.0);
    const double ei = real_field(deflection, "EI_kNm2", 0.0);
    const double end_moment = real_field(deflection, "end_moment_kNm", 0.0);
    const double max_x = real_field(deflection, "max_x_m", length / 2.0);
    const double max_v = real_field(deflection, "max_deflection_m", 0.0);
    const double reaction = w * length / 2.0;
    if (!(length > 0.0) || !(ei > 0.0)) return {};
    CalculationTable t;
    t.title = "Values used in the deflection calculation";
    t.headers = {"Uniform load, w", "Span, L", "Flexural rigidity, EI", "Fixed-end moment"};
    t.widths = {16, 13, 23, 19};
    t.rows = {{f3(w) + " kN/m", f3(length) + " m", f3(ei) + " kN*m²", f3(end_moment) + " kN*m"}};
    return {
        marker(Block::Kind::StartPage),
        heading("DEFLECTION CALCULATION — " + upper(method_name) + "\n"),
        marker(Block::Kind::SelectedDeflectionMethod),
        paragraph(method_name + " supplies the final member-end moments. The elastic curve below is then obtained from "
                                "that M(x), using the fixed-end compatibility conditions—not from a diagram-only "
                                "approximation."),
        table(std::move(t)),
        subheading("1. Bending-moment equation from the final MDM end moments\n"),
        equation("M(x)=-\\frac{wL^2}{12}+\\frac{wL}{2}x-\\frac{w}{2}x^2"),
        equation("M(x)=" + f3(-end_moment) + "+(" + f3(reaction) + ")x-(" + f3(w / 2.0) + ")x^2\\quad \\mathrm{kN\\,m}"),
        subheading("2. Integrate EI v″(x) = M(x) and apply fixed-end compatibility\n"),
        equation("EI\\,v^{\\prime\\prime}(x)=M(x)"),
        equation("EI\\,v^{\\prime}(x)=\\int M(x)\\,dx=-\\frac{wL^2}{12}x+\\frac{wL}{4}x^2-\\frac{w}{6}x^3+C_1"),
        equation("EI\\,v(x)=\\int\\!\\left[EI\\,v^{\\prime}(x)\\right]dx=-\\frac{wL^2}{24}x^2+\\frac{wL}{12}x^3-\\frac{w}{24}x^4+"
                 "C_1x+C_2"),
        equation("v(0)=0,\\quad v^{\\prime}(0)=0\\ \\Longrightarrow\\ C_1=C_2=0"),
        equation("v(L)=0,\\quad v^{\\prime}(L)=0\\quad\\checkmark\\ \\text{(fixed end B)}"),
        subheading("3. Deflection equation and maximum ordinate\n"),
        equation("v(x)=-\\frac{w\\,x^2(L-x)^2}{24EI}"),
        equation("v(x)=-\\frac{" + f3(w) + "\\,x^2(" + f3(length) + "-x)^2}{24(" + f3(ei) + ")}\\quad \\mathrm{m}"),
        equation("v_{\\max}=v(L/2)=-\\frac{wL^4}{384EI}=v(" + f3(max_x) + ")=" + g(max_v, 6) + "\\ \\mathrm{m}"),
    };
}

Blocks moment_distribution_work(const Value& work) {
    const Value fem = record_or_empty(work, "fixed_end_moments_kNm");
    const Value inputs = record_or_empty(work, "fixed_end_moment_inputs");
    const double m_ab = real_field(fem, "M_AB", 0.0), m_ba = real_field(fem, "M_BA", 0.0);
    const double w = real_field(inputs, "w_kNpm", 0.0), length = real_field(inputs, "span_m", 0.0);
    Blocks out{
        marker(Block::Kind::StartPage),
        heading("MOMENT DISTRIBUTION / HARDY CROSS CALCULATION\n"),
        paragraph("The complete moment-distribution record begins with the fixed-end moments caused by the UDL. Because "
                  "both end rotations are fixed, the following support check has zero unbalanced moment; it retains "
                  "those starting moments unchanged."),
        subheading("Fixed-end moments from the applied UDL\n"),
        equation("M_{AB}^{F}=-\\frac{wL^2}{12},\\qquad M_{BA}^{F}=+\\frac{wL^2}{12}"),
        equation("M_{AB}^F=-\\frac{(" + f3(w) + ")(" + f3(length) + ")^2}{12}=" + f3(m_ab) +
                 "\\,\\mathrm{kN\\,m},\\qquad M_{BA}^F=+\\frac{(" + f3(w) + ")(" + f3(length) + ")^2}{12}=" + f3(m_ba) +
                 "\\,\\mathrm{kN\\,m}"),
    };
    const Value stiffness = record_or_empty(work, "member_end_stiffness_kNm_per_rad");
    const Value conditions = record_or_empty(work, "joint_conditions");
    const Value factors = record_or_empty(work, "distribution_factors");
    CalculationTable st;
    st.title = "Member-end stiffness and distribution factors";
    st.headers = {"Joint", "Member end", "K = 4EI/L\n(kN*m/rad)", "Rotation condition", "DF"};
    st.widths = {8, 11, 17, 25, 7};
    st.rows = {
        {"A", "AB", f3(real_field(stiffness, "AB", 0.0)), pr::to_text(field_or(conditions, "A", "Fixed")),
         f3(real_field(factors, "A", 0.0))},
        {"B", "BA", f3(real_field(stiffness, "BA", 0.0)), pr::to_text(field_or(conditions, "B", "Fixed")),
         f3(real_field(factors, "B", 0.0))},
    };
    out.push_back(table(std::move(st)));
    CalculationTable ops;
    ops.title = "Hardy Cross operations";
    ops.headers = {"Cycle", "Joint(s)", "Unbalanced\n(kN*m)", "Distributed\n(kN*m)", "Carry-over\n(kN*m)", "Status"};
    ops.widths = {8, 13, 15, 15, 15, 12};
    ops.rows = {{"Start", "UDL FEM", "—", "—", "—", "FEM applied"}};
    CalculationTable moments;
    moments.title = "Running member-end moments";
    moments.headers = {"Stage", "M_AB\n(kN*m)", "M_BA\n(kN*m)", "Source / result"};
    moments.widths = {12, 16, 16, 31};
    moments.rows = {{"Start", f3(m_ab), f3(m_ba), "Fixed-end moments from the UDL"}};
    const Value cycles_value = field_or(work, "iterations", Value::List{});
    const auto& cycles = list_of(cycles_value);
    for (const Value& cycle : cycles) {
        const std::string n = core::num::integer(pr::to_int(field_or(cycle, "iteration", Value(0))));
        const double unbalanced = real_field(cycle, "unbalanced_kNm", 0.0);
        ops.rows.push_back({n, pr::to_text(field_or(cycle, "joint", "")), f3(unbalanced),
                            f3(real_field(cycle, "distributed_kNm", 0.0)), f3(real_field(cycle, "carry_over_kNm", 0.0)),
                            std::abs(unbalanced) < 1e-09 ? "Converged" : "Continue"});
        moments.rows.push_back({"Cycle " + n, f3(real_field(cycle, "M_AB_kNm", m_ab)), f3(real_field(cycle, "M_BA_kNm", m_ba)),
                                "No change: both end rotations are fixed"});
    }
    out.push_back(table(std::move(ops)));
    out.push_back(table(std::move(moments)));
    for (const Value& cycle : cycles) {
        std::string note = pr::to_text(field_or(cycle, "note", ""));
        const auto first = note.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string::npos) continue;
        note = note.substr(first, note.find_last_not_of(" \t\r\n\f\v") - first + 1);
        out.push_back(paragraph(note));
    }
    out.push_back(subheading("Final member-end moments\n"));
    out.push_back(answer("M_{AB}=" + f3(m_ab) + "\\ \\mathrm{kN\\,m},\\qquad M_{BA}=" + f3(m_ba) + "\\ \\mathrm{kN\\,m}"));
    const Value* deflection = pr::field(work, "deflection");
    for (auto& b : method_deflection_work(deflection ? *deflection : Value(Value::Map{}), "Moment Distribution / Hardy Cross")) {
        out.push_back(std::move(b));
    }
    return out;
}

// --- material and section properties ---------------------------------------------

std::vector<PropertyGroup> property_groups(const Value& assignments, const std::vector<std::int64_t>& member_order) {
    std::vector<std::int64_t> ids = member_order;
    if (ids.empty() && assignments.is_map()) {
        for (const auto& [key, _] : assignments.as_map()) ids.push_back(pr::to_int(Value(key)));
        std::sort(ids.begin(), ids.end());
    }
    std::vector<PropertyGroup> groups;
    std::vector<std::pair<std::int64_t, std::int64_t>> keys;
    for (std::int64_t id : ids) {
        const Value* pair = pr::field(assignments, core::num::integer(id));
        if (pair == nullptr || !pair->is_list() || pair->size() < 2) continue;
        const Value& material = pair->at(0);
        const Value& section = pair->at(1);
        if (!pr::to_bool(material) || !pr::to_bool(section)) continue;
        const std::pair<std::int64_t, std::int64_t> key{pr::to_int(pr::value(material, "id")), pr::to_int(pr::value(section, "id"))};
        const auto it = std::find(keys.begin(), keys.end(), key);
        if (it != keys.end()) {
            groups[static_cast<std::size_t>(it - keys.begin())].members.push_back(id);
            continue;
        }
        keys.push_back(key);
        groups.push_back({{id}, material, section, {}});
    }
    for (auto& group : groups) {
        std::string members;
        for (std::int64_t id : group.members) members += (members.empty() ? "M" : ", M") + core::num::integer(id);
        const Value& m = group.material;
        const Value& s = group.section;
        const auto g5 = [&](const char* key) {
            const Value v = pr::value(s, key, Value());
            return g(v.is_null() ? 0.0 : pr::to_real(v), 5);
        };
        std::string dims;
        const Value params = pr::value(s, "params", Value::Map{});
        if (params.is_map()) {
            for (const auto& [name, value] : params.as_map()) {
                if (!name.ends_with("_mm")) continue;
                double v = 0.0;
                try {
                    v = pr::to_real(value);
                } catch (const core::TypeError&) {
                    continue;
                } catch (const core::ValueError&) {
                    continue;
                }
                std::string short_name;
                for (std::size_t i = 0; i < name.size();) {
                    if (name.compare(i, 3, "_mm") == 0) {
                        i += 3;
                    } else {
                        short_name += name[i++];
                    }
                }
                dims += (dims.empty() ? "" : ", ") + short_name + " = " + g(v, 6) + " mm";
            }
        }
        if (dims.empty()) dims = "Dimensions are not available.";
        group.lines = {
            "Member assignment: " + members + "\n",
            "    Material: " + pr::to_text(pr::value(m, "name", "")) + "    E = " + g(pr::to_real(pr::value(m, "E_MPa")), 5) + " MPa\n",
            "    Section: " + pr::to_text(pr::value(s, "name", "")) + " (" + title_case(pr::to_text(pr::value(s, "type", ""))) +
                ")    Area = " + g5("A_mm2") + " mm²\n",
            "    Inertia: Ixx = " + g5("Ixx_mm4") + " mm⁴    Iyy = " + g5("Iyy_mm4") + " mm⁴\n",
            "    Centroid: x̄ = " + g5("cx_mm") + " mm    ȳ = " + g5("cy_mm") + " mm\n",
            "    Dimensions: " + dims + "\n",
        };
    }
    return groups;
}

// --- narrative free body ------------------------------------------------------------

void draw_narrative_free_body(draw::CanvasOps& canvas, const Value& solution) {
    const double left_x = 80, beam_y = 125, right_x = 540;
    const double span = std::max(pr::to_real(solution.get("span")), 1.0);
    const auto px = [&](const Value& x) { return left_x + (right_x - left_x) * pr::to_real(x) / span; };
    const auto text = [&](double x, double y, const std::string& t, const char* fill, draw::Font font,
                          std::optional<std::string> anchor = std::nullopt) {
        draw::create_text(canvas, x, y, t, fill, std::move(font), std::move(anchor));
    };
    const auto line = [&](const std::vector<double>& pts, const char* fill, std::optional<double> width,
                          std::optional<std::string> arrow = std::nullopt) {
        draw::create_line(canvas, pts, fill, width, std::move(arrow));
    };
    const draw::Font bold10{"Segoe UI", 10, true}, bold11{"Segoe UI", 11, true}, bold9{"Segoe UI", 9, true},
        plain9{"Segoe UI", 9, false};
    text(16, 16, "Free-body diagram", "#0f172a", bold10, "w");
    line({left_x, beam_y, right_x, beam_y}, "#1e293b", 6.0);
    const Value& labels = solution.get("labels");
    if (!labels.is_map() || labels.size() < 2) throw core::IndexError("list index out of range");
    const auto& entries = labels.as_map();
    auto it = entries.begin();
    text(left_x, beam_y - 17, pr::to_text(it->second), "#0f172a", bold11);
    ++it;
    text(right_x, beam_y - 17, pr::to_text(it->second), "#0f172a", bold11);
    {
        draw::ItemOptions o;
        o.outline = "#334155";
        o.fill = "";
        canvas.create(draw::ItemKind::Polygon, {left_x, beam_y, left_x - 16, beam_y + 28, left_x + 16, beam_y + 28}, o);
    }
    line({left_x - 24, beam_y + 33, left_x + 24, beam_y + 33}, "#64748b", std::nullopt);
    {
        draw::ItemOptions o;
        o.outline = "#334155";
        o.fill = "";
        canvas.create(draw::ItemKind::Polygon, {right_x, beam_y, right_x - 16, beam_y + 22, right_x + 16, beam_y + 22}, o);
        draw::ItemOptions w;
        w.outline = "#334155";
        for (double cx : {right_x - 9, right_x + 9}) canvas.create(draw::ItemKind::Oval, {cx - 4, beam_y + 25, cx + 4, beam_y + 33}, w);
    }
    line({right_x - 24, beam_y + 37, right_x + 24, beam_y + 37}, "#64748b", std::nullopt);
    for (const Value& load : list_of(solution.get("loads"))) {
        if (pr::to_text(load.get("kind")) == "point") {
            const double x = px(load.get("x"));
            const double magnitude = pr::to_real(load.get("magnitude"));
            const bool down = magnitude >= 0;
            line(down ? std::vector<double>{x, 42, x, beam_y - 4} : std::vector<double>{x, beam_y - 4, x, 42}, "#dc2626", 2.0, "last");
            text(x, down ? 31 : beam_y + 18, core::num::fixed(std::abs(magnitude), 2) + " kN", "#991b1b", bold9);
        } else {
            const double s = px(load.get("start")), e = px(load.get("end"));
            line({s, 48, e, 48}, "#dc2626", 2.0);
            for (int n = 0; n <= 6; ++n) {
                const double x = s + (e - s) * n / 6.0;
                line({x, 48, x, beam_y - 4}, "#dc2626", std::nullopt, "last");
            }
            text((s + e) / 2, 32, core::num::fixed(std::abs(pr::to_real(load.get("intensity"))), 2) + " kN/m", "#991b1b", bold9);
        }
    }
    const auto& reactions = list_of(solution.get("reactions"));
    for (std::size_t i = 1; i < reactions.size(); ++i) {
        const std::string label = pr::to_text(reactions[i].get("label"));
        const double x = label.starts_with("A") ? left_x : right_x;
        const double value = pr::to_real(reactions[i].get("value"));
        if (!(std::abs(value) > 1e-9)) continue;
        line(value >= 0 ? std::vector<double>{x, beam_y + 58, x, beam_y + 5} : std::vector<double>{x, beam_y + 5, x, beam_y + 58},
             "#15803d", 2.0, "last");
        std::string shown;
        for (char c : label) {
            if (c != '_') shown += c;
        }
        text(x + 22, beam_y + 55, shown, "#166534", bold9);
    }
    line({left_x, 194, right_x, 194}, "#94a3b8", std::nullopt);
    text((left_x + right_x) / 2, 207, "L = " + core::num::fixed(span, 2) + " m", "#475569", plain9);
}

}  // namespace post::legacy
