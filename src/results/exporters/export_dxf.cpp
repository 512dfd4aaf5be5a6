#include "results/exporters/export_dxf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/os/os.hpp"

namespace results::exporters::export_dxf {

namespace {

// The 27 characters Windows-1252 puts on the bytes 0x80…0x9F (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D carry none).
struct HighByte {
    char32_t code_point;
    unsigned char byte;
};
constexpr std::array<HighByte, 27> CP1252_HIGH{{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int cp1252_byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (const HighByte& h : CP1252_HIGH) {
        if (h.code_point == cp) return h.byte;
    }
    return -1;
}

// One code point of valid UTF-8 starting at `pos`, which moves past it.
// Overlong forms, surrogates and values above U+10FFFF throw.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto bad = [] { return core::ValueError("The text is not valid UTF-8."); };
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        throw bad();
    }
    if (pos + static_cast<std::size_t>(extra) >= s.size()) throw bad();
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0) != 0x80) throw bad();
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw bad();
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// "U+03C3", "U+1D70E": at least four upper-case hexadecimal digits.
std::string code_point_name(char32_t cp) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string digits;
    for (int shift = 20; shift >= 0; shift -= 4) {
        if (shift < 16 || (cp >> shift) != 0) digits += HEX[(cp >> shift) & 0xF];
    }
    return "U+" + digits;
}

// The DXF escape of one UTF-16 unit.
std::string unicode_escape(unsigned unit) { return "\\" + code_point_name(unit); }

// Whether `s` starts with "\\U+XXXX" (four hexadecimal digits, either case).
bool starts_unicode_escape(std::string_view s) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    return s.size() >= 7 && s[0] == '\\' && (s[1] == 'U' || s[1] == 'u') && s[2] == '+' && hex(s[3]) && hex(s[4]) &&
           hex(s[5]) && hex(s[6]);
}

// The longest text value of a DXF R12 entity, in characters.
constexpr std::size_t TEXT_MAX = 255;

std::size_t code_point_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
    return n;
}

// A dimension or a modulus taken as a number: a number, or text that reads
// as one.
double as_float(const core::Value& v) {
    if (v.is_text()) {
        if (auto parsed = core::num::parse_real(v.as_text())) return *parsed;
        throw core::ValueError("could not convert string to float: '" + v.as_text() + "'");
    }
    return v.as_number();  // other kinds throw core::TypeError
}

// The types drawn as an I: the I/H family names of the section table
// (logic/section_props) and every type naming a wide flange.  A bare
// letter test would make tees, angles and parabolic sections I-beams.
constexpr std::array<std::string_view, 6> I_SHAPED_TYPES{"i", "i-section", "i section", "h", "h-section",
                                                         "h section"};


bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string without_all(std::string_view s, std::string_view part) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = s.find(part, pos);
        if (at == std::string_view::npos) break;
        out.append(s.substr(pos, at - pos));
        pos = at + part.size();
    }
    out.append(s.substr(pos));
    return out;
}

// Drawing area and schedule of the sheet (millimetres).
constexpr double AREA_LEFT = 31.0;
constexpr double AREA_BOTTOM = 36.0;
constexpr double AREA_RIGHT = 207.0;
constexpr double AREA_TOP = 174.0;
constexpr double SCHEDULE_X = 220.0;
constexpr double SCHEDULE_Y = 174.0;
constexpr double ROW_PITCH = 34.0;
constexpr double LAST_ROW_START = 34.0;
constexpr double ROW_TEXT_X = SCHEDULE_X + 27.0;

}  // namespace

// ---- writer -------------------------------------------------------------------

namespace detail {

std::string _dxf_number(double value) {
    if (!std::isfinite(value)) throw core::ValueError("A sheet coordinate is not a finite number.");
    std::string text = core::num::fixed(value, 4);
    // core::num drops the sign of a result that reads as zero; DXF keeps it.
    if (std::signbit(value) && text.front() != '-') text.insert(text.begin(), '-');
    return text;
}

std::string _dxf_text(std::string_view value) {
    const std::string clean = core::text::interchange_text(value);
    std::string out;
    out.reserve(clean.size());
    std::size_t length = 0;  // characters of the file, an escape counted whole
    for (std::size_t pos = 0; pos < clean.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(clean, pos);
        std::string piece;
        std::size_t size = 1;
        if (cp == U'\r' || cp == U'\n') {
            piece = " ";
        } else if (cp == U'^') {
            // A caret and the next character read as a control character.
            piece = "^ ";
            size = piece.size();
        } else if (cp == U'\t') {
            // A control character in caret notation.
            piece = "^I";
            size = piece.size();
        } else if (cp == U'%' && ((start > 0 && clean[start - 1] == '%') || (pos < clean.size() && clean[pos] == '%'))) {
            // "%%" starts a special code ("%%d" a degree sign, "%%u" an
            // underline, "%%%" a percent sign): each percent sign of a run
            // of two or more is written as the code of a percent sign.
            piece = "%%%";
            size = piece.size();
        } else if (cp == U'\\' && starts_unicode_escape(std::string_view(clean).substr(start))) {
            // A backslash a reader would take for the start of an escape.
            piece = unicode_escape(cp);
            size = piece.size();
        } else if (cp1252_byte(cp) >= 0) {
            piece = clean.substr(start, pos - start);
        } else if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            piece = unicode_escape(0xD800 + static_cast<unsigned>(v >> 10)) +
                    unicode_escape(0xDC00 + static_cast<unsigned>(v & 0x3FF));
            size = piece.size();
        } else {
            piece = unicode_escape(static_cast<unsigned>(cp));
            size = piece.size();
        }
        if (length + size > TEXT_MAX) break;
        length += size;
        out += piece;
    }
    return out;
}

