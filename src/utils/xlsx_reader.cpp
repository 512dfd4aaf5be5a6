#include "utils/xlsx_reader.hpp"

#include "core/numtext.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace utils::xlsx {

namespace {

constexpr std::uint32_t MAX_ROWS = 1048576;
constexpr std::uint32_t MAX_COLS = 16384;

// ---------------------------------------------------------------------------
// The zip container.

class Archive {
public:
    explicit Archive(const std::filesystem::path& path) {
        int code = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!zip_) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw WorkbookError("Cannot open the workbook " + path.string() + ": " + reason);
        }
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);  // read-only: close without writing anything
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The decompressed bytes of a part, or nullopt when there is no such part.
    std::optional<std::string> read(const std::string& name, std::uint64_t cap) {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > cap) {
            throw WorkbookError("The workbook part " + name + " is too large.");
        }
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file) throw WorkbookError("Cannot read the workbook part " + name + ": " + zip_strerror(zip_));
        std::string out;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                const std::string reason = zip_error_strerror(zip_file_get_error(file));
                zip_fclose(file);
                throw WorkbookError("Cannot read the workbook part " + name + ": " + reason);
            }
            if (n == 0) break;
            // The stored size may lie: count what actually comes out.
            if (out.size() + static_cast<std::uint64_t>(n) > cap) {
                zip_fclose(file);
                throw WorkbookError("The workbook part " + name + " is too large.");
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        return out;
    }

private:
    zip_t* zip_ = nullptr;
};

// ---------------------------------------------------------------------------
// XML helpers: names are matched without their namespace prefix.

std::string_view local(const char* name) {
    std::string_view s(name);
    const std::size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && local(c.name()) == name) return c;
    }
    return {};
}

template <class F>
void each_child(pugi::xml_node node, std::string_view name, F&& fn) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && local(c.name()) == name) fn(c);
    }
}

pugi::xml_attribute attr(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes()) {
        if (local(a.name()) == name) return a;
    }
    return {};
}

// The relationship id attribute (r:id), whatever the prefix.
std::string rel_id(pugi::xml_node node) {
    for (pugi::xml_attribute a : node.attributes()) {
        const std::string_view n(a.name());
        if (n.find(':') != std::string_view::npos && local(a.name()) == "id") return a.value();
    }
    return {};
}

[[noreturn]] void too_large(const std::string& name) {
    throw WorkbookError("The workbook part " + name + " is too large.");
}

void parse_xml(pugi::xml_document& doc, const std::string& bytes, const std::string& name,
               const ReadLimits& limits) {
    // Every element, text run, comment or instruction of the tree starts at a
    // '<' or ends at one, and every attribute has its '=': refuse a part whose
    // tree could outgrow the cap before building any of it.
    std::uint64_t items = 0;
    for (const char c : bytes) items += static_cast<std::uint64_t>(c == '<' || c == '=');
    if (items > limits.max_xml_items) too_large(name);
    // No document-type processing: entities beyond the five built-in ones are
    // never expanded and nothing is fetched.  Text made only of blanks is kept.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!result) throw WorkbookError("The workbook part " + name + " is damaged: " + result.description());
}

// Reads and parses one part into `doc`; false when there is no such part.
// The decompressed bytes are freed once the tree is built (the parser keeps
// its own copy).
bool load_part(Archive& zip, const std::string& name, const ReadLimits& limits, pugi::xml_document& doc) {
    const std::optional<std::string> bytes = zip.read(name, limits.max_part_bytes);
    if (!bytes) return false;
    parse_xml(doc, *bytes, name, limits);
    return true;
}

// All character data directly inside `node`.
std::string text_of(pugi::xml_node node) {
    std::string out;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    }
    return out;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Spreadsheet text escapes characters XML cannot hold as "_xHHHH_".
