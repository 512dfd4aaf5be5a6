#include "ui_tk/result_tables.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "solution/numbers.hpp"
#include "solution/post_sections.hpp"
#include "solution/residue.hpp"

namespace ui_tk::result_tables {

namespace {

using core::Value;
using post::polynomial::Piecewise;
using post::polynomial::Point;
using post::polynomial::Side;
using solution::numbers::plain;

constexpr const char* DASH = "\u2014";
constexpr const char* MINUS = "\u2212";
constexpr const char* TIMES = "\u00d7";

std::string trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

using core::text::lower;

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
    return s;
}

std::string without_commas(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ',') out.push_back(c);
    return out;
}

// A record entry as text: texts as they are, numbers by their shortest
// form, anything missing or else empty.
std::string entry_text(const Value& record, const char* key) {
    if (!record.is_map()) return {};
    const Value* v = record.find(key);
    if (v == nullptr || v->is_null()) return {};
    if (v->is_text()) return v->as_text();
    if (v->is_int()) return core::num::integer(v->as_int());
    if (v->is_real()) return core::num::shortest(v->as_real());
    return {};
}

double entry_number(const Value& record, const char* key, double fallback = 0.0) {
    if (!record.is_map()) return fallback;
    const Value* v = record.find(key);
    return v != nullptr && v->is_number() ? v->as_number() : fallback;
}

int entry_int(const Value& record, const char* key) {
    return static_cast<int>(entry_number(record, key, 0.0));
}

const Value::List& entry_list(const Value& record, const char* key) {
    static const Value::List empty;
    if (!record.is_map()) return empty;
    const Value* v = record.find(key);
    return v != nullptr && v->is_list() ? v->as_list() : empty;
}

std::string structure_type(const engine::types::Classification* cls) {
    return cls != nullptr ? cls->structure_type() : std::string();
}

Row extremes_row(const std::string& member, const std::string& symbol, const std::vector<Point>& points,
                 const std::string& unit, const std::string& combination) {
    Point hi = points.front(), lo = points.front();
    for (const Point& p : points) {
        if (p.second > hi.second) hi = p;
        if (p.second < lo.second) lo = p;
    }
    return {member, symbol, plain(hi.second), plain(hi.first), plain(lo.second), plain(lo.first), unit, combination};
}

const post::member_fields::MemberFields* field_of(const solver::result::AnalysisResult& result, int id) {
    return result.fields.contains(id) ? &result.fields.at(id) : nullptr;
}

// The points of a field with each value that is residue beside the field
// about its member written 0 (the moment at a hinge, the shear in the
// middle of a symmetric span that the conversion of its loads left
// −1.261 × 10⁻⁵ kN).
std::vector<Point> cleaned(std::vector<Point> points, const solution::residue::FieldSizes& sizes, int member,
                           solution::residue::Field field) {
    for (Point& p : points) p.second = sizes.clean(member, field, p.second);
    return points;
}

std::vector<Point> axial_points(const model::structure::Member& m, const solver::result::AnalysisResult& result,
                                const solution::residue::FieldSizes& sizes) {
    if (const auto* f = field_of(result, m.id()))
        return cleaned(_field_points(f->N), sizes, m.id(), solution::residue::Field::N);
    return {Point{0.0, result.axial.get(m.id(), 0.0)}};
}

std::optional<std::size_t> column_index(const std::vector<std::string>& cols, std::string_view heading) {
    const auto it = std::find(cols.begin(), cols.end(), heading);
    if (it == cols.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cols.begin());
}

std::size_t require_column(const std::vector<std::string>& cols, std::string_view heading) {
    const auto k = column_index(cols, heading);
    if (!k) throw core::KeyError("'" + std::string(heading) + "' is not a column of the table");
    return *k;
}

std::string strip_leading_minus(const std::string& cell) {
    std::string_view s = cell;
    for (;;) {
        if (s.starts_with("-")) s.remove_prefix(1);
        else if (s.starts_with(MINUS)) s.remove_prefix(std::string_view(MINUS).size());
        else break;
    }
    return std::string(s);
}

// Removes the column `k` from the headings and from every row that has it.
void drop_column(std::vector<std::string>& cols, Rows& rows, std::size_t k) {
    cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(k));
    for (Row& r : rows)
        if (k < r.size()) r.erase(r.begin() + static_cast<std::ptrdiff_t>(k));
}

