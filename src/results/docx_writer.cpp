#include "results/docx_writer.hpp"

#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "platform/os/os.hpp"

namespace results::docx {

namespace {

constexpr const char* NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string num(std::int64_t v) { return std::to_string(v); }

// Moves `in` to byte `at`, past 2 GB too.
bool seek(std::FILE* in, std::uint64_t at) {
#ifdef _WIN32
    return _fseeki64(in, static_cast<__int64>(at), SEEK_SET) == 0;
#else
    return fseeko(in, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

pugi::xml_node add(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

pugi::xml_node add_val(pugi::xml_node parent, const char* name, const std::string& val) {
    pugi::xml_node n = parent.append_child(name);
    n.append_attribute("w:val") = val.c_str();
    return n;
}

void set(pugi::xml_node n, const char* attr, const std::string& value) { n.append_attribute(attr) = value.c_str(); }

std::string to_xml(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

pugi::xml_document new_part() {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    return doc;
}

void write_border(pugi::xml_node parent, const char* side, const Border& b, bool with_space) {
    pugi::xml_node n = add(parent, side);
    set(n, "w:val", b.val);
    set(n, "w:sz", num(b.size));
    if (with_space) set(n, "w:space", num(b.space.value_or(0)));
    set(n, "w:color", b.color);
}

void write_rpr(pugi::xml_node parent, const RunProps& p) {
    if (!p.font && !p.bold && !p.italic && !p.color && !p.half_points) return;
    pugi::xml_node rpr = add(parent, "w:rPr");
    // Schema order: rFonts, b, i, color, sz.
    if (p.font) {
        pugi::xml_node f = add(rpr, "w:rFonts");
        set(f, "w:ascii", xml_safe(*p.font));
        set(f, "w:hAnsi", xml_safe(*p.font));
    }
    if (p.bold) add_val(rpr, "w:b", *p.bold ? "1" : "0");
    if (p.italic) add_val(rpr, "w:i", *p.italic ? "1" : "0");
    if (p.color) add_val(rpr, "w:color", *p.color);
    if (p.half_points) add_val(rpr, "w:sz", num(*p.half_points));
}

void write_sectpr(pugi::xml_node parent, const Section& s) {
    pugi::xml_node sp = add(parent, "w:sectPr");
    // Schema order: footerReference, type, pgSz, pgMar, pgNumType, cols, docGrid.
    if (s.footer_rel) {
        pugi::xml_node f = add(sp, "w:footerReference");
        set(f, "w:type", "default");
        set(f, "r:id", *s.footer_rel);
    }
    if (s.next_page) add_val(sp, "w:type", "nextPage");
    pugi::xml_node sz = add(sp, "w:pgSz");
    set(sz, "w:w", num(s.page_w));
    set(sz, "w:h", num(s.page_h));
    pugi::xml_node mar = add(sp, "w:pgMar");
    set(mar, "w:top", num(s.margin_top));
    set(mar, "w:right", num(s.margin_right));
    set(mar, "w:bottom", num(s.margin_bottom));
    set(mar, "w:left", num(s.margin_left));
    set(mar, "w:header", num(s.header));
    set(mar, "w:footer", num(s.footer_distance));
    set(mar, "w:gutter", "0");
    if (s.page_start) {
        pugi::xml_node pg = add(sp, "w:pgNumType");
        set(pg, "w:start", num(*s.page_start));
    }
    set(add(sp, "w:cols"), "w:space", "720");
}

void write_ppr(pugi::xml_node parent, const ParagraphProps& p, const std::optional<Section>& section) {
    const bool any = p.style || p.keep_next || p.bottom_border || p.box || !p.tabs.empty() || p.before || p.after ||
                     p.ind_left || p.ind_right || p.jc || section;
    if (!any) return;
    pugi::xml_node ppr = add(parent, "w:pPr");
    // Schema order: pStyle, keepNext, pBdr, tabs, spacing, ind, jc, sectPr.
    if (p.style) add_val(ppr, "w:pStyle", *p.style);
    if (p.keep_next) add(ppr, "w:keepNext");
    if (p.bottom_border || p.box) {
        // Schema order: top, left, bottom, right.
        pugi::xml_node bdr = add(ppr, "w:pBdr");
        if (p.box) {
            write_border(bdr, "w:top", *p.box, true);
            write_border(bdr, "w:left", *p.box, true);
        }
        write_border(bdr, "w:bottom", p.bottom_border ? *p.bottom_border : *p.box, true);
        if (p.box) write_border(bdr, "w:right", *p.box, true);
    }
    if (!p.tabs.empty()) {
        pugi::xml_node tabs = add(ppr, "w:tabs");
        for (const TabStop& t : p.tabs) {
            pugi::xml_node tab = add(tabs, "w:tab");
            set(tab, "w:val", t.align);
            set(tab, "w:pos", num(t.pos));
        }
    }
    if (p.before || p.after) {
        pugi::xml_node sp = add(ppr, "w:spacing");
        if (p.before) set(sp, "w:before", num(*p.before));
        if (p.after) set(sp, "w:after", num(*p.after));
    }
    if (p.ind_left || p.ind_right) {
        pugi::xml_node ind = add(ppr, "w:ind");
        if (p.ind_left) set(ind, "w:left", num(*p.ind_left));
        if (p.ind_right) set(ind, "w:right", num(*p.ind_right));
    }
    if (p.jc) add_val(ppr, "w:jc", *p.jc);
    if (section) write_sectpr(ppr, *section);
}

void write_picture(pugi::xml_node run, const Picture& pic) {
    pugi::xml_node inl = add(add(run, "w:drawing"), "wp:inline");
    for (const char* a : {"distT", "distB", "distL", "distR"}) set(inl, a, "0");
    pugi::xml_node ext = add(inl, "wp:extent");
    set(ext, "cx", num(pic.cx));
    set(ext, "cy", num(pic.cy));
    pugi::xml_node eff = add(inl, "wp:effectExtent");
    for (const char* a : {"l", "t", "r", "b"}) set(eff, a, "0");
    pugi::xml_node pr = add(inl, "wp:docPr");
    set(pr, "id", num(pic.id));
    set(pr, "name", "Picture " + num(pic.id));
    pugi::xml_node locks = add(add(inl, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks");
    set(locks, "xmlns:a", NS_A);
    set(locks, "noChangeAspect", "1");
    pugi::xml_node graphic = add(inl, "a:graphic");
    set(graphic, "xmlns:a", NS_A);
    pugi::xml_node data = add(graphic, "a:graphicData");
    set(data, "uri", NS_PIC);
    pugi::xml_node p = add(data, "pic:pic");
    set(p, "xmlns:pic", NS_PIC);
    pugi::xml_node nv = add(p, "pic:nvPicPr");
    pugi::xml_node c = add(nv, "pic:cNvPr");
    set(c, "id", "0");
    set(c, "name", pic.name);
    add(nv, "pic:cNvPicPr");
    pugi::xml_node fill = add(p, "pic:blipFill");
    set(add(fill, "a:blip"), "r:embed", pic.rel_id);
    add(add(fill, "a:stretch"), "a:fillRect");
    pugi::xml_node sp = add(p, "pic:spPr");
    pugi::xml_node xfrm = add(sp, "a:xfrm");
    pugi::xml_node off = add(xfrm, "a:off");
    set(off, "x", "0");
    set(off, "y", "0");
    pugi::xml_node e2 = add(xfrm, "a:ext");
    set(e2, "cx", num(pic.cx));
    set(e2, "cy", num(pic.cy));
    pugi::xml_node geom = add(sp, "a:prstGeom");
    set(geom, "prst", "rect");
    add(geom, "a:avLst");
}

// A field's marks (begin, code, separator, end) each go into a w:r of their
// own with the run's properties, as word processors write them: some take
// the look of a field's result from the run that holds the separator alone.
void write_run(pugi::xml_node parent, const Run& r) {
    pugi::xml_node run;
    bool empty = true;       // the open w:r holds nothing yet
    bool after_mark = false;  // the open w:r holds a field mark
    const auto open = [&] {
        run = add(parent, "w:r");
        write_rpr(run, r.props);
        empty = true;
        after_mark = false;
    };
    open();
    for (const RunItem& item : r.items) {
        const bool mark = std::holds_alternative<FieldBegin>(item) || std::holds_alternative<FieldCode>(item) ||
                          std::holds_alternative<FieldSeparate>(item) || std::holds_alternative<FieldEnd>(item);
        if (!empty && (mark || after_mark)) open();
        empty = false;
        after_mark = mark;
        if (const auto* t = std::get_if<Text>(&item)) {
            pugi::xml_node n = add(run, "w:t");
            set(n, "xml:space", "preserve");
            n.append_child(pugi::node_pcdata).set_value(xml_safe(t->text).c_str());
        } else if (std::holds_alternative<TabMark>(item)) {
            add(run, "w:tab");
        } else if (std::holds_alternative<BreakMark>(item)) {
            add(run, "w:br");
        } else if (const auto* pic = std::get_if<Picture>(&item)) {
            write_picture(run, *pic);
        } else if (std::holds_alternative<FieldBegin>(item)) {
            set(add(run, "w:fldChar"), "w:fldCharType", "begin");
        } else if (const auto* code = std::get_if<FieldCode>(&item)) {
            pugi::xml_node n = add(run, "w:instrText");
            set(n, "xml:space", "preserve");
            n.append_child(pugi::node_pcdata).set_value(code->code.c_str());
        } else if (std::holds_alternative<FieldSeparate>(item)) {
            set(add(run, "w:fldChar"), "w:fldCharType", "separate");
        } else if (std::holds_alternative<FieldEnd>(item)) {
            set(add(run, "w:fldChar"), "w:fldCharType", "end");
        }
    }
}

void write_paragraph(pugi::xml_node parent, const Paragraph& p) {
    pugi::xml_node para = add(parent, "w:p");
    write_ppr(para, p.props, p.section);
    for (const Run& r : p.runs) write_run(para, r);
}

void write_table(pugi::xml_node parent, const Table& t) {
    pugi::xml_node tbl = add(parent, "w:tbl");
    pugi::xml_node pr = add(tbl, "w:tblPr");
    // Schema order: tblStyle, tblW, jc, tblLook.
    if (t.style) add_val(pr, "w:tblStyle", *t.style);
    pugi::xml_node w = add(pr, "w:tblW");
    set(w, "w:w", "0");
    set(w, "w:type", "auto");
    if (t.jc) add_val(pr, "w:jc", *t.jc);
    pugi::xml_node look = add(pr, "w:tblLook");
    set(look, "w:val", "04A0");
    pugi::xml_node grid = add(tbl, "w:tblGrid");
    const int cols = std::max(1, t.columns);
    for (int k = 0; k < cols; ++k) {
        const bool own = t.grid_columns.size() == static_cast<std::size_t>(cols);
        set(add(grid, "w:gridCol"), "w:w", num(own ? t.grid_columns[static_cast<std::size_t>(k)] : t.grid_width / cols));
    }
    for (const Row& row : t.rows) {
        pugi::xml_node tr = add(tbl, "w:tr");
        if (row.cant_split || row.header) {
            pugi::xml_node trpr = add(tr, "w:trPr");
            if (row.cant_split) add(trpr, "w:cantSplit");
            if (row.header) add(trpr, "w:tblHeader");
        }
        for (const Cell& cell : row.cells) {
            pugi::xml_node tc = add(tr, "w:tc");
            pugi::xml_node tcpr = add(tc, "w:tcPr");
            // Schema order: tcW, tcBorders, noWrap.
            pugi::xml_node tcw = add(tcpr, "w:tcW");
            set(tcw, "w:w", num(cell.width.value_or(t.grid_width / cols)));
            set(tcw, "w:type", "dxa");
            if (cell.bottom_border) write_border(add(tcpr, "w:tcBorders"), "w:bottom", *cell.bottom_border, false);
            if (cell.no_wrap) add(tcpr, "w:noWrap");
            if (cell.paragraphs.empty()) add(tc, "w:p");
            for (const Paragraph& p : cell.paragraphs) write_paragraph(tc, p);
        }
    }
}

void set_namespaces(pugi::xml_node root) {
    set(root, "xmlns:w", NS_W);
    set(root, "xmlns:r", NS_R);
    set(root, "xmlns:wp", NS_WP);
    set(root, "xmlns:a", NS_A);
    set(root, "xmlns:pic", NS_PIC);
}

std::string footer_xml(const std::deque<Paragraph>& paragraphs) {
    pugi::xml_document doc = new_part();
    pugi::xml_node ftr = add(doc, "w:ftr");
    set_namespaces(ftr);
    if (paragraphs.empty()) add(ftr, "w:p");
    for (const Paragraph& p : paragraphs) write_paragraph(ftr, p);
    return to_xml(doc);
}

std::string styles_xml(const std::string& font, int half_points, bool heading_styles) {
    pugi::xml_document doc = new_part();
    pugi::xml_node styles = add(doc, "w:styles");
    set(styles, "xmlns:w", NS_W);
    pugi::xml_node defaults = add(styles, "w:docDefaults");
    pugi::xml_node rpr = add(add(defaults, "w:rPrDefault"), "w:rPr");
    pugi::xml_node fonts = add(rpr, "w:rFonts");
    for (const char* a : {"w:ascii", "w:eastAsia", "w:hAnsi", "w:cs"}) set(fonts, a, font);
    add_val(rpr, "w:sz", num(half_points));
    add_val(rpr, "w:szCs", num(half_points));
    pugi::xml_node ppr = add(add(defaults, "w:pPrDefault"), "w:pPr");
    pugi::xml_node sp = add(ppr, "w:spacing");
    set(sp, "w:after", "120");
    set(sp, "w:line", "259");
    set(sp, "w:lineRule", "auto");

    const auto style = [&](const char* type, const char* id, const char* name, bool is_default) {
        pugi::xml_node s = add(styles, "w:style");
        set(s, "w:type", type);
        if (is_default) set(s, "w:default", "1");
        set(s, "w:styleId", id);
        add_val(s, "w:name", name);
        return s;
    };
    pugi::xml_node normal = style("paragraph", "Normal", "Normal", true);
    add(normal, "w:qFormat");
    pugi::xml_node nr = add(normal, "w:rPr");
    pugi::xml_node nf = add(nr, "w:rFonts");
    for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) set(nf, a, font);
    add_val(nr, "w:sz", num(half_points));
    add_val(nr, "w:szCs", num(half_points));

    const auto list_style = [&](const char* id, const char* name, int num_id) {
        pugi::xml_node s = style("paragraph", id, name, false);
        add_val(s, "w:basedOn", "Normal");
        pugi::xml_node p = add(s, "w:pPr");
        pugi::xml_node np = add(p, "w:numPr");
        add_val(np, "w:numId", num(num_id));
        pugi::xml_node ind = add(p, "w:ind");
        set(ind, "w:left", "360");
        set(ind, "w:hanging", "360");
    };
    list_style("ListBullet", "List Bullet", 1);
    list_style("ListNumber", "List Number", 2);

    pugi::xml_node footer = style("paragraph", "Footer", "footer", false);
    add_val(footer, "w:basedOn", "Normal");
    pugi::xml_node fp = add(footer, "w:pPr");
    pugi::xml_node fs = add(fp, "w:spacing");
    set(fs, "w:after", "0");

    pugi::xml_node tn = style("table", "TableNormal", "Normal Table", true);
    pugi::xml_node tnp = add(tn, "w:tblPr");
    pugi::xml_node ind = add(tnp, "w:tblInd");
    set(ind, "w:w", "0");
    set(ind, "w:type", "dxa");
    pugi::xml_node mar = add(tnp, "w:tblCellMar");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right"}) {
        pugi::xml_node m = add(mar, side);
        const bool lr = std::string_view(side) == "w:left" || std::string_view(side) == "w:right";
        set(m, "w:w", lr ? "108" : "0");
        set(m, "w:type", "dxa");
    }

    pugi::xml_node grid = style("table", "TableGrid", "Table Grid", false);
    add_val(grid, "w:basedOn", "TableNormal");
    pugi::xml_node gp = add(grid, "w:pPr");
    pugi::xml_node gs = add(gp, "w:spacing");
    set(gs, "w:after", "0");
    pugi::xml_node gtp = add(grid, "w:tblPr");
    pugi::xml_node borders = add(gtp, "w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node b = add(borders, side);
        set(b, "w:val", "single");
        set(b, "w:sz", "4");
        set(b, "w:space", "0");
        set(b, "w:color", "auto");
    }

    if (heading_styles) {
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
        for (const Heading& h : HEADINGS) {
            pugi::xml_node s = style("paragraph", h.id, h.name, false);
            add_val(s, "w:basedOn", "Normal");
            add_val(s, "w:next", "Normal");
            add(s, "w:qFormat");
            pugi::xml_node hp = add(s, "w:pPr");
            add(hp, "w:keepNext");
            pugi::xml_node hs = add(hp, "w:spacing");
            set(hs, "w:before", num(h.before));
            set(hs, "w:after", num(h.after));
            if (h.outline >= 0) add_val(hp, "w:outlineLvl", num(h.outline));
            pugi::xml_node hr = add(s, "w:rPr");
            add(hr, "w:b");
            add_val(hr, "w:color", h.colour);
            add_val(hr, "w:sz", num(h.half_points));
            add_val(hr, "w:szCs", num(h.half_points));
        }
    }
    return to_xml(doc);
}

std::string numbering_xml() {
    pugi::xml_document doc = new_part();
    pugi::xml_node numbering = add(doc, "w:numbering");
    set(numbering, "xmlns:w", NS_W);
    const auto abstract = [&](int id, const char* fmt, const char* text) {
        pugi::xml_node a = add(numbering, "w:abstractNum");
        set(a, "w:abstractNumId", num(id));
        add_val(a, "w:multiLevelType", "singleLevel");
        pugi::xml_node lvl = add(a, "w:lvl");
        set(lvl, "w:ilvl", "0");
        add_val(lvl, "w:start", "1");
        add_val(lvl, "w:numFmt", fmt);
        add_val(lvl, "w:lvlText", text);
        add_val(lvl, "w:lvlJc", "left");
        pugi::xml_node ind = add(add(lvl, "w:pPr"), "w:ind");
        set(ind, "w:left", "360");
        set(ind, "w:hanging", "360");
    };
    abstract(0, "bullet", "\u2022");
    abstract(1, "decimal", "%1.");
    for (int k = 1; k <= 2; ++k) {
        pugi::xml_node n = add(numbering, "w:num");
        set(n, "w:numId", num(k));
        add_val(n, "w:abstractNumId", num(k - 1));
    }
    return to_xml(doc);
}

std::string settings_xml() {
    pugi::xml_document doc = new_part();
    pugi::xml_node s = add(doc, "w:settings");
    set(s, "xmlns:w", NS_W);
    add_val(s, "w:defaultTabStop", "720");
    add_val(s, "w:characterSpacingControl", "doNotCompress");
    return to_xml(doc);
}

std::string core_xml(const std::string& title, const std::string& author) {
    pugi::xml_document doc = new_part();
    pugi::xml_node cp = add(doc, "cp:coreProperties");
    set(cp, "xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    set(cp, "xmlns:dc", "http://purl.org/dc/elements/1.1/");
    set(cp, "xmlns:dcterms", "http://purl.org/dc/terms/");
    set(cp, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    add(cp, "dc:title").append_child(pugi::node_pcdata).set_value(xml_safe(title).c_str());
    add(cp, "dc:creator").append_child(pugi::node_pcdata).set_value(xml_safe(author).c_str());
    return to_xml(doc);
}

std::string app_xml() {
    pugi::xml_document doc = new_part();
    pugi::xml_node p = add(doc, "Properties");
    set(p, "xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
    add(p, "Application").append_child(pugi::node_pcdata).set_value("Quorvane");
    return to_xml(doc);
}

std::string content_types_xml(bool footer) {
    pugi::xml_document doc = new_part();
    pugi::xml_node t = add(doc, "Types");
    set(t, "xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    const auto dflt = [&](const char* ext, const char* type) {
        pugi::xml_node d = add(t, "Default");
        set(d, "Extension", ext);
        set(d, "ContentType", type);
    };
    dflt("rels", "application/vnd.openxmlformats-package.relationships+xml");
    dflt("xml", "application/xml");
    dflt("png", "image/png");
    const auto over = [&](const char* part, const char* type) {
        pugi::xml_node o = add(t, "Override");
        set(o, "PartName", part);
        set(o, "ContentType", type);
    };
    over("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    over("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    over("/word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
    over("/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    if (footer) over("/word/footer1.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    return to_xml(doc);
}

std::string package_rels_xml() {
    pugi::xml_document doc = new_part();
    pugi::xml_node r = add(doc, "Relationships");
    set(r, "xmlns", PKG_REL);
    const auto rel = [&](const char* id, const std::string& type, const char* target) {
        pugi::xml_node n = add(r, "Relationship");
        set(n, "Id", id);
        set(n, "Type", type);
        set(n, "Target", target);
    };
    rel("rId1", std::string(REL) + "/officeDocument", "word/document.xml");
    rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
        "docProps/core.xml");
    rel("rId3", std::string(REL) + "/extended-properties", "docProps/app.xml");
    return to_xml(doc);
}

// Relationship ids of document.xml: rId1 styles, rId2 numbering, rId3
// settings, rId4 footer1, rId(10 + n) image n.
constexpr const char* FOOTER_REL = "rId4";
std::string image_rel(std::size_t n) { return "rId" + num(static_cast<std::int64_t>(10 + n)); }

std::string document_rels_xml(std::size_t images, bool footer) {
    pugi::xml_document doc = new_part();
    pugi::xml_node r = add(doc, "Relationships");
    set(r, "xmlns", PKG_REL);
    const auto rel = [&](const std::string& id, const std::string& type, const std::string& target) {
        pugi::xml_node n = add(r, "Relationship");
        set(n, "Id", id);
        set(n, "Type", std::string(REL) + "/" + type);
        set(n, "Target", target);
    };
    rel("rId1", "styles", "styles.xml");
    rel("rId2", "numbering", "numbering.xml");
    rel("rId3", "settings", "settings.xml");
    if (footer) rel(FOOTER_REL, "footer", "footer1.xml");
    for (std::size_t n = 1; n <= images; ++n) rel(image_rel(n), "image", "media/image" + num(static_cast<std::int64_t>(n)) + ".png");
    return to_xml(doc);
}

}  // namespace

// A zip made in memory, or (given a path) written to that file when it
// is finished.
class ZipOut {
public:
    ZipOut() {
        zip_error_init(&error_);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
        if (!source_) fail("cannot make the package buffer");
        archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
        if (!archive_) {
            zip_source_free(source_);
            fail("cannot make the package");
        }
        zip_source_keep(source_);
    }
    explicit ZipOut(const std::filesystem::path& file) : file_(file) {
        zip_error_init(&error_);
        int code = 0;
        archive_ = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!archive_) fail("cannot make the package");
    }
    ~ZipOut() {
        if (archive_) zip_discard(archive_);
        if (source_) zip_source_free(source_);
        zip_error_fini(&error_);
    }
    ZipOut(const ZipOut&) = delete;
    ZipOut& operator=(const ZipOut&) = delete;

    void add(const std::string& name, std::string data) {
        parts_.push_back(std::make_unique<std::string>(std::move(data)));
        const std::string& d = *parts_.back();
        zip_source_t* s = zip_source_buffer(archive_, d.data(), d.size(), 0);
        if (!s) fail("cannot add " + name);
        put(name, s);
    }
    // `length` bytes of `file` from `start`, read when the zip is finished;
    // stored as they are when `stored` (a PNG gains nothing from deflating
    // it again).
    void add_file_part(const std::string& name, const std::filesystem::path& file, std::uint64_t start,
                       std::uint64_t length, bool stored = false) {
        const zip_int64_t index = add_source(name, {Piece{std::string(), start, length}}, file);
        if (stored && zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            fail("cannot add " + name);
    }

    // A piece of a part: bytes held, or a range of a file read as the zip
    // is written.
    struct Piece {
        std::string bytes;
        std::uint64_t start = 0, length = 0;  // in `file`, when `bytes` is empty
    };
    // A part made of `pieces` in order, the file ranges read from `file`
    // while the zip is written, a piece at a time.
    void add_pieces(const std::string& name, std::vector<Piece> pieces, const std::filesystem::path& file) {
        add_source(name, std::move(pieces), file);
    }

    // Asked while the zip is written; a true answer ends the writing, as a
    // failure of close() or finish().
    void set_cancel(std::function<bool()> cancelled) {
        cancelled_ = std::make_shared<std::function<bool()>>(std::move(cancelled));
        zip_register_cancel_callback_with_state(
            archive_, [](zip_t*, void* ud) { return (*static_cast<std::function<bool()>*>(ud))() ? 1 : 0; }, nullptr,
            cancelled_.get());
    }

    // Told, as the zip is written, the part (0 to 1) of the bytes of the
    // parts read from files (the body and the pictures: all but a few
    // small parts) read so far.
    void set_progress(std::function<void(double)> progress) { read_->told = std::move(progress); }

    // Finishes a zip made with a path: the file is written.  A failure of
    // the file system is a std::filesystem::filesystem_error.
    void close() {
        zip_t* a = archive_;
        archive_ = nullptr;
        if (zip_close(a) != 0) {
            zip_error_t* e = zip_get_error(a);
            const int code = zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0;
            zip_discard(a);
            if (code != 0)
                throw std::filesystem::filesystem_error("cannot write file", file_,
                                                        std::error_code(code, std::generic_category()));
            fail("cannot finish the package");
        }
    }

    std::string finish() {
        zip_t* a = archive_;
        archive_ = nullptr;
        if (zip_close(a) != 0) {
            zip_discard(a);
            fail("cannot finish the package");
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(source_, &st) != 0 || zip_source_open(source_) != 0) fail("cannot read the package");
        std::string out(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t got = zip_source_read(source_, out.data(), st.size);
        zip_source_close(source_);
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) fail("cannot read the package");
        return out;
    }

private:
    // The bytes of the parts added by add_pieces and add_file_part, and
    // those read of them so far, told to `told`.
    struct Read {
        std::uint64_t total = 0, done = 0;
        std::function<void(double)> told;
    };
    // The reading of a part added by add_pieces or add_file_part, owned by libzip.
    struct PieceSource {
        std::vector<Piece> pieces;
        std::filesystem::path file;
        std::shared_ptr<std::function<bool()>> cancelled;
        std::shared_ptr<Read> read_so_far;
        std::FILE* in = nullptr;
        std::size_t at = 0;     // the piece being read
        std::uint64_t pos = 0;  // bytes of it read
        zip_error_t error{};

        std::uint64_t size() const {
            std::uint64_t n = 0;
            for (const Piece& p : pieces) n += p.bytes.empty() ? p.length : p.bytes.size();
            return n;
        }
        zip_int64_t read(char* out, std::uint64_t room) {
            if (cancelled && *cancelled && (*cancelled)()) {
                zip_error_set(&error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            std::uint64_t got = 0;
            while (got < room && at < pieces.size()) {
                const Piece& p = pieces[at];
                const std::uint64_t length = p.bytes.empty() ? p.length : p.bytes.size();
                const std::uint64_t n = std::min(room - got, length - pos);
                if (!p.bytes.empty()) {
                    std::memcpy(out + got, p.bytes.data() + pos, n);
                } else if (n > 0) {
                    if (!in) in = std::fopen(file.string().c_str(), "rb");
                    if (!in || !seek(in, p.start + pos) ||
                        std::fread(out + got, 1, n, in) != n) {
                        zip_error_set(&error, ZIP_ER_READ, errno);
                        return -1;
                    }
                }
                got += n;
                pos += n;
                read_so_far->done += n;
                if (pos == length) {
                    ++at;
                    pos = 0;
                }
            }
            if (read_so_far->told && read_so_far->total > 0)
                read_so_far->told(std::min(1.0, static_cast<double>(read_so_far->done) /
                                                    static_cast<double>(read_so_far->total)));
            return static_cast<zip_int64_t>(got);
        }
        static zip_int64_t call(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
            auto* self = static_cast<PieceSource*>(ud);
            switch (cmd) {
            case ZIP_SOURCE_OPEN:
                self->at = 0;
                self->pos = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return self->read(static_cast<char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                if (self->in) std::fclose(self->in);
                self->in = nullptr;
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = self->size();
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, len);
            case ZIP_SOURCE_FREE:
                if (self->in) std::fclose(self->in);
                zip_error_fini(&self->error);
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
        }
    };

    zip_int64_t add_source(const std::string& name, std::vector<Piece> pieces, const std::filesystem::path& file) {
        auto* source = new PieceSource{std::move(pieces), file, cancelled_, read_};
        const std::uint64_t size = source->size();
        zip_source_t* s = zip_source_function(archive_, &PieceSource::call, source);
        if (!s) {
            delete source;
            fail("cannot add " + name);
        }
        const zip_int64_t index = put(name, s);
        read_->total += size;
        return index;
    }

    zip_int64_t put(const std::string& name, zip_source_t* s) {
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(s);
            fail("cannot add " + name);
        }
        return index;
    }
    [[noreturn]] static void fail(const std::string& what) { throw std::runtime_error("DOCX: " + what); }
    std::filesystem::path file_;
    zip_error_t error_{};
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
    std::vector<std::unique_ptr<std::string>> parts_;
    std::shared_ptr<std::function<bool()>> cancelled_;
    std::shared_ptr<Read> read_ = std::make_shared<Read>();
};

namespace {

std::pair<std::uint32_t, std::uint32_t> png_size(std::string_view png) {
    if (png.size() < 24 || png.substr(1, 3) != "PNG" || png.substr(12, 4) != "IHDR")
        throw core::ValueError("not a PNG picture");
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i])); };
    return {(b(16) << 24) | (b(17) << 16) | (b(18) << 8) | b(19), (b(20) << 24) | (b(21) << 16) | (b(22) << 8) | b(23)};
}

}  // namespace

int twips(double inches) { return static_cast<int>(core::num::round_half_even(inches * TWIPS_PER_INCH)); }
int pt_twips(double points) { return static_cast<int>(core::num::round_half_even(points * 20.0)); }

std::string xml_safe(std::string_view text) { return core::text::xml_text(text); }

Run& Run::text(std::string_view t) {
    const std::string safe = xml_safe(t);
    std::string chunk;
    const auto flush = [&] {
        if (!chunk.empty()) items.emplace_back(Text{chunk});
        chunk.clear();
    };
    for (const char c : safe) {
        if (c == '\t') {
            flush();
            items.emplace_back(TabMark{});
        } else if (c == '\n' || c == '\r') {
            flush();
            items.emplace_back(BreakMark{});
        } else {
            chunk.push_back(c);
        }
    }
    flush();
    return *this;
}

Run& Run::field(std::string_view code, std::string_view result) {
    if (code != "PAGE" && code != "NUMPAGES" && code != "SECTIONPAGES") throw core::ValueError("unsupported field code");
    items.emplace_back(FieldBegin{});
    items.emplace_back(FieldCode{std::string(code)});
    if (!result.empty()) {
        items.emplace_back(FieldSeparate{});
        items.emplace_back(Text{xml_safe(result)});
    }
    items.emplace_back(FieldEnd{});
    return *this;
}

Run& Paragraph::add_run(std::string_view t) {
    runs.emplace_back();
    if (!t.empty()) runs.back().text(t);
    return runs.back();
}

Paragraph& Cell::set_text(std::string_view t) {
    paragraphs.clear();
    paragraphs.emplace_back();
    paragraphs.back().add_run(t);
    return paragraphs.back();
}

Row& Table::add_row() {
    rows.emplace_back();
    for (int k = 0; k < columns; ++k) {
        rows.back().cells.emplace_back();
        rows.back().cells.back().paragraphs.emplace_back();
    }
    return rows.back();
}

Document::Document() = default;

Paragraph& Document::add_paragraph(std::string_view t) {
    blocks_.emplace_back(Paragraph{});
    Paragraph& p = std::get<Paragraph>(blocks_.back());
    if (!t.empty()) p.add_run(t);
    return p;
}

Table& Document::add_table(int rows, int columns, int grid_width) {
    blocks_.emplace_back(Table{});
    Table& t = std::get<Table>(blocks_.back());
    t.columns = columns;
    t.grid_width = grid_width;
    for (int r = 0; r < rows; ++r) t.add_row();
    return t;
}

void Document::add_section() {
    Paragraph& closing = add_paragraph();
    closing.section = section_;
    section_.footer_rel.reset();
    section_.page_start.reset();
    section_.next_page = true;
    footer_.reset();
    ++sections_;
}

// The scratch file of a document's pictures, in the per-user private
// temporary folder; removed when the last document sharing it goes.
struct Document::PictureStore {
    std::filesystem::path path;
    std::FILE* out = nullptr;
    std::uint64_t size = 0;

    explicit PictureStore(const char* stem = "docx-pictures-") {
        std::random_device seed;
        const std::filesystem::path folder = platform::os::private_temp_dir("quorvane");
        for (int attempt = 0; attempt < 16 && !out; ++attempt) {
            path = folder / (stem + std::to_string(seed()) + std::to_string(seed()) + ".bin");
            out = std::fopen(path.string().c_str(), "wbx");
        }
        if (!out)
            throw std::filesystem::filesystem_error("cannot create a scratch file", path,
                                                    std::error_code(errno, std::generic_category()));
    }
    ~PictureStore() {
        if (out) std::fclose(out);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Appends `png`; its offset in the file.
    std::uint64_t put(std::string_view png) {
        const std::uint64_t at = size;
        if (std::fwrite(png.data(), 1, png.size(), out) != png.size())
            throw std::filesystem::filesystem_error("cannot write a scratch file", path,
                                                    std::error_code(errno, std::generic_category()));
        size += png.size();
        return at;
    }
    // Everything written is in the file, for the zip to read.
    void flush() const {
        if (std::fflush(out) != 0)
            throw std::filesystem::filesystem_error("cannot write a scratch file", path,
                                                    std::error_code(errno, std::generic_category()));
    }
};

void Document::add_picture(Run& run, std::string png, double width_in) {
    const auto [pw, ph] = png_size(png);
    if (pw == 0 || ph == 0) throw core::ValueError("empty picture");
    if (!std::isfinite(width_in) || width_in <= 0.0) throw core::ValueError("the picture width must be positive");
    if (!pictures_) pictures_ = std::make_shared<PictureStore>();
    images_.emplace_back(pictures_->put(png), png.size());
    Picture pic;
    pic.rel_id = image_rel(images_.size());
    pic.cx = static_cast<std::int64_t>(core::num::round_half_even(width_in * EMU_PER_INCH));
    pic.cy = static_cast<std::int64_t>(core::num::round_half_even(static_cast<double>(pic.cx) * ph / pw));
    pic.id = next_drawing_++;
    pic.name = "image" + num(static_cast<std::int64_t>(images_.size())) + ".png";
    run.items.emplace_back(std::move(pic));
}

std::deque<Paragraph>& Document::footer() {
    if (!footer_) {
        footer_.emplace();
        footer_->emplace_back();
        footer_->back().props.style = "Footer";
    }
    return *footer_;
}

namespace {

// The document part's head and end around its body's blocks.
std::pair<std::string, std::string> document_frame() {
    pugi::xml_document doc = new_part();
    pugi::xml_node root = add(doc, "w:document");
    set_namespaces(root);
    add(add(root, "w:body"), "qv-split");
    const std::string whole = to_xml(doc);
    const std::size_t at = whole.find("<qv-split");
    const std::size_t end = whole.find("/>", at);
    if (at == std::string::npos || end == std::string::npos) throw std::logic_error("DOCX: no body in the document part");
    return {whole.substr(0, at), whole.substr(end + 2)};
}

// Blocks as XML, no declaration: what they add to the body.
std::string blocks_xml(const std::deque<Block>& blocks, const Section* last = nullptr) {
    pugi::xml_document frag;
    for (const Block& b : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&b)) write_paragraph(frag, *p);
        else write_table(frag, std::get<Table>(b));
    }
    if (last) write_sectpr(frag, *last);
    std::ostringstream out;
    frag.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

void Document::commit() {
    if (blocks_.empty()) return;
    if (!body_) body_ = std::make_shared<PictureStore>("docx-body-");
    const std::string xml = blocks_xml(blocks_);
    body_parts_.emplace_back(body_->put(xml), xml.size());
    blocks_.clear();
}

std::string Document::xml_head() const { return document_frame().first; }

std::string Document::xml_tail() const {
    Section last = section_;
    if (footer_) last.footer_rel = FOOTER_REL;
    return blocks_xml(blocks_, &last) + document_frame().second;
}

std::string Document::document_xml() const {
    std::string out = xml_head();
    if (body_) {
        body_->flush();
        std::FILE* in = std::fopen(body_->path.string().c_str(), "rb");
        if (!in) throw std::runtime_error("DOCX: cannot read the body's scratch file");
        for (const auto& [start, length] : body_parts_) {
            const std::size_t at = out.size();
            out.resize(at + length);
            if (!seek(in, start) || std::fread(out.data() + at, 1, length, in) != length) {
                std::fclose(in);
                throw std::runtime_error("DOCX: cannot read the body's scratch file");
            }
        }
        std::fclose(in);
    }
    return out + xml_tail();
}

void Document::save(const std::filesystem::path& path, const std::function<bool()>& cancelled,
                    const std::function<bool()>& confirm, const std::function<void(double)>& progress) const {
    // A hidden name beside the target, which libzip writes (through a
    // temporary file of its own) when the zip is closed; it then takes the
    // target's name.
    const std::filesystem::path hidden = platform::os::temp_path_beside(path);
    const platform::os::FolderClaim claim(hidden.parent_path());
    const auto is_cancelled = [&cancelled] { return cancelled && cancelled(); };
    try {
        {
            ZipOut zip(hidden);
            if (cancelled) zip.set_cancel(cancelled);
            if (progress) zip.set_progress(progress);
            add_parts(zip);
            zip.close();
        }
        if (is_cancelled() || (confirm && !confirm())) throw SaveCancelled();
        std::error_code ec;
        const auto old = std::filesystem::status(path, ec);
        if (!ec && std::filesystem::is_regular_file(old))
            std::filesystem::permissions(hidden, old.permissions(), ec);
        std::filesystem::rename(hidden, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(hidden, ignored);
        if (is_cancelled()) throw SaveCancelled();
        throw;
    }
}

std::string Document::bytes() const {
    ZipOut zip;
    add_parts(zip);
    return zip.finish();
}

void Document::add_parts(ZipOut& zip) const {
    const bool footer = footer_.has_value();
    zip.add("[Content_Types].xml", content_types_xml(footer));
    zip.add("_rels/.rels", package_rels_xml());
    zip.add("docProps/core.xml", core_xml(title, author));
    zip.add("docProps/app.xml", app_xml());
    // The body's committed blocks are read from their scratch file as the
    // zip is written.
    std::vector<ZipOut::Piece> pieces;
    pieces.push_back({xml_head()});
    if (body_) {
        body_->flush();
        for (const auto& [start, length] : body_parts_) pieces.push_back({std::string(), start, length});
    }
    pieces.push_back({xml_tail()});
    zip.add_pieces("word/document.xml", std::move(pieces), body_ ? body_->path : std::filesystem::path());
    zip.add("word/styles.xml", styles_xml(xml_safe(normal_font), normal_half_points, heading_styles));
    zip.add("word/numbering.xml", numbering_xml());
    zip.add("word/settings.xml", settings_xml());
    if (footer) zip.add("word/footer1.xml", footer_xml(*footer_));
    zip.add("word/_rels/document.xml.rels", document_rels_xml(images_.size(), footer));
    if (pictures_) pictures_->flush();
    for (std::size_t n = 0; n < images_.size(); ++n)
        zip.add_file_part("word/media/image" + num(static_cast<std::int64_t>(n + 1)) + ".png", pictures_->path,
                          images_[n].first, images_[n].second, true);
}

}  // namespace results::docx