void Dxf::add(int code, std::string_view value) {
    groups_.push_back(core::num::integer(code));
    groups_.emplace_back(value);
}

void Dxf::line(double x1, double y1, double x2, double y2, std::string_view layer) {
    add(0, "LINE");
    add(8, layer);
    add(10, _dxf_number(x1));
    add(20, _dxf_number(y1));
    add(11, _dxf_number(x2));
    add(21, _dxf_number(y2));
}

void Dxf::text(double x, double y, std::string_view value, double height, std::string_view layer) {
    add(0, "TEXT");
    add(8, layer);
    add(10, _dxf_number(x));
    add(20, _dxf_number(y));
    add(40, _dxf_number(height));
    add(1, _dxf_text(value));
}

void Dxf::circle(double x, double y, double radius, std::string_view layer) {
    add(0, "CIRCLE");
    add(8, layer);
    add(10, _dxf_number(x));
    add(20, _dxf_number(y));
    add(40, _dxf_number(radius));
}

std::string Dxf::finish() const {
    static constexpr std::array<std::string_view, 22> HEADER{
        "0", "SECTION", "2", "HEADER",   "9", "$ACADVER", "1", "AC1009",  "9", "$DWGCODEPAGE", "3",
        "ANSI_1252", "9", "$INSUNITS", "70", "4",      "0", "ENDSEC", "0", "SECTION",      "2", "ENTITIES"};
    static constexpr std::array<std::string_view, 4> FOOTER{"0", "ENDSEC", "0", "EOF"};
    std::size_t size = 128;
    for (const std::string& g : groups_) size += g.size() + 1;
    std::string out;
    out.reserve(size);
    auto put = [&out](std::string_view line) {
        out.append(line);
        out += '\n';
    };
    for (std::string_view h : HEADER) put(h);
    for (const std::string& g : groups_) put(g);
    for (std::string_view f : FOOTER) put(f);
    return out;
}

// ---- primitives -----------------------------------------------------------------

void _rect(Dxf& writer, double left, double bottom, double right, double top, std::string_view layer) {
    writer.line(left, bottom, right, bottom, layer);
    writer.line(right, bottom, right, top, layer);
    writer.line(right, top, left, top, layer);
    writer.line(left, top, left, bottom, layer);
}

void _arrow(Dxf& writer, double x, double y, double direction, std::string_view layer) {
    constexpr double size = 2.2;
    constexpr double spread = 2.55;
    writer.line(x, y, x + size * std::cos(direction + spread), y + size * std::sin(direction + spread), layer);
    writer.line(x, y, x + size * std::cos(direction - spread), y + size * std::sin(direction - spread), layer);
}

void _horizontal_dimension(Dxf& writer, double x1, double x2, double source_y, double dimension_y,
                           std::string_view value) {
    writer.line(x1, source_y, x1, dimension_y, "DIM");
    writer.line(x2, source_y, x2, dimension_y, "DIM");
    writer.line(x1, dimension_y, x2, dimension_y, "DIM");
    _arrow(writer, x1, dimension_y, 0.0);
    _arrow(writer, x2, dimension_y, std::numbers::pi);
    const double half_width = std::max(4.0, 0.68 * static_cast<double>(code_point_count(value)));
    writer.text((x1 + x2) / 2.0 - half_width, dimension_y + 2.5, value, 2.5, "DIM");
}

void _vertical_dimension(Dxf& writer, double y1, double y2, double source_x, double dimension_x,
                         std::string_view value) {
    writer.line(source_x, y1, dimension_x, y1, "DIM");
    writer.line(source_x, y2, dimension_x, y2, "DIM");
    writer.line(dimension_x, y1, dimension_x, y2, "DIM");
    _arrow(writer, dimension_x, y1, std::numbers::pi / 2.0);
    _arrow(writer, dimension_x, y2, -std::numbers::pi / 2.0);
    writer.text(dimension_x + 2.5, (y1 + y2) / 2.0, value, 2.5, "DIM");
}