// The next UTF-8 code point of `s` from `at` (its byte length).
std::size_t code_point_length(std::string_view s, std::size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return std::min(n, s.size() - at);
}

}  // namespace

const std::set<std::string, std::less<>>& TEXT_COLUMNS() {
    static const std::set<std::string, std::less<>> set{
        "Direction", "To",     "Unit",     "Component", "From",   "Support",          "Quantity", "Analysed as",
        "Joint",     "Location", "Type", "End",       "Member", "Load Combination", "State"};
    return set;
}

// ---------------------------------------------------------------------------
// Member ordinates and reaction sense

std::string reaction_direction(std::string_view component, double value, double angle_deg) {
    if (!(std::fabs(value) >= 1e-9)) return DASH;
    const bool positive = value > 0.0;
    if (component == "Rx") return positive ? "\u2192 right" : "\u2190 left";
    if (component == "Ry") return positive ? "\u2191 up" : "\u2193 down";
    if (component == "Mz") return positive ? "\u21ba counter-clockwise" : "\u21bb clockwise";
    const double angle = core::num::floor_mod(positive ? angle_deg : angle_deg + 180.0, 360.0);
    constexpr std::pair<double, const char*> axes[] = {
        {0.0, "\u2192 right"}, {90.0, "\u2191 up"}, {180.0, "\u2190 left"}, {270.0, "\u2193 down"}};
    for (const auto& [axis, text] : axes) {
        const double d = std::fabs(angle - axis);
        if (std::min(d, 360.0 - d) < 1e-6) return text;
    }
    return "at " + plain(angle, 1) + "\u00b0 from +x";
}

std::vector<Point> _field_points(const Piecewise& f) {
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<Point> out;
    for (const Point& p : f.extrema()) {
        // fixed() never writes "-0.0000000000", so -0 and 0 share a key.
        auto key = std::make_pair(core::num::fixed(p.first, 10), core::num::fixed(p.second, 10));
        if (!seen.insert(std::move(key)).second) continue;
        out.push_back(p);
    }
    std::stable_sort(out.begin(), out.end());
    return out;
}

std::vector<Ordinate> _start_mid_max_end(const Piecewise& f, double length) {
    const auto points = _field_points(f);
    Point peak{0.0, f(0.0, Side::Right)};
    if (!points.empty()) {
        peak = points.front();
        for (const Point& p : points)
            if (std::fabs(p.second) > std::fabs(peak.second)) peak = p;
    }
    const double mid = length / 2.0;
    return {{"Start", 0.0, f(0.0, Side::Right)},
            {"Midspan", mid, f(mid, Side::Right)},
            {"Maximum", peak.first, peak.second},
            {"End", length, f(length, Side::Left)}};
}

// ---------------------------------------------------------------------------
// Cable tables and governing combination

std::vector<ResultTable> _cable_tables(const model::structure::StructuralModel& /*model*/,
                                       const solver::result::AnalysisResult& result,
                                       const solution::labels::Labels& lb) {
    const Value& rec = result.record;
    std::vector<ResultTable> out;

    ResultTable reactions{"Reactions", {"Support", "Type", "Component", "Value", "Unit"}, {}};
    for (const auto& r : result.reactions)
        reactions.rows.push_back({lb.n(r.node), "pin", lb.reaction_text(r.node, r.component), plain(r.value), "kN"});
    out.push_back(std::move(reactions));

    ResultTable summary{"Cable Summary", {"Quantity", "Value", "Unit"}, {}};
    summary.rows.push_back({"Horizontal tension H", plain(entry_number(rec, "H")), "kN"});
    summary.rows.push_back({"Maximum tension", plain(entry_number(rec, "T_max")), "kN"});
    summary.rows.push_back({"Tension at left support", plain(entry_number(rec, "T_a")), "kN"});
    summary.rows.push_back({"Tension at right support", plain(entry_number(rec, "T_b")), "kN"});
    summary.rows.push_back({"Cable length", plain(entry_number(rec, "length"), 3), "m"});
    summary.rows.push_back({"Sag", plain(entry_number(rec, "sag"), 3), "m"});
    out.push_back(std::move(summary));

    ResultTable tension{"Cable Tension", {"Member", "From", "To", "Tension (kN)"}, {}};
    for (const Value& s : entry_list(rec, "segments"))
        tension.rows.push_back({lb.m(entry_int(s, "member")), lb.n(entry_int(s, "i")), lb.n(entry_int(s, "j")),
                                plain(entry_number(s, "T"))});
    out.push_back(std::move(tension));

    ResultTable shape{"Cable Shape", {"Joint", "x (m)", "Drawn y (m)", "Loaded y (m)", "Tension (kN)"}, {}};
    for (const Value& r : entry_list(rec, "rows"))
        shape.rows.push_back({lb.n(entry_int(r, "node")), plain(entry_number(r, "x"), 3),
                              plain(entry_number(r, "drawn_y"), 3), plain(entry_number(r, "y"), 3),
                              plain(entry_number(r, "T"))});
    out.push_back(std::move(shape));
    return out;
}