std::string unescape(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int h = hex_value(s[i + k]);
                if (h < 0) ok = false;
                cp = cp * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
            }
            if (ok && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                append_utf8(out, cp);
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// The text of a shared-string item or an inline string: the plain text and
// the rich-text runs, without phonetic runs.
std::string rich_text(pugi::xml_node item) {
    std::string out;
    for (pugi::xml_node c : item.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = local(c.name());
        if (n == "t") {
            out += text_of(c);
        } else if (n == "r") {
            each_child(c, "t", [&](pugi::xml_node t) { out += text_of(t); });
        }
    }
    return unescape(out);
}

// ---------------------------------------------------------------------------
// Package relationships.

struct Relationship {
    std::string type;
    std::string target;  // part name inside the package, no leading "/"
};

std::string folder_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

std::string resolve_target(const std::string& base_folder, const std::string& target) {
    std::string joined = (!target.empty() && target[0] == '/') ? target.substr(1)
                         : base_folder.empty()                 ? target
                                                               : base_folder + "/" + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const std::size_t slash = joined.find('/', start);
        const std::string segment = joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!segment.empty() && segment != ".") {
            parts.push_back(segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string rels_name(const std::string& part) {
    const std::string folder = folder_of(part);
    const std::string file = part.substr(folder.empty() ? 0 : folder.size() + 1);
    return (folder.empty() ? std::string() : folder + "/") + "_rels/" + file + ".rels";
}

bool type_is(const std::string& type, std::string_view suffix) {
    return type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::unordered_map<std::string, Relationship> read_rels(Archive& zip, const std::string& part,
                                                        const ReadLimits& limits) {
    std::unordered_map<std::string, Relationship> out;
    const std::string name = rels_name(part);
    pugi::xml_document doc;
    if (!load_part(zip, name, limits, doc)) return out;
    const std::string base = folder_of(part);
    each_child(doc.document_element(), "Relationship", [&](pugi::xml_node rel) {
        if (std::string_view(attr(rel, "TargetMode").value()) == "External") return;
        out[attr(rel, "Id").value()] = {attr(rel, "Type").value(), resolve_target(base, attr(rel, "Target").value())};
    });
    return out;
}

// ---------------------------------------------------------------------------
// Styles: which cell formats show dates or times.

bool builtin_date_format(long long id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

std::vector<bool> read_date_styles(Archive& zip, const std::string& part, const ReadLimits& limits) {
    std::vector<bool> out;
    pugi::xml_document doc;
    if (!load_part(zip, part, limits, doc)) return out;
    const pugi::xml_node root = doc.document_element();
    std::unordered_map<long long, bool> custom;
    each_child(child(root, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        custom[attr(f, "numFmtId").as_llong(-1)] = detail::is_date_format(attr(f, "formatCode").value());
    });
    each_child(child(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        const long long id = attr(xf, "numFmtId").as_llong(0);
        const auto it = custom.find(id);
        out.push_back(it != custom.end() ? it->second : builtin_date_format(id));
    });
    return out;
}

std::vector<std::string> read_shared_strings(Archive& zip, const std::string& part, const ReadLimits& limits) {
    std::vector<std::string> out;
    pugi::xml_document doc;
    if (!load_part(zip, part, limits, doc)) return out;
    each_child(doc.document_element(), "si", [&](pugi::xml_node si) { out.push_back(rich_text(si)); });
    return out;
}

// What the workbook part says about its sheets.
struct WorkbookInfo {
    std::string part;                    // the workbook part's name
    std::vector<std::string> sheet_ids;  // relationship ids, in tab order
    std::size_t active = 0;              // index of the active sheet
};

// Reads the workbook part.  Its tree is freed on return, before any sheet is
// parsed.
WorkbookInfo read_workbook(Archive& zip, const std::filesystem::path& path, const ReadLimits& limits) {
    WorkbookInfo info;
    // The package names its main part; "xl/workbook.xml" is the usual one.
    info.part = "xl/workbook.xml";
    for (const auto& [id, rel] : read_rels(zip, "", limits)) {
        if (type_is(rel.type, "/officeDocument")) info.part = rel.target;
    }
    pugi::xml_document workbook;
    if (!load_part(zip, info.part, limits, workbook)) {
        throw WorkbookError("The file " + path.string() + " is not an XLSX workbook.");
    }
    const pugi::xml_node root = workbook.document_element();
    each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) { info.sheet_ids.push_back(rel_id(s)); });
    if (info.sheet_ids.empty()) throw WorkbookError("The workbook " + path.string() + " has no sheet.");
    const long long active = attr(child(child(root, "bookViews"), "workbookView"), "activeTab").as_llong(0);
    if (active >= 0 && static_cast<std::size_t>(active) < info.sheet_ids.size()) {
        info.active = static_cast<std::size_t>(active);
    }
    return info;
}

std::uint32_t row_of_range(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    const std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    // A range may name whole rows ("1:6") as well as cells ("A1:B6").
    std::size_t i = 0;
    while (i < last.size() && ((last[i] >= 'A' && last[i] <= 'Z') || (last[i] >= 'a' && last[i] <= 'z') || last[i] == '$'))
        ++i;
    const auto row = core::num::parse_integer(last.substr(i));
    if (!row || *row < 1 || *row > MAX_ROWS) return 0;
    return static_cast<std::uint32_t>(*row);
}

}  // namespace

// ---------------------------------------------------------------------------

namespace detail {

bool is_date_format(std::string_view code) {
    // Only the first section (positive numbers) counts.
    const std::string_view first = code.substr(0, code.find(';'));
    std::string kept;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const char c = first[i];
        if (c == '"') {  // literal text
            const std::size_t end = first.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c == '[') {  // colour, locale or condition; elapsed time [h] [mm] [ss] stays
            const std::size_t end = first.find(']', i + 1);
            if (end == std::string_view::npos) break;
            std::string inner(first.substr(i + 1, end - i - 1));
            for (char& k : inner) k = lower(k);
            const bool elapsed = !inner.empty() && (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's') &&
                                 inner.find_first_not_of(inner[0]) == std::string::npos;
            if (elapsed) kept += inner[0];
            i = end;
            continue;
        }
        kept += c;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = lower(kept[i]);
        if (c != 'd' && c != 'm' && c != 'h' && c != 'y' && c != 's') continue;
        if (i > 0 && (kept[i - 1] == '_' || kept[i - 1] == '\\')) continue;  // padding or escaped
        return true;
    }
    return false;
}

std::pair<std::uint32_t, std::uint32_t> parse_ref(std::string_view ref) {
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
        if (col > MAX_COLS) return {0, 0};
        ++i;
    }
    if (i == 0 || i == ref.size()) return {0, 0};
    std::uint64_t row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return {0, 0};
        row = row * 10 + static_cast<std::uint64_t>(ref[i] - '0');
        if (row > MAX_ROWS) return {0, 0};
    }
    if (row == 0) return {0, 0};
    return {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
}

}  // namespace detail