std::string _length_text(double value) {
    double rounded = core::num::round_to(value, 6);
    if (std::abs(rounded) < 1e-6) rounded = 0.0;
    if (std::abs(rounded) >= 0.001) return core::num::general(rounded, 6);
    std::string text = core::num::fixed(rounded, 3);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// ---- schedule -------------------------------------------------------------------

std::vector<PropertyRow> _property_rows(const Assignments& assignments) {
    using Key = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;
    std::vector<Key> keys;
    std::vector<PropertyRow> rows;
    for (const auto& [member, props] : assignments) {
        Key key{props.material ? std::optional(props.material->id) : std::nullopt,
                props.section ? std::optional(props.section->id) : std::nullopt};
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            keys.push_back(key);
            rows.push_back(PropertyRow{{}, props.material, props.section});
            it = keys.end() - 1;
        }
        rows[static_cast<std::size_t>(it - keys.begin())].members.push_back(member);
    }
    for (PropertyRow& row : rows) std::sort(row.members.begin(), row.members.end());
    return rows;
}

void _section_shape(Dxf& writer, const logic::Section* section, double x, double y) {
    const std::string type = section ? core::text::lower(section->type) : std::string("rectangle");
    constexpr double width = 22.0;
    constexpr double height = 16.0;
    if (type.find("circle") != std::string::npos) {
        writer.circle(x + width / 2.0, y - height / 2.0, std::min(width, height) / 2.0, "SECTION");
        return;
    }
    const bool i_shaped = std::find(I_SHAPED_TYPES.begin(), I_SHAPED_TYPES.end(), type) != I_SHAPED_TYPES.end() ||
                          type.find("wide flange") != std::string::npos;
    if (!i_shaped) {
        _rect(writer, x, y - height, x + width, y, "SECTION");
        return;
    }
    const double left = x, right = x + width, top = y, bottom = y - height;
    const double web_left = x + width * 0.4;
    const double web_right = x + width * 0.6;
    constexpr double flange = 3.0;
    writer.line(left, top, right, top, "SECTION");
    writer.line(left, bottom, right, bottom, "SECTION");
    writer.line(left, top, left, top - flange, "SECTION");
    writer.line(right, top, right, top - flange, "SECTION");
    writer.line(left, bottom, left, bottom + flange, "SECTION");
    writer.line(right, bottom, right, bottom + flange, "SECTION");
    writer.line(web_left, top - flange, web_left, bottom + flange, "SECTION");
    writer.line(web_right, top - flange, web_right, bottom + flange, "SECTION");
}

}  // namespace detail

// ---- the sheet ------------------------------------------------------------------