std::string _governing_combination(const solver::result::AnalysisResult& result) {
    const Value& rec = result.record;
    const auto with_formula = [&](const std::string& name) {
        const std::string formula = trim(entry_text(rec, "load_combination_formula"));
        if (formula.empty() || formula == DASH) return name;
        return name + ": " + formula;
    };
    const std::string name = trim(entry_text(rec, "load_combination_name"));
    if (!name.empty()) return with_formula(name);
    const std::string type = lower(trim(entry_text(rec, "load_case_type")));
    const std::string case_name = trim(result.load_case_name);
    if (type == "load combination" && !case_name.empty()) return with_formula(case_name);
    const std::string l = lower(case_name);
    if (case_name.empty() || l == "basic load case" || l == "none" || l == "basic loads" ||
        l == "current basic load case")
        return "None";
    return case_name;
}

// ---------------------------------------------------------------------------
// Result table builder

std::vector<std::string> _displacement_header(bool real, bool truss) {
    if (real) return {"Joint", "ux (mm)", "uy (mm)", "\u03b8 (rad)"};
    if (truss) return {"Joint", "ux (kN\u00b7m / EA)", "uy (kN\u00b7m / EA)", "\u03b8 (kN / EA)"};
    return {"Joint", "ux (kN\u00b7m\u00b3 / EI)", "uy (kN\u00b7m\u00b3 / EI)", "\u03b8 (kN\u00b7m\u00b2 / EI)"};
}

std::string _location(double x, double length) {
    const double tol = 1e-9 * std::max(length, 1.0);
    if (std::fabs(x) <= tol) return "Start";
    if (std::fabs(x - length) <= tol) return "End";
    return "Interior";
}