const CellValue* SheetValues::cell(std::uint32_t row, std::uint32_t col) const {
    const auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

SheetValues read_active_sheet(const std::filesystem::path& path, std::uint32_t max_col, const ReadLimits& limits) {
    Archive zip(path);
    const WorkbookInfo book = read_workbook(zip, path, limits);
    const std::string& workbook_part = book.part;
    const std::vector<std::string>& sheet_ids = book.sheet_ids;
    const std::size_t active = book.active;

    const auto rels = read_rels(zip, workbook_part, limits);
    std::string shared_part;
    std::string styles_part;
    for (const auto& [id, rel] : rels) {
        if (type_is(rel.type, "/sharedStrings")) shared_part = rel.target;
        if (type_is(rel.type, "/styles")) styles_part = rel.target;
    }

    SheetValues values;
    const auto sheet_rel = rels.find(sheet_ids[active]);
    if (sheet_rel == rels.end()) throw WorkbookError("The workbook " + path.string() + " is damaged: sheet not found.");
    // A chart sheet (or another kind of sheet) holds no cells.
    if (!type_is(sheet_rel->second.type, "/worksheet")) return values;

    const std::vector<std::string> strings =
        shared_part.empty() ? std::vector<std::string>{} : read_shared_strings(zip, shared_part, limits);
    const std::vector<bool> date_styles =
        styles_part.empty() ? std::vector<bool>{} : read_date_styles(zip, styles_part, limits);

    const std::string& sheet_part = sheet_rel->second.target;
    pugi::xml_document sheet;
    if (!load_part(zip, sheet_part, limits, sheet)) {
        throw WorkbookError("The workbook " + path.string() + " is damaged: sheet not found.");
    }
    const pugi::xml_node ws = sheet.document_element();

    std::uint32_t last_row = row_of_range(attr(child(ws, "dimension"), "ref").value());
    std::uint64_t count = 0;
    // Text of the cells kept so far.  A shared string is copied into every
    // cell that names it, so this is charged before each copy is made.
    std::uint64_t text_bytes = 0;
    const auto charge = [&](std::size_t n) {
        text_bytes += n;
        if (text_bytes > limits.max_text_bytes) too_large(sheet_part);
    };
    std::uint32_t row = 0;
    for (pugi::xml_node r : child(ws, "sheetData").children()) {
        if (r.type() != pugi::node_element || local(r.name()) != "row") continue;
        if (const pugi::xml_attribute ra = attr(r, "r")) {
            const auto n = core::num::parse_integer(ra.value());
            if (!n || *n < 1 || *n > MAX_ROWS) throw WorkbookError("The workbook sheet is damaged: bad row number.");
            row = static_cast<std::uint32_t>(*n);
        } else {
            ++row;
        }
        std::uint32_t col = 0;
        for (pugi::xml_node c : r.children()) {
            if (c.type() != pugi::node_element || local(c.name()) != "c") continue;
            if (const pugi::xml_attribute ca = attr(c, "r")) {
                const auto [rr, cc] = detail::parse_ref(ca.value());
                if (rr == 0) throw WorkbookError("The workbook sheet is damaged: bad cell reference.");
                col = cc;
                // The cell's own reference names its row.
                if (rr != row) row = rr;
            } else {
                ++col;
            }
            // Only the values of the columns asked for are decoded and kept;
            // every cell with a value still counts for the cell cap and the
            // last used row.
            const bool kept = col <= max_col;
            const std::string type = attr(c, "t") ? attr(c, "t").value() : "n";
            const pugi::xml_node v = child(c, "v");
            CellValue value;
            bool has_value = true;
            if (type == "inlineStr") {
                const pugi::xml_node is = child(c, "is");
                has_value = static_cast<bool>(is);
                value.kind = CellValue::Kind::Text;
                if (has_value && kept) value.text = rich_text(is);
            } else if (!v) {
                has_value = false;  // a formatted blank, or a formula without a stored result
            } else if (type == "s") {
                const auto index = core::num::parse_integer(text_of(v));
                if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= strings.size()) {
                    throw WorkbookError("The workbook sheet is damaged: bad shared string.");
                }
                value.kind = CellValue::Kind::Text;
                if (kept) {
                    const std::string& shared = strings[static_cast<std::size_t>(*index)];
                    charge(shared.size());
                    value.text = shared;
                }
            } else if (type == "str") {
                value.kind = CellValue::Kind::Text;
                if (kept) value.text = unescape(text_of(v));
            } else if (type == "b") {
                value.kind = CellValue::Kind::Bool;
                value.number = text_of(v) == "1" ? 1.0 : 0.0;
            } else if (type == "e") {
                value.kind = CellValue::Kind::Error;
                if (kept) value.text = text_of(v);
            } else if (type == "d") {
                value.kind = CellValue::Kind::Date;
                if (kept) value.text = text_of(v);
            } else {
                const std::string raw = text_of(v);
                if (raw.empty()) {
                    has_value = false;
                } else {
                    const auto number = core::num::parse_real(raw);
                    if (!number || !std::isfinite(*number)) {
                        value.kind = CellValue::Kind::Error;
                        value.text = raw;
                    } else {
                        value.number = *number;
                        const long long style = attr(c, "s").as_llong(0);
                        const bool is_date = style >= 0 && static_cast<std::size_t>(style) < date_styles.size() &&
                                             date_styles[static_cast<std::size_t>(style)];
                        value.kind = is_date ? CellValue::Kind::Date : CellValue::Kind::Number;
                    }
                }
            }
            if (!has_value) continue;
            if (++count > limits.max_cells) throw WorkbookError("The workbook sheet has too many cells.");
            if (row > last_row) last_row = row;
            if (!kept) continue;
            if (value.kind != CellValue::Kind::Text || type != "s") charge(value.text.size());
            values.cells_[{row, col}] = std::move(value);
        }
    }
    values.last_row_ = last_row;
    return values;
}

}  // namespace utils::xlsx
