#include "utils/preferences.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "platform/os/os.hpp"
#include "utils/applog.hpp"
#include "utils/paths.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>

namespace utils::preferences {

namespace fs = std::filesystem;
using core::Value;

namespace {

// ---------------------------------------------------------------------------
// UTF-8 text helpers.  White space: the ASCII white-space characters, the
// information separators and the Unicode space and line separators.

// Decodes the code point at `i` and its length; invalid bytes count as one
// character of their own.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    len = 1;
    if (c < 0x80) return c;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    if (i + n > s.size()) return 0xFFFD;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    len = n;
    return cp;
}

bool is_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string strip(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        const std::uint32_t cp = decode(s, i, len);
        if (!is_space(cp)) {
            if (!seen) begin = i;
            seen = true;
            end = i + len;
        }
        i += len;
    }
    return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

// Every run of white space made one blank, none at the ends.
std::string collapse_space(std::string_view s) {
    std::string out;
    bool pending = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        const std::uint32_t cp = decode(s, i, len);
        if (is_space(cp)) {
            pending = !out.empty();
        } else {
            if (pending) out += ' ';
            pending = false;
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        std::size_t len = 0;
        decode(s, i, len);
        i += len;
    }
    return n;
}

std::string first_chars(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n) {
        std::size_t len = 0;
        decode(s, i, len);
        i += len;
    }
    return std::string(s.substr(0, i));
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool matches_hex(std::string_view s) {
    if (s.size() != 7 || s[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (hex_digit(s[i]) < 0) return false;
    }
    return true;
}

// The text form of a form value, with a missing or empty one as "".
std::string form_text(const Value* v) {
    if (!v || v->is_null()) return "";
    if (v->is_text()) return v->as_text();
    if (v->is_bool()) return v->as_bool() ? "True" : "";
    if (v->is_int()) return v->as_int() == 0 ? "" : v->str();
    if (v->is_real()) return v->as_real() == 0.0 ? "" : v->str();
    return v->str();
}

const Value* member(const Value& map, const std::string& key) {
    return map.is_map() ? map.find(key) : nullptr;
}

// ---------------------------------------------------------------------------
// Schema tables.

Value make_defaults() {
    Value::Map general{{"units", "SI"}, {"practice_first", false}, {"auto_update_check", true}};
    Value::Map exp{{"folder", ""},
                   {"paper", std::string(DEFAULT_PAPER)},
                   {"footer_left", std::string(DEFAULT_FOOTER_LEFT)},
                   {"footer_center", ""},
                   {"page_numbers", true},
                   {"quiz_solution", true}};
    Value::Map drafting{{"grid_spacing", 1.0},
                        {"snap", false},
                        {"crosshair_visible", true},
                        {"crosshair_dashed", false},
                        {"crosshair_small", false}};
    Value::Map canvas{{"background", "#0f1115"}, {"grid", "#1a1f29"},      {"member", "#eab308"},
                      {"truss_member", "#2dd4bf"}, {"node", "#16a34a"},    {"support", "#e5e7eb"},
                      {"selection", "#2563eb"},  {"load", "#22c55e"},      {"dimension", "#7dd3fc"},
                      {"crosshair", "#4ade80"},  {"label", "#e5e7eb"}};
    Value::Map diagrams{{"moment_pos", "#16a34a"}, {"moment_neg", "#dc2626"}, {"shear_pos", "#16a34a"},
                        {"shear_neg", "#dc2626"},  {"axial_pos", "#16a34a"},  {"axial_neg", "#dc2626"},
                        {"deflected", "#7c3aed"},  {"member", "#0f172a"},     {"load", "#b91c1c"},
                        {"reaction", "#1d4ed8"},   {"tension", "#1d4ed8"},    {"compression", "#b91c1c"}};
    return Value::Map{{"general", general},
                      {"export", exp},
                      {"drafting", drafting},
                      {"canvas", canvas},
                      {"diagrams", diagrams}};
}

Value make_labels() {
    Value::Map canvas{{"background", "Canvas background"},
                      {"grid", "Grid lines"},
                      {"member", "Members"},
                      {"truss_member", "Truss members"},
                      {"node", "Nodes"},
                      {"support", "Supports"},
                      {"selection", "Selected members"},
                      {"load", "Loads"},
                      {"dimension", "Dimensions"},
                      {"crosshair", "Crosshair"},
                      {"label", "Node / member labels"}};
    Value::Map diagrams{{"moment_pos", "Bending moment (+)"},
                        {"moment_neg", "Bending moment (\u2212)"},
                        {"shear_pos", "Shear (+)"},
                        {"shear_neg", "Shear (\u2212)"},
                        {"axial_pos", "Axial force (+)"},
                        {"axial_neg", "Axial force (\u2212)"},
                        {"deflected", "Deflected shape"},
                        {"member", "Members and text"},
                        {"load", "Applied loads"},
                        {"reaction", "Reactions"},
                        {"tension", "Truss tension"},
                        {"compression", "Truss compression"}};
    return Value::Map{{"canvas", canvas}, {"diagrams", diagrams}};
}

// ---------------------------------------------------------------------------
// The values in use.

using Snapshot = std::shared_ptr<const Value>;

// The snapshot in use, read from any thread: a reader copies the pointer
// out under `g_cache_mutex` and then reads the values it points to, which
// nothing changes; a writer puts a whole new snapshot in its place.
Snapshot g_cache;
std::mutex g_cache_mutex;  // guards g_cache only, held for a pointer copy
std::mutex g_write_mutex;  // one filler or writer at a time

Snapshot cached() {
    std::lock_guard<std::mutex> guard(g_cache_mutex);
    return g_cache;
}

void publish(Snapshot snap) {
    std::lock_guard<std::mutex> guard(g_cache_mutex);
    g_cache.swap(snap);
    // the snapshot replaced is let go after the lock, in `snap`
}

Snapshot current() {
    Snapshot snap = cached();
    if (snap) return snap;
    std::lock_guard<std::mutex> guard(g_write_mutex);
    snap = cached();
    if (snap) return snap;
    const Value file = detail::read_file();
    const Value* prefs = file.find("preferences");
    snap = std::make_shared<const Value>(normalize(prefs ? *prefs : Value()));
    publish(snap);
    return snap;
}

std::string text_value(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

}  // namespace

// ---------------------------------------------------------------------------
// Schema

const Value& defaults() {
    static const Value table = make_defaults();
    return table;
}

const Value& labels() {
    static const Value table = make_labels();
    return table;
}

// ---------------------------------------------------------------------------
// Accessors

Value get(std::string_view section, std::string_view key) {
    const Snapshot snap = current();
    return snap->get(std::string(section)).get(std::string(key));
}

std::string paper() { return text_value(get("export", "paper")); }

std::pair<double, double> paper_inches(std::optional<std::string_view> name) {
    const std::string chosen = (name && !name->empty()) ? std::string(*name) : paper();
    for (const auto& format : PAPER_FORMATS) {
        if (format.name == chosen) return {format.width_in, format.height_in};
    }
    return {PAPER_FORMATS[0].width_in, PAPER_FORMATS[0].height_in};
}

FooterParts footer_parts(std::string_view /*title*/, bool quiz) {
    const Snapshot snap = current();
    const Value& exp = snap->get("export");
    FooterParts parts;
    parts.left = text_value(exp.get("footer_left"));
    for (const auto old : OLD_FOOTER_LEFTS) {
        if (parts.left == old) parts.left = std::string(DEFAULT_FOOTER_LEFT);
    }
    if (quiz && parts.left == DEFAULT_FOOTER_LEFT) parts.left = std::string(QUIZ_FOOTER_LEFT);
    parts.center = text_value(exp.get("footer_center"));
    const Value& numbers = exp.get("page_numbers");
    parts.page_numbers = numbers.is_bool() ? numbers.as_bool() : true;
    return parts;
}

std::pair<Rgb, Rgb> diagram_colors(std::string_view quantity) {
    std::string prefix = "moment";
    if (!quantity.empty()) {
        char first = quantity[0];
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
        for (const auto& entry : DIAGRAM_KEYS) {
            if (entry.letter == first) prefix = std::string(entry.prefix);
        }
    }
    const Snapshot snap = current();
    const Value& diagrams = snap->get("diagrams");
    return {hex_to_rgb(text_value(diagrams.get(prefix + "_pos"))),
            hex_to_rgb(text_value(diagrams.get(prefix + "_neg")))};
}

std::optional<std::string> export_dir() {
    const Value folder = get("export", "folder");
    const std::string text = strip(form_text(&folder));
    if (text.empty()) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(fs::path(text), ec)) return std::nullopt;
    return text;
}

Value save_dialog_options(Value options) {
    if (options.is_null()) options = Value::Map{};
    if (!options.is_map()) throw core::TypeError(std::string("expected dict, got ") + options.type_name());
    if (auto dir = export_dir(); dir && !options.contains("initialdir")) options["initialdir"] = *dir;
    return options;
}

Rgb hex_to_rgb(std::string_view value) {
    std::string s = strip(value);
    std::size_t skip = 0;
    while (skip < s.size() && s[skip] == '#') ++skip;
    s.erase(0, skip);
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = 2 * i < s.size() ? hex_digit(s[2 * i]) : -1;
        const int lo = 2 * i + 1 < s.size() ? hex_digit(s[2 * i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            throw core::ValueError("invalid colour '" + std::string(value) + "': expected #RRGGBB");
        }
        out[i] = hi * 16 + lo;
    }
    return out;
}

bool valid_hex(std::string_view value) { return matches_hex(strip(value)); }
bool valid_hex(const char* value) { return value && valid_hex(std::string_view(value)); }
bool valid_hex(const Value& value) { return value.is_text() && valid_hex(std::string_view(value.as_text())); }

// ---------------------------------------------------------------------------
// Storage

namespace detail {

fs::path settings_path() { return utils::paths::roaming_dir() / "settings.json"; }

Value read_file() {
    try {
        const std::string bytes = platform::os::read_file(settings_path());
        Value top = core::json::parse(bytes);
        if (top.is_map()) return top;
    } catch (...) {
        // missing, unreadable or damaged: nothing is reported
    }
    return Value::Map{};
}

Value clean_value(std::string_view section, std::string_view key, const Value& value) {
    const Value& fallback = defaults().get(std::string(section)).get(std::string(key));
    if (fallback.is_bool()) return value.is_bool() ? value : fallback;
    if (fallback.is_real()) {
        std::optional<double> real;
        if (value.is_number()) real = value.as_number();
        else if (value.is_bool()) real = value.as_bool() ? 1.0 : 0.0;
        else if (value.is_text()) real = core::num::parse_real(value.as_text());
        if (!real || !std::isfinite(*real) || !(*real > 0.0)) return fallback;
        return *real;
    }
    if (section == "canvas" || section == "diagrams") {
        if (!valid_hex(value)) return fallback;
        return lower_ascii(strip(value.as_text()));
    }
    if (!value.is_text()) return fallback;
    const std::string& text = value.as_text();
    if (key == "units") return (text == "SI" || text == "EN") ? value : fallback;
    if (key == "paper") {
        for (const auto& format : PAPER_FORMATS) {
            if (format.name == text) return value;
        }
        return fallback;
    }
    if (key == "footer_left" || key == "footer_center") return first_chars(collapse_space(text), MAX_FOOTER);
    return strip(text);
}

std::string to_file_text(const Value& top) {
    core::json::WriteOptions options;
    options.indent = 2;
    options.key_separator = ": ";
    options.ensure_ascii = false;
    options.allow_nan = true;  // other members may hold NaN or Infinity
#ifdef _WIN32
    options.newline = "\r\n";
#endif
    return core::json::dump(top, options);
}

}  // namespace detail

Value load(bool refresh) {
    if (refresh) {
        std::lock_guard<std::mutex> guard(g_write_mutex);
        const Value file = detail::read_file();
        const Value* prefs = file.find("preferences");
        publish(std::make_shared<const Value>(normalize(prefs ? *prefs : Value())));
    }
    return *current();
}

Value normalize(const Value& data) {
    Value out = defaults();
    if (!data.is_map()) return out;
    for (auto& [section, keys] : out.as_map()) {
        const Value* given = data.find(section);
        if (!given || !given->is_map()) continue;
        for (auto& [key, value] : keys.as_map()) {
            if (const Value* v = given->find(key)) value = detail::clean_value(section, key, *v);
        }
    }
    return out;
}

std::vector<Problem> validate(const Value& prefs) {
    std::vector<Problem> problems;
    for (const char* section : {"canvas", "diagrams"}) {
        const Value* colours = member(prefs, section);
        if (!colours || !colours->is_map()) continue;
        const Value& known = labels().get(section);
        for (const auto& [key, value] : colours->as_map()) {
            if (valid_hex(value)) continue;
            const Value* label = known.find(key);
            problems.push_back({section, key, (label ? label->as_text() : key) + ": use the format #RRGGBB."});
        }
    }

    const Value* drafting = member(prefs, "drafting");
    const Value* grid = drafting ? member(*drafting, "grid_spacing") : nullptr;
    bool grid_ok = false;
    if (grid) {
        std::string text = grid->is_text() ? grid->as_text() : grid->str();
        for (char& c : text) {
            if (c == ',') c = '.';
        }
        const std::optional<double> v = core::num::parse_real(text);
        grid_ok = v && *v > 0.0 && !std::isinf(*v);
    }
    if (!grid_ok) problems.push_back({"drafting", "grid_spacing", "Grid spacing must be a number greater than zero."});

    const Value* exp = member(prefs, "export");
    const std::string folder = strip(form_text(exp ? member(*exp, "folder") : nullptr));
    if (!folder.empty()) {
        std::error_code ec;
        if (!fs::is_directory(fs::path(folder), ec)) {
            problems.push_back(
                {"export", "folder", "The export folder does not exist. Choose another folder or clear it."});
        }
    }

    const Value* paper_value = exp ? member(*exp, "paper") : nullptr;
    bool paper_ok = false;
    if (paper_value && paper_value->is_text()) {
        for (const auto& format : PAPER_FORMATS) {
            if (format.name == paper_value->as_text()) paper_ok = true;
        }
    }
    if (!paper_ok) problems.push_back({"export", "paper", "Choose a paper size from the list."});

    for (const char* key : {"footer_left", "footer_center"}) {
        const std::string text = form_text(exp ? member(*exp, key) : nullptr);
        if (char_count(text) > MAX_FOOTER) {
            problems.push_back(
                {"export", key, "Footer text is limited to " + core::num::integer(MAX_FOOTER) + " characters."});
        }
    }
    return problems;
}

Value save(const Value& prefs) {
    std::lock_guard<std::mutex> guard(g_write_mutex);
    Value clean = normalize(prefs);
    Value top = detail::read_file();  // members written by others since the last read stay
    top.as_map().insert_or_assign("preferences", clean);
    const fs::path path = detail::settings_path();  // may fail before anything is written
    // A temporary file beside the target, flushed, then moved over it in one
    // step; removed again when anything fails.
    platform::os::write_file_atomic(path, detail::to_file_text(top));
    publish(std::make_shared<const Value>(clean));
    return clean;
}

Value update(std::string_view section, const Value& values) {
    Value prefs = load();
    Value& target = prefs.get(std::string(section));  // core::KeyError outside the schema
    if (!values.is_null()) {
        for (const auto& [key, value] : values.as_map()) target[key] = value;
    }
    try {
        return save(prefs);
    } catch (const std::system_error& e) {
        utils::applog::warning("Could not save the preferences (%s): %s", std::string(section), e.what());
        return prefs;
    }
}

void reset_cache() { publish(nullptr); }

}  // namespace utils::preferences