std::vector<ResultTable> tables(const model::structure::StructuralModel& model,
                                const solver::result::AnalysisResult& result,
                                const engine::types::Classification* cls) {
    const auto lb = solution::labels::make_labels(model);
    const std::string type = structure_type(cls);
    if (type == "cable") return _cable_tables(model, result, lb);
    const std::string combination = _governing_combination(result);
    std::vector<ResultTable> out;
    // Each value judged beside those of its kind about its member or joint.
    const solution::residue::FieldSizes sizes(model, result.fields);

    // Reactions
    ResultTable reactions{"Reactions",
                          {"Support", "Type", "Component", "Value", "Unit", "Direction", "Load Combination"},
                          {}};
    for (const auto& r : result.reactions) {
        const double angle = r.angle_deg.value_or(90.0);
        const auto support = model.support_at(r.node);
        reactions.rows.push_back({lb.n(r.node), support ? support->kind() : std::string(DASH),
                                  lb.reaction_text(r.node, r.component, angle), plain(r.value),
                                  r.component == "Mz" ? "kN\u00b7m" : "kN",
                                  reaction_direction(r.component, r.value, angle), combination});
    }
    out.push_back(std::move(reactions));

    // Member-load transfer of a truss
    bool transfer = false;
    std::set<int> beam_columns;
    if (type == "truss" && result.record.is_map()) {
        const Value* t = result.record.find("member_load_transfer");
        if (t != nullptr && t->is_map() && !t->as_map().empty()) {
            transfer = true;
            for (const Value& id : entry_list(*t, "beam_columns"))
                if (id.is_number()) beam_columns.insert(static_cast<int>(id.as_number()));
        }
    }

    // Axial rows
    Rows axial_rows;
    for (const auto& m : model.members()) {
        const auto* field = field_of(result, m.id());
        const auto points = axial_points(m, result, sizes);
        for (const auto& [x, n] : points) {
            const std::string state = n > 1e-9 ? "Tension" : n < -1e-9 ? "Compression" : "Zero-force";
            const auto& A = m.A();
            const std::string stress = A && *A != 0.0 ? plain(n / *A / 1000.0, 3) : std::string(DASH);
            const std::string analysed = !transfer ? std::string(DASH)
                                         : beam_columns.contains(m.id()) ? "Beam-column (pinned ends)"
                                                                         : "Axial-only";
            axial_rows.push_back({lb.m(m.id()), field ? _location(x, field->L) : std::string("Member"),
                                  field ? plain(x) : std::string(DASH), plain(n), "kN", state, stress, analysed,
                                  combination});
        }
    }

    // Shear and Moment, with the V and M extremes rows
    Rows extremes;
    struct Quantity {
        const char* title;
        const char* symbol;
        const char* unit;
    };
    for (const Quantity q : {Quantity{"Shear", "V", "kN"}, Quantity{"Moment", "M", "kN\u00b7m"}}) {
        Rows rows;
        for (const auto& m : model.members()) {
            const auto* field = field_of(result, m.id());
            if (field == nullptr) continue;
            const Piecewise& f = q.symbol[0] == 'V' ? field->V : field->M;
            const auto kind = q.symbol[0] == 'V' ? solution::residue::Field::V : solution::residue::Field::M;
            const auto points = cleaned(_field_points(f), sizes, m.id(), kind);
            for (const Ordinate& o : _start_mid_max_end(f, field->L))
                rows.push_back({lb.m(m.id()), o.word, plain(o.x), plain(field->L - o.x),
                                plain(sizes.clean(m.id(), kind, o.value)), q.unit, combination});
            if (!points.empty()) extremes.push_back(extremes_row(lb.m(m.id()), q.symbol, points, q.unit, combination));
        }
        out.push_back({q.title,
                       {"Member", "Location", "x from start (m)", "x from end (m)", "Value", "Unit", "Load Combination"},
                       std::move(rows)});
    }

    out.push_back({"Axial",
                   {"Member", "Location", "x from start (m)", "Value", "Unit", "State", "Stress (MPa)", "Analysed as",
                    "Load Combination"},
                   std::move(axial_rows)});

    for (const auto& m : model.members()) {
        const auto points = axial_points(m, result, sizes);
        if (!points.empty()) extremes.push_back(extremes_row(lb.m(m.id()), "N", points, "kN", combination));
    }
    out.push_back({"Extremes",
                   {"Member", "Quantity", "Maximum", "x at maximum (m)", "Minimum", "x at minimum (m)", "Unit",
                    "Load Combination"},
                   std::move(extremes)});

    // Displacements
    bool real = true;
    if (result.record.is_map())
        if (const Value* v = result.record.find("displacements_real"); v != nullptr && v->is_bool()) real = v->as_bool();
    const bool truss = type == "truss";
    const std::string suffix = truss ? "/EA" : "/EI";
    Rows disp;
    const solver::result::Displacements none;
    const solution::residue::DisplacementSizes about(model, result.displacements ? *result.displacements : none,
                                                     result.fields);
    // A determinate frame whose truss members stretch, without E, A and I:
    // each value over the stiffnesses it depends on, as the worked solution
    // prints it.
    namespace pd = solution::post_sections::detail;
    const pd::StiffnessParts parts =
        truss || cls == nullptr
            ? pd::StiffnessParts{}
            : pd::printed_parts(model, cls->degree(), real, result.displacements ? *result.displacements : none);
    const auto over_parts = [](const pd::Coefficients& c, int decimals) {
        std::string out;
        if (c.of_EI != 0.0) out = plain(c.of_EI, decimals) + "/EI";
        if (c.of_EA != 0.0) {
            if (out.empty()) out = plain(c.of_EA, decimals) + "/EA";
            else out += std::string(c.of_EA < 0.0 ? " - " : " + ") + plain(std::abs(c.of_EA), decimals) + "/EA";
        }
        return out.empty() ? std::string("0") : out;
    };
    for (int node : model.used_node_ids()) {
        solver::result::JointDisplacement d{};
        if (result.displacements)
            d = about.clean(node, result.displacements->get(node, d));
        if (parts.ok && parts.joints.contains(node)) {
            const pd::JointParts& p = parts.joints.at(node);
            disp.push_back({lb.n(node), over_parts(p.ux, 3), over_parts(p.uy, 3), over_parts(p.rz, 6)});
        } else if (real)
            disp.push_back({lb.n(node), plain(d.ux * 1000.0, 3), plain(d.uy * 1000.0, 3), plain(d.rz, 6)});
        else
            disp.push_back({lb.n(node), plain(d.ux, 3) + suffix, plain(d.uy, 3) + suffix, plain(d.rz, 6) + suffix});
    }
    std::vector<std::string> header = _displacement_header(real, truss);
    if (parts.ok) {
        header = {"Joint", "ux (kN\u00b7m\u00b3 / EI, kN\u00b7m / EA)", "uy (kN\u00b7m\u00b3 / EI, kN\u00b7m / EA)",
                  "\u03b8 (kN\u00b7m\u00b2 / EI, kN / EA)"};
    }
    out.push_back({"Displacements", std::move(header), std::move(disp)});
    return out;
}

