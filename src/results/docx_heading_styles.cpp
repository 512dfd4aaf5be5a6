// Rebuilds a DOCX package with the heading styles in its styles part.
#include "results/docx_heading_styles.hpp"

#include <zip.h>

#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace results::docx {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("DOCX: " + what); }

struct Part {
    std::string name;
    std::string data;
};

std::vector<Part> read_parts(const std::string& package) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    if (!src) fail("cannot read the package");
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(src);
        fail("cannot open the package");
    }
    std::vector<Part> parts;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            zip_discard(archive);
            fail("cannot read a part");
        }
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            zip_discard(archive);
            fail("cannot read a part");
        }
        std::string data(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
            zip_discard(archive);
            fail("cannot read a part");
        }
        parts.push_back({st.name, std::move(data)});
    }
    zip_discard(archive);
    return parts;
}

std::string write_parts(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source) fail("cannot make the package buffer");
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        fail("cannot make the package");
    }
    zip_source_keep(source);
    const auto give_up = [&](const std::string& what) {
        zip_discard(archive);
        zip_source_free(source);
        fail(what);
    };
    for (const Part& p : parts) {
        zip_source_t* s = zip_source_buffer(archive, p.data.data(), p.data.size(), 0);
        if (!s) give_up("cannot add " + p.name);
        if (zip_file_add(archive, p.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            give_up("cannot add " + p.name);
        }
    }
    if (zip_close(archive) != 0) give_up("cannot finish the package");
    zip_stat_t st;
    zip_stat_init(&st);
    std::string out;
    if (zip_source_stat(source, &st) == 0 && zip_source_open(source) == 0) {
        out.assign(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t got = zip_source_read(source, out.data(), st.size);
        zip_source_close(source);
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) out.clear();
    }
    zip_source_free(source);
    if (out.empty()) fail("cannot read the package");
    return out;
}

struct Heading {
    const char* id;
    const char* name;
    int half_points;
    const char* colour;
    int before, after;  // twips
    int outline;        // -1: none
};

constexpr Heading HEADINGS[] = {
    {"Title", "Title", 52, "17365D", 0, 120, -1},
    {"Heading1", "heading 1", 32, "17365D", 360, 120, 0},
    {"Heading2", "heading 2", 26, "1E3A5F", 240, 80, 1},
};

void add_style(pugi::xml_node styles, const Heading& h) {
    pugi::xml_node s = styles.append_child("w:style");
    s.append_attribute("w:type") = "paragraph";
    s.append_attribute("w:styleId") = h.id;
    s.append_child("w:name").append_attribute("w:val") = h.name;
    s.append_child("w:basedOn").append_attribute("w:val") = "Normal";
    s.append_child("w:next").append_attribute("w:val") = "Normal";
    s.append_child("w:qFormat");
    pugi::xml_node ppr = s.append_child("w:pPr");
    ppr.append_child("w:keepNext");
    pugi::xml_node sp = ppr.append_child("w:spacing");
    sp.append_attribute("w:before") = h.before;
    sp.append_attribute("w:after") = h.after;
    if (h.outline >= 0) ppr.append_child("w:outlineLvl").append_attribute("w:val") = h.outline;
    pugi::xml_node rpr = s.append_child("w:rPr");
    rpr.append_child("w:b");
    rpr.append_child("w:color").append_attribute("w:val") = h.colour;
    rpr.append_child("w:sz").append_attribute("w:val") = h.half_points;
    rpr.append_child("w:szCs").append_attribute("w:val") = h.half_points;
}

}  // namespace

std::string with_heading_styles(const std::string& package) {
    std::vector<Part> parts = read_parts(package);
    bool found = false;
    for (Part& p : parts) {
        if (p.name != "word/styles.xml") continue;
        found = true;
        pugi::xml_document doc;
        if (!doc.load_buffer(p.data.data(), p.data.size(), pugi::parse_default | pugi::parse_declaration))
            fail("the styles part is not XML");
        pugi::xml_node styles = doc.child("w:styles");
        if (!styles) fail("the styles part has no styles");
        for (const Heading& h : HEADINGS) {
            if (!styles.find_child_by_attribute("w:style", "w:styleId", h.id)) add_style(styles, h);
        }
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        p.data = out.str();
    }
    if (!found) fail("the package has no styles part");
    return write_parts(parts);
}

}  // namespace results::docx