std::string build_dxf(const draw::DrawingStore& drawing_state, const Assignments& assignments) {
    using namespace detail;
    const std::vector<draw::NodeRow>& nodes = drawing_state.nodes;
    const std::vector<draw::MemberRow>& members = drawing_state.members;
    if (nodes.empty() || members.empty()) throw core::ValueError(std::string(NO_MEMBERS));

    // The joints and members carry the letters of the canvas and the worked
    // solution (a drawing that cannot be lettered keeps N<id> and M<id>).
    const draw::Names names{draw::make_letter_labels(drawing_state)};
    Dxf writer;
    _rect(writer, 0.0, 0.0, SHEET_WIDTH_MM, SHEET_HEIGHT_MM);
    _rect(writer, MARGIN_MM, MARGIN_MM, SHEET_WIDTH_MM - MARGIN_MM, SHEET_HEIGHT_MM - MARGIN_MM);
    writer.text(MARGIN_MM + 3.0, SHEET_HEIGHT_MM - MARGIN_MM - 6.0, "QUORVANE CAD STRUCTURAL DRAWING", 4.0, "TITLE");
    writer.text(SHEET_WIDTH_MM - 83.0, MARGIN_MM + 6.0, "Generated at Quorvane", 2.5, "TITLE");
    writer.text(SHEET_WIDTH_MM - 83.0, MARGIN_MM + 11.0, "LONG BOND / LEGAL LANDSCAPE", 2.2, "TITLE");

    // Fit on the joints alone, against the left and bottom edges of the
    // area, one scale for both axes.
    double min_x = nodes.front().x, max_x = min_x, min_y = nodes.front().y, max_y = min_y;
    for (const draw::NodeRow& n : nodes) {
        min_x = std::min(min_x, n.x), max_x = std::max(max_x, n.x);
        min_y = std::min(min_y, n.y), max_y = std::max(max_y, n.y);
    }
    const double width = max_x - min_x;
    const double height = max_y - min_y;
    const double tiny = 1e-9 * std::max({1.0, std::abs(width), std::abs(height)});
    const double span_x = std::max(width, 1e-9);
    const double span_y = std::max(height, 1e-9);
    const double scale = std::min((AREA_RIGHT - AREA_LEFT) / span_x, (AREA_TOP - AREA_BOTTOM) / span_y);
    auto point = [&](double x, double y) {
        return std::pair{AREA_LEFT + (x - min_x) * scale, AREA_BOTTOM + (max_y - y) * scale};
    };

    for (const draw::MemberRow& m : members) {
        const auto [px0, py0] = point(m.x0, m.y0);
        const auto [px1, py1] = point(m.x1, m.y1);
        writer.line(px0, py0, px1, py1, "STRUCTURE");
        writer.text((px0 + px1) / 2.0 + 2.0, (py0 + py1) / 2.0 + 2.0, names.member(m.id), 2.2, "LABEL");
    }
    for (const draw::NodeRow& n : nodes) {
        const auto [px, py] = point(n.x, n.y);
        writer.circle(px, py, 1.25, "NODE");
        writer.text(px + 2.0, py + 2.0, names.joint(n.id), 2.2, "LABEL");
    }

    if (width > tiny) {
        _horizontal_dimension(writer, AREA_LEFT, AREA_LEFT + width * scale, AREA_BOTTOM, AREA_BOTTOM - 12.0,
                              "OVERALL WIDTH = " + _length_text(width) + " m");
    }
    if (height > tiny) {
        _vertical_dimension(writer, AREA_BOTTOM, AREA_BOTTOM + height * scale, AREA_LEFT, AREA_LEFT - 13.0,
                            "OVERALL HEIGHT = " + _length_text(height) + " m");
    }

    writer.text(AREA_LEFT, AREA_TOP + 8.0, "DRAWN GEOMETRY AND OVERALL DIMENSIONS", 2.8, "TITLE");
    writer.text(SCHEDULE_X, SCHEDULE_Y + 8.0, "SECTION / MATERIAL SCHEDULE", 3.0, "TITLE");

    const std::vector<PropertyRow> rows = _property_rows(assignments);
    if (rows.empty()) writer.text(SCHEDULE_X, SCHEDULE_Y, NO_ASSIGNMENTS, 2.5, "TEXT");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        const double y = SCHEDULE_Y - ROW_PITCH * static_cast<double>(i);
        if (y < LAST_ROW_START) {
            writer.text(SCHEDULE_X, y, SCHEDULE_OMITTED, 2.2, "TEXT");
            break;
        }
        const logic::Section* section = row.section.get();
        _section_shape(writer, section, SCHEDULE_X, y);

        std::string member_list;
        for (std::int64_t id : row.members) {
            if (!member_list.empty()) member_list += ", ";
            member_list += names.member(id);
        }
        std::string dimensions;
        if (section && !section->params.is_null()) {
            for (const auto& [key, value] : section->params.as_map()) {
                if (!ends_with(key, "_mm")) continue;
                if (!dimensions.empty()) dimensions += ", ";
                dimensions += without_all(key, "_mm") + "=" + core::num::general(as_float(value), 6) + " mm";
            }
        }
        const std::string section_name = section ? section->name : std::string("No section");
        const std::string section_type = section ? section->type : std::string();
        const std::string material_name = row.material ? row.material->name : std::string("No material");

        writer.text(ROW_TEXT_X, y - 1.0, "Members: " + member_list, 2.2, "TEXT");
        writer.text(ROW_TEXT_X, y - 6.0, "Section: " + section_name + " (" + section_type + ")", 2.2, "TEXT");
        if (dimensions.empty()) dimensions = "Section dimensions: not specified";
        writer.text(ROW_TEXT_X, y - 11.0, dimensions, 2.0, "TEXT");
        writer.text(ROW_TEXT_X, y - 16.0, "Material: " + material_name, 2.2, "TEXT");
        if (row.material) {
            const std::string modulus = core::num::general(row.material->E_MPa, 6);
            writer.text(ROW_TEXT_X, y - 21.0, "E = " + modulus + " MPa", 2.0, "TEXT");
        }
    }
    return writer.finish();
}

std::string encode_cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        const int byte = cp1252_byte(cp);
        if (byte < 0) {
            throw core::ValueError("The character " + code_point_name(cp) + " cannot be written in Windows-1252.");
        }
        out += static_cast<char>(byte);
    }
    return out;
}

void export_dxf(const draw::DrawingStore& drawing_state, const Assignments& assignments,
                const std::filesystem::path& destination) {
    std::string text = build_dxf(drawing_state, assignments);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    text = std::move(crlf);
#endif
    platform::os::write_file_atomic(destination, encode_cp1252(text));
}

}  // namespace results::exporters::export_dxf