// ---------------------------------------------------------------------------
// Tables trimmed for display

std::optional<double> read_decimal(std::string_view text) {
    const std::string s = trim(text);
    std::size_t k = 0;
    const auto digits = [&] {
        const std::size_t from = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
        return k - from;
    };
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    std::size_t mantissa = digits();
    if (k < s.size() && s[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (digits() == 0) return std::nullopt;
    }
    if (k != s.size()) return std::nullopt;
    // Digits that overflow ("55e662") are no number of a table.
    const std::optional<double> value = core::num::parse_real(s);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool _is_zero(std::string_view text) {
    const auto v = read_decimal(without_commas(text));
    return v && std::fabs(*v) < 1e-9;
}

std::optional<double> _number(std::string_view text) {
    const std::string s = trim(without_commas(replace_all(std::string(text), MINUS, "-")));
    const std::size_t at = s.find(TIMES);
    if (at == std::string::npos) return read_decimal(s);
    const auto mantissa = read_decimal(std::string_view(s).substr(0, at));
    std::string power = trim(std::string_view(s).substr(at + std::string_view(TIMES).size()));
    // Drop the "10" (two characters, not compared).
    std::size_t skip = 0;
    for (int n = 0; n < 2 && skip < power.size(); ++n) skip += code_point_length(power, skip);
    power = power.substr(skip);
    static const std::pair<const char*, char> superscript[] = {
        {"\u2070", '0'}, {"\u00b9", '1'}, {"\u00b2", '2'}, {"\u00b3", '3'}, {"\u2074", '4'}, {"\u2075", '5'},
        {"\u2076", '6'}, {"\u2077", '7'}, {"\u2078", '8'}, {"\u2079", '9'}, {"\u207b", '-'}};
    for (const auto& [from, to] : superscript) power = replace_all(power, from, std::string(1, to));
    power = trim(power);
    std::size_t k = 0;
    if (k < power.size() && (power[k] == '+' || power[k] == '-')) ++k;
    if (k == power.size()) return std::nullopt;
    for (std::size_t i = k; i < power.size(); ++i)
        if (power[i] < '0' || power[i] > '9') return std::nullopt;
    const auto exponent = core::num::parse_integer(power);
    if (!mantissa || !exponent) return std::nullopt;
    const double value = *mantissa * std::pow(10.0, static_cast<double>(*exponent));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::pair<std::vector<std::string>, Rows> _truss_member_forces(const std::vector<std::string>& cols,
                                                                const Rows& rows) {
    const std::size_t member = require_column(cols, "Member");
    require_column(cols, "Location");
    const std::size_t force = require_column(cols, "Force");
    const auto cell = [](const Row& r, std::size_t k) { return k < r.size() ? r[k] : std::string(); };

    std::vector<std::string> order;
    std::map<std::string, std::vector<const Row*>> groups;
    for (const Row& r : rows) {
        auto& g = groups[cell(r, member)];
        if (g.empty()) order.push_back(cell(r, member));
        g.push_back(&r);
    }
    for (const auto& [name, g] : groups)
        for (const Row* r : g)
            if (cell(*r, force) != cell(*g.front(), force)) return {cols, rows};

    std::vector<bool> keep(cols.size(), true);
    for (std::size_t k = 0; k < cols.size(); ++k)
        if (cols[k] == "Location" || cols[k] == "x from start (m)") keep[k] = false;
    if (const auto a = column_index(cols, "Analysed as")) {
        const bool all_empty = std::all_of(rows.begin(), rows.end(), [&](const Row& r) {
            const std::string c = cell(r, *a);
            return c == DASH || c == "-" || c.empty();
        });
        if (all_empty) keep[*a] = false;
    }
    std::string force_unit;
    bool has_unit = false;
    if (const auto u = column_index(cols, "Unit")) {
        std::set<std::string> units;
        for (const Row& r : rows) units.insert(cell(r, *u));
        if (units.size() == 1) {
            keep[*u] = false;
            has_unit = true;
            force_unit = *units.begin();
        }
    }
    const auto stress = column_index(cols, "Stress (MPa)");

    Rows out;
    for (const std::string& name : order) {
        Row first = *groups[name].front();
        first.resize(std::max(first.size(), cols.size()));
        if (stress)
            if (const auto v = _number(first[*stress])) first[*stress] = core::num::fixed(std::fabs(*v), 3);
        if (_is_zero(first[force])) first[force] = "0.00";
        Row row;
        for (std::size_t k = 0; k < cols.size(); ++k)
            if (keep[k]) row.push_back(first[k]);
        out.push_back(std::move(row));
    }
    std::vector<std::string> headings;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        if (!keep[k]) continue;
        if (k == force && has_unit && !force_unit.empty()) headings.push_back("Force (" + force_unit + ")");
        else headings.push_back(cols[k]);
    }
    return {std::move(headings), std::move(out)};
}

namespace {

// The "Value" cells of a table with a `sense` column without their leading
// minus, under `heading`.
void unsign(std::vector<std::string>& cols, Rows& rows, const char* sense, const char* heading) {
    const auto v = column_index(cols, "Value");
    if (!column_index(cols, sense) || !v) return;
    for (Row& r : rows)
        if (*v < r.size()) r[*v] = strip_leading_minus(r[*v]);
    cols[*v] = heading;
}

}  // namespace

ResultTable reaction_sizes(ResultTable table) {
    if (table.title == "Reactions") unsign(table.columns, table.rows, "Direction", "Size");
    return table;
}

std::vector<ResultTable> for_display(const std::vector<ResultTable>& table_list,
                                     const engine::types::Classification* cls) {
    const bool truss = structure_type(cls) == "truss";
    std::vector<ResultTable> out;
    for (const ResultTable& t : table_list) {
        std::vector<std::string> cols = t.columns;
        Rows rows = t.rows;
        const auto fifth = [](const Row& r) { return r.size() > 4 ? r[4] : std::string(); };
        if (truss && (t.title == "Shear" || t.title == "Moment") &&
            std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return _is_zero(fifth(r)); }))
            continue;
        if (truss && t.title == "Extremes") {
            std::erase_if(rows, [](const Row& r) {
                return r.size() > 4 && (r[1] == "V" || r[1] == "M") && _is_zero(r[2]) && _is_zero(r[4]);
            });
        }
        if (const auto k = column_index(cols, "Load Combination")) {
            if (std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return *k < r.size() && r[*k] == "None"; }))
                drop_column(cols, rows, *k);
        }
        if (t.title == "Reactions") unsign(cols, rows, "Direction", "Size");
        if (t.title == "Axial") unsign(cols, rows, "State", "Force");
        if (t.title == "Axial" && truss) std::tie(cols, rows) = _truss_member_forces(cols, rows);
        std::string title = t.title == "Axial" ? "Member forces (T/C)" : t.title == "Extremes" ? "Largest values" : t.title;
        out.push_back({std::move(title), std::move(cols), std::move(rows)});
    }
    return out;
}

}  // namespace ui_tk::result_tables
