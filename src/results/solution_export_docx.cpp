// The editable Word export: the cover section, then the body with its own
// numbered footer, every block written through the DOCX writer.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "results/docx_writer.hpp"
#include "results/solution_export.hpp"
#include "results/ordered_pool.hpp"
#include "results/solution_export_detail.hpp"
#include "ui_tk/cover_page.hpp"
#include "ui_tk/paged_layout.hpp"

namespace results::solution_export {

namespace fs = std::filesystem;
namespace pl = ui_tk::paged_layout;
namespace cover = ui_tk::cover_page;
namespace gfx = platform::gfx;
namespace sch = solution::schema;
using docx::Border;
using docx::Document;
using docx::Paragraph;
using docx::Run;

namespace detail {

std::string hex(const gfx::Rgb8& c) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t v : {c.r, c.g, c.b}) {
        out.push_back(DIGITS[v >> 4]);
        out.push_back(DIGITS[v & 0xF]);
    }
    return out;
}

std::vector<std::string> value_texts(const core::Value* list) {
    std::vector<std::string> out;
    if (!list || list->kind() != core::Value::Kind::List) return out;
    for (const core::Value& v : list->as_list()) out.push_back(v.str());
    return out;
}

}  // namespace detail

namespace {

constexpr gfx::Rgb8 HEADING_INK{15, 23, 42};
constexpr gfx::Rgb8 BLUE_HEADING{30, 58, 95};
constexpr const char* COVER_FONT = "Segoe UI";

// A picture made ahead of the writer: the PNG and the pixel width it is
// set by (the image's width for an equation, the drawing width for a
// figure).
struct Pic {
    std::string png;
    int width = 0;
};

// The pictures of one step, or of the problem statement or final answers,
// in the order the writer places them.
struct Pics {
    std::vector<Pic> equations{};
    std::optional<Pic> answer{};
    std::vector<detail::FigurePicture> figures{};  // a figure's, or its parts'
};

constexpr double EQ_SCALE = 3.125;  // 300 dpi

// The equations of a step drawn by one job: a step of many is drawn by
// several helpers side by side.
constexpr std::size_t EQUATIONS_EACH = 32;

double equation_room(double text_w, bool numbered) { return text_w - 0.25 - (numbered ? 0.6 : 0.0); }
constexpr double ANSWER_PAD_IN = 0.1;  // room beside an answer inside its frame
double answer_room(double text_w) { return text_w - 0.25 - ANSWER_PAD_IN; }

// A helper told to stop gives up between the pictures of a step and
// before a picture's compression, so a step of many equations or a large
// figure holds a Cancel up by one picture at most.
void stop_point() {
    if (pl::PaintStop::requested()) throw pl::LayoutCancelled();
}

Pic equation_pic(const std::string& latex, double max_in) {
    stop_point();
    const pl::ImagePtr img = pl::equation_block_image(latex, EQ_SCALE, max_in * 300);
    stop_point();
    return {_png(*img), img->width()};
}

// The widest a figure grows to (620 px being 6 in): the pages' widest in
// the same proportion to their text's width.
constexpr int DOCX_FIGURE_MAX_W = pl::FIGURE_MAX_W * 620 / pl::CONTENT_W;

}  // namespace

// One part of a figure drawn in parts, at the size its page block takes.
// `drawn`, where given, is told `before` and its stop points' part of
// `each` (its share, counted by the entries the part holds, so a part
// fuller than the whole's share of them does not hold the bar still long
// before it is done), then `before` with its share once it is drawn.
detail::FigurePicture detail::docx_part_picture(const sch::Figure& part, const pl::FigureWork& each,
                                                std::int64_t before, std::atomic<std::int64_t>* drawn) {
    const pl::FigureWork work{each.share, pl::figure_work(part).entries};
    std::int64_t stops = 0;
    const pl::PaintStop counted([&] {
        if (drawn) drawn->store(before + pl::drawing_part(work, ++stops), std::memory_order_relaxed);
        return false;
    });
    const pl::FigureBlock block(std::shared_ptr<const sch::Figure>(std::shared_ptr<void>(), &part));
    const int w = block.w(), h = block.h();
    const gfx::RgbImage img = pl::document_figure(part, w, h, EQ_SCALE, DOCX_FIGURE_MAX_W);
    stop_point();
    FigurePicture out{part.caption, _png(img), static_cast<int>(std::lround(img.width() / EQ_SCALE)), w, h};
    if (drawn) drawn->store(before + each.share * pl::WORK_SCALE, std::memory_order_relaxed);
    return out;
}

// A figure drawn whole.
detail::FigurePicture detail::docx_whole_picture(const sch::Figure& fig) {
    // A member-force figure too crowded for its values at 620 wide is
    // drawn wider, as on the pages.
    // One that would leave labels out for room is drawn larger, as much
    // as on the pages: the picture's size follows its image (and where it
    // comes out wider than the text, it is set at the text's width).
    const int w = pl::figure_width(fig, 620, 300);
    const gfx::RgbImage img = pl::document_figure(fig, w, 300, EQ_SCALE, DOCX_FIGURE_MAX_W);
    stop_point();
    return {fig.caption, _png(img), static_cast<int>(std::lround(img.width() / EQ_SCALE)), w, 300};
}

std::vector<detail::FigurePicture> detail::docx_figure(const sch::Figure& fig, std::atomic<std::int64_t>* drawn) {
    // A long truss's figure that the pages draw in parts on following
    // figures is drawn in the same parts, each at the size its page block
    // takes (in rows that hold its labels).
    // (Not owned: the document outlives its pictures' drawing.)
    const auto parts = pl::figure_parts(std::shared_ptr<const sch::Figure>(std::shared_ptr<void>(), &fig));
    if (parts.size() <= 1) return {docx_whole_picture(fig)};
    // Each part done is its share of the figure's work (drawn_work's),
    // and the one being drawn its stop points' part of its own.
    const pl::FigureWork each = pl::part_work(fig, pl::figure_part_count(fig));
    std::vector<FigurePicture> out;
    std::int64_t before = 0;
    for (const auto& part : parts) {
        out.push_back(docx_part_picture(*part, each, before, drawn));
        before += each.share * pl::WORK_SCALE;
    }
    return out;
}

namespace {

// The block writers of one export, bound to its document and text width.
class Writer {
public:
    Writer(Document& d, double text_w, const PdfExportControl* control = nullptr)
        : d(d), text_w(text_w), control(control) {}

    // Told of each ROWS_TOLD rows of a table written.
    static constexpr std::size_t ROWS_TOLD = 32;
    std::function<void(std::size_t)> rows_written{};

    // Throws ExportCancelled when the export is cancelled.
    void check() const {
        if (control && control->cancelled && control->cancelled()) throw ExportCancelled();
    }

    Paragraph& heading(const std::string& text, double size, gfx::Rgb8 color = HEADING_INK, double before = 12) {
        Paragraph& p = d.add_paragraph();
        p.props.before = docx::pt_twips(before);
        p.props.keep_next = true;
        Run& r = p.add_run(text);
        r.props.bold = true;
        r.props.half_points = static_cast<int>(std::lround(size * 2));
        r.props.color = detail::hex(color);
        return p;
    }

    Paragraph& para(const std::string& text, bool italic = false, double size = 12) {
        Paragraph& p = d.add_paragraph();
        Run& r = p.add_run(text);
        r.props.italic = italic;
        r.props.half_points = static_cast<int>(std::lround(size * 2));
        return p;
    }

    void equation(Pic pic, std::optional<int> number = std::nullopt) {
        const bool numbered = number && *number != 0;
        const double max_in = equation_room(text_w, numbered);
        Paragraph& p = d.add_paragraph();
        p.props.ind_left = docx::twips(0.25);
        p.props.after = docx::pt_twips(2);
        Run& r = p.add_run();
        d.add_picture(r, std::move(pic.png), std::min(pic.width / 300.0, max_in));
        if (numbered) {
            // The number stands at the right margin, as in the laid-out pages.
            p.props.tabs = {{"right", docx::twips(text_w)}};
            p.add_run("\t(" + std::to_string(*number) + ")");
        }
    }

    // A step's answer: its equation in a framed paragraph that ends just
    // after the picture, so the frame hugs the answer as on the laid-out
    // pages.
    void answer(Pic pic) {
        const double width_in = std::min(pic.width / 300.0, answer_room(text_w));
        Paragraph& p = d.add_paragraph();
        p.props.ind_left = docx::twips(0.25);
        p.props.ind_right = std::max(0, docx::twips(text_w - 0.25 - width_in - ANSWER_PAD_IN));
        p.props.box = Border{"single", 12, 4, "0F172A"};
        p.props.before = docx::pt_twips(4);
        p.props.after = docx::pt_twips(8);
        Run& r = p.add_run();
        d.add_picture(r, std::move(pic.png), width_in);
    }

    // A figure (or each of its parts), set no wider than the text, with
    // its caption.
    void figure(std::vector<detail::FigurePicture> pics) {
        for (detail::FigurePicture& pic : pics) {
            Paragraph& p = d.add_paragraph();
            p.props.jc = "center";
            p.props.keep_next = true;
            Run& r = p.add_run();
            d.add_picture(r, std::move(pic.png), std::min(6.0 * pic.width / 620.0, text_w));
            Paragraph& caption = para(pic.caption, true, 11);
            caption.props.jc = "center";
        }
    }

    // A step's table, in the panels of the laid-out pages when it is wide
    // (each repeating the first column, captioned with its columns).
    void table(const core::Value& t) {
        for (const core::Value& panel : pl::table_panels(t)) one_table(panel);
    }

    void one_table(const core::Value& t) {
        const std::vector<std::string> cols = detail::value_texts(t.find("columns"));
        if (cols.empty()) return;  // a table needs a column
        const int n = static_cast<int>(cols.size());
        docx::Table& table = d.add_table(1, n, docx::twips(text_w));
        table.style = "TableGrid";
        // The heading row repeats on each page the table runs onto and
        // keeps with the first row below it: it never stands alone at a
        // page's foot.  No row is broken across pages.
        table.rows[0].header = true;
        table.rows[0].cant_split = true;
        for (int k = 0; k < n; ++k) {
            Paragraph& cp = table.rows[0].cells[static_cast<std::size_t>(k)].set_text(cols[static_cast<std::size_t>(k)]);
            cp.props.keep_next = true;
            for (Run& r : cp.runs) {
                r.props.bold = true;
                r.props.half_points = 20;
            }
        }
        const core::Value* rows = t.find("rows");
        if (rows && rows->kind() == core::Value::Kind::List) {
            std::size_t made = 0;
            for (const core::Value& row : rows->as_list()) {
                // A long table answers a Cancel, and tells its rows, as it goes.
                if (++made % ROWS_TOLD == 0) {
                    check();
                    if (rows_written) rows_written(ROWS_TOLD);
                }
                docx::Row& tr = table.add_row();
                tr.cant_split = true;
                if (row.kind() != core::Value::Kind::List) continue;
                const auto& cells = row.as_list();
                for (std::size_t k = 0; k < cells.size() && k < cols.size(); ++k) {
                    std::string text = cells[k].str();
                    // A number ("−29.538", "1.31428 × 10⁻³") never wraps:
                    // its spaces do not break and its cell does not wrap.
                    if (number_text(text)) {
                        text = unbroken(text);
                        tr.cells[k].no_wrap = true;
                    }
                    Paragraph& cp = tr.cells[k].set_text(text);
                    for (Run& r : cp.runs) r.props.half_points = 20;
                }
            }
        }
        fit_columns(table);
        const core::Value* caption = t.find("caption");
        if (caption && !caption->is_null() && !caption->str().empty()) para(caption->str(), true, 11);
    }

    // Whether a cell's text is a number as the tables print one: a sign,
    // digits with a point, and perhaps a power of ten.
    static bool number_text(std::string_view t) {
        const std::u32string cps = pl::detail::code_points(t);
        std::size_t k = 0;
        if (k < cps.size() && (cps[k] == U'\u2212' || cps[k] == U'-')) ++k;
        if (k >= cps.size() || cps[k] < U'0' || cps[k] > U'9') return false;
        for (; k < cps.size(); ++k) {
            const char32_t c = cps[k];
            const bool part = (c >= U'0' && c <= U'9') || c == U'.' || c == U' ' || c == U'\u00d7' || c == U'e' ||
                              c == U'E' || c == U'+' || c == U'-' || c == U'\u2212' || c == U'\u207b' ||
                              c == U'\u00b9' || c == U'\u00b2' || c == U'\u00b3' || (c >= U'\u2070' && c <= U'\u2079');
            if (!part) return false;
        }
        return true;
    }

    // `t` with its spaces made no-break spaces.
    static std::string unbroken(std::string_view t) {
        std::string out;
        for (const char c : t) {
            if (c == ' ') out += "\u00a0";
            else out.push_back(c);
        }
        return out;
    }

    // The width in twips of `text` at the tables' 10 pt in the body font as
    // a word processor sets it (Times New Roman, or its metric twin),
    // each code point's advance measured once.
    double text_twips(std::string_view text, bool bold) {
        double w = 0.0;
        for (const char32_t c : pl::detail::code_points(text)) {
            auto& widths = bold ? bold_widths : regular_widths;
            auto at = widths.find(c);
            if (at == widths.end()) {
                std::string one;
                core::utf8::append(one, c);
                const gfx::Font font{.family = "Liberation Serif", .size = 10.0, .bold = bold};
                at = widths.emplace(c, gfx::measure(one, font, 1440.0).width).first;
            }
            w += at->second;
        }
        return w;
    }

    // The widths of `table`'s columns within the text width: each as wide
    // as its widest entry where they all fit; else each at least as wide as
    // its widest number or word, the room left shared by what the columns
    // would need beyond that.  A number thus never breaks across lines.
    void fit_columns(docx::Table& table) {
        const int n = std::max(1, table.columns);
        const double room = docx::twips(text_w);
        // The cell's side margins (the table style's 108 twips each) and its
        // rules, with a little to spare for a client's rounding.
        constexpr double PAD = 2 * 108 + 40;
        std::vector<double> least(static_cast<std::size_t>(n), PAD), most(static_cast<std::size_t>(n), PAD);
        for (const docx::Row& row : table.rows)
            for (std::size_t k = 0; k < row.cells.size() && k < least.size(); ++k) {
                const docx::Cell& cell = row.cells[k];
                std::string text;
                for (const Paragraph& p : cell.paragraphs)
                    for (const Run& r : p.runs)
                        for (const docx::RunItem& item : r.items)
                            if (const auto* piece = std::get_if<docx::Text>(&item)) text += piece->text;
                const double whole = text_twips(text, row.header) + PAD;
                most[k] = std::max(most[k], whole);
                if (cell.no_wrap) {
                    least[k] = std::max(least[k], whole);
                    continue;
                }
                std::size_t from = 0;
                while (from <= text.size()) {
                    const std::size_t to = std::min(text.find(' ', from), text.size());
                    least[k] = std::max(least[k], text_twips(std::string_view(text).substr(from, to - from), row.header) + PAD);
                    from = to + 1;
                }
            }
        double sum_least = 0.0, sum_most = 0.0;
        for (std::size_t k = 0; k < least.size(); ++k) {
            sum_least += least[k];
            sum_most += most[k];
        }
        // Where even that is wider than the text, the table's text is set
        // smaller, down to 7 pt, until it fits.
        if (sum_least > room) {
            const double pads = n * PAD;
            const int half = std::max(14, static_cast<int>(std::floor(20.0 * (room - pads) / (sum_least - pads))));
            const double f = half / 20.0;
            for (docx::Row& row : table.rows)
                for (docx::Cell& cell : row.cells)
                    for (Paragraph& p : cell.paragraphs)
                        for (Run& r : p.runs) r.props.half_points = half;
            sum_least = sum_most = 0.0;
            for (std::size_t k = 0; k < least.size(); ++k) {
                least[k] = PAD + (least[k] - PAD) * f;
                most[k] = PAD + (most[k] - PAD) * f;
                sum_least += least[k];
                sum_most += most[k];
            }
        }
        std::vector<double> widths(least.size());
        for (std::size_t k = 0; k < widths.size(); ++k) {
            if (sum_most <= room) widths[k] = most[k] + (room - sum_most) * most[k] / sum_most;
            else if (sum_least <= room)
                widths[k] = least[k] + (room - sum_least) * (sum_most > sum_least ? (most[k] - least[k]) / (sum_most - sum_least) : 1.0 / n);
            else widths[k] = least[k] * room / sum_least;
        }
        table.grid_columns.clear();
        for (const double w : widths) table.grid_columns.push_back(static_cast<int>(std::floor(w)));
        for (docx::Row& row : table.rows)
            for (std::size_t k = 0; k < row.cells.size() && k < widths.size(); ++k)
                row.cells[k].width = table.grid_columns[k];
    }

    static void field(Paragraph& par, const char* code, const char* stored) {
        Run& r = par.add_run();
        r.props.half_points = 18;
        r.field(code, stored);
    }

    Document& d;
    double text_w;
    const PdfExportControl* control = nullptr;
    std::unordered_map<char32_t, double> regular_widths, bold_widths;
};

void picture_paragraph_run(Document& d, Paragraph& p, std::string png, double width_in) {
    Run& r = p.add_run();
    d.add_picture(r, std::move(png), width_in);
}

Run& cover_run(Paragraph& p, const std::string& text, int half_points) {
    Run& r = p.add_run(text);
    r.props.font = COVER_FONT;
    r.props.half_points = half_points;
    return r;
}

}  // namespace

namespace detail {

void docx_cover(Document& d, const SolutionDocument& doc, double text_w) {
    const cover::CoverInfo info = cover::cover_info(doc);
    const auto field = [&](const char* key) -> std::string {
        const auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };

    // Band: navy with a blue strip, as wide as the text.
    gfx::RgbImage band(2000, 40, cover::NAVY);
    for (int y = 30; y < 40; ++y)
        for (int x = 0; x < 2000; ++x) band.set(x, y, cover::BLUE);
    Paragraph& band_p = d.add_paragraph();
    picture_paragraph_run(d, band_p, _png(band), text_w);
    band_p.props.after = docx::pt_twips(60);

    // Mark.
    Paragraph& mark_p = d.add_paragraph();
    mark_p.props.jc = "center";
    const gfx::Image mark = cover::brand_mark(160);
    picture_paragraph_run(d, mark_p, _png(mark),
                          std::min(3.2, static_cast<double>(mark.width()) / mark.height() * 0.55));
    mark_p.props.after = docx::pt_twips(28);

    // Title.
    Paragraph& title_p = d.add_paragraph();
    title_p.props.jc = "center";
    Run& title_r = cover_run(title_p, std::string(cover::HEADING), 60);
    title_r.props.bold = true;
    title_r.props.color = "0F172A";
    title_p.props.after = docx::pt_twips(2);

    // Subtitle over its rule.
    Paragraph& sub_p = d.add_paragraph();
    sub_p.props.jc = "center";
    const std::string subtitle = field("subtitle");
    Run& sub_r = cover_run(sub_p, subtitle.empty() ? std::string(cover::DETAILED_SUBTITLE) : subtitle, 24);
    sub_r.props.color = "64748B";
    sub_p.props.bottom_border = Border{"single", 12, 12, "0F172A"};
    sub_p.props.after = docx::pt_twips(36);

    // Details.
    docx::Table& table = d.add_table(0, 3, docx::twips(text_w));
    table.jc = "center";
    static constexpr std::pair<const char*, const char*> ROWS[] = {
        {"Method of Analysis", "method"}, {"Type of Structure", "structure"}, {"Date", "date"}, {"Name", "name"}};
    for (const auto& [label, key] : ROWS) {
        docx::Row& row = table.add_row();
        const std::pair<std::string, bool> texts[] = {{label, true}, {":", true}, {field(key), false}};
        for (std::size_t k = 0; k < 3; ++k) {
            Paragraph& p = row.cells[k].set_text("");
            Run& r = cover_run(p, texts[k].first, 26);
            r.props.bold = texts[k].second;
            p.props.before = docx::pt_twips(10);
        }
        row.cells[2].bottom_border = Border{"single", 8, std::nullopt, "94A3B8"};
    }
    // The grid follows the cell widths, so readers that lay the table out
    // by its grid show the same columns.
    table.grid_columns = {docx::twips(2.0), docx::twips(0.25), docx::twips(text_w - 2.3)};
    for (docx::Row& row : table.rows) {
        row.cells[0].width = docx::twips(2.0);
        row.cells[1].width = docx::twips(0.25);
        row.cells[2].width = docx::twips(text_w - 2.3);
    }

    // Frame art.
    gfx::RgbImage art(900, 820);
    {
        gfx::RgbPainter painter(art);
        cover::frame_art(painter, 20, 20, 860, 780, 2.6);
    }
    Paragraph& art_p = d.add_paragraph();
    art_p.props.jc = "right";
    art_p.props.before = docx::pt_twips(30);
    picture_paragraph_run(d, art_p, _png(art), 2.4);

    Paragraph& small = d.add_paragraph();
    Run& small_r = cover_run(small, std::string(cover::FOOTER), 18);
    small_r.props.color = "64748B";

    d.add_section();
}

Document build_docx(const SolutionDocument& doc, std::optional<std::string> paper_format,
                    const PdfExportControl* control) {
    const std::string paper = _paper(paper_format);
    const auto* row = solution_export::paper_format(paper);
    const double paper_w = row->width_in;
    const double paper_h = row->height_in;
    const double text_w = paper_w - 2.0;

    Document d;
    d.section().page_w = docx::twips(paper_w);
    d.section().page_h = docx::twips(paper_h);
    d.section().margin_left = d.section().margin_right = docx::twips(1.0);
    d.section().margin_top = d.section().margin_bottom = docx::twips(1.0);
    d.normal_font = "Times New Roman";
    d.normal_half_points = 24;
    d.title = doc.title;
    d.author = AUTHOR;

    Writer w(d, text_w, control);
    const std::string& mode = doc.mode;
    const bool compact = mode == "compact";
    const auto shown = [compact](const sch::Equation& eq) {
        return !compact || eq.role == "governing" || eq.role == "result";
    };
    if (!doc.problem.figure) throw core::KeyError("The problem statement has no figure.");

    // The pictures, in the order they are placed: the problem's figure,
    // each visible step's, the final answers'.  A figure drawn in parts
    // has a job for each part, so that the parts of a large figure are
    // drawn side by side by the helpers, not one after another by one of
    // them while the writer waits.  The document outlives the pipeline,
    // which reads it.
    std::vector<std::function<Pics()>> jobs;
    // Each job's work done so far: its equations drawn, or its figure
    // part's (docx_part_picture's `drawn`).
    std::deque<std::atomic<std::int64_t>> drawn;
    // The bar's work: each job's share (one, one for each equation, and
    // its figure's or its part's), the shares of the pictures taken and,
    // of those being drawn, their stop points passed so far (short of
    // their shares).
    std::vector<std::int64_t> shares;
    std::vector<pl::FigureWork> figures;
    // Of each job, the part jobs that follow it (its figure's parts).
    std::vector<int> part_jobs;
    // A figure drawn in parts: its parts, made once by whichever of its
    // jobs comes first, let go once the last of them is drawn.
    struct Parted {
        std::once_flag made;
        std::vector<std::shared_ptr<const sch::Figure>> parts;
        std::atomic<int> left{0};
    };
    std::deque<Parted> parted;
    // A job (told where to keep its work so far, in 1/WORK_SCALE of a
    // unit) of `rest` units besides its own and those of its figure drawn
    // whole (`n`: the figure's parts, figure_part_count); its index.
    using Job = std::function<Pics(std::atomic<std::int64_t>&)>;
    const auto add_job = [&](Job job, std::int64_t rest, const sch::Figure* figure, int n) {
        jobs.emplace_back([job = std::move(job), &at = drawn.emplace_back(0)] { return job(at); });
        figures.push_back(figure && n <= 1 ? pl::figure_work(*figure) : pl::FigureWork{0, 0});
        shares.push_back(1 + rest + figures.back().share);
        part_jobs.push_back(0);
        return jobs.size() - 1;
    };
    // The part jobs of the figure of job `owner`, drawn in `n` parts, each
    // its share of the whole's work.
    const auto add_parts = [&](const sch::Figure* figure, int n, std::size_t owner) {
        if (!figure || n <= 1) return;
        part_jobs[owner] = n;
        Parted& slot = parted.emplace_back();
        slot.left.store(n);
        const pl::FigureWork each = pl::part_work(*figure, n);
        for (int k = 0; k < n; ++k) {
            add_job([&slot, figure, each, k](std::atomic<std::int64_t>& at) {
                // (Not owned: the document outlives its pictures' drawing.)
                std::call_once(slot.made, [&] {
                    slot.parts = pl::figure_parts(std::shared_ptr<const sch::Figure>(std::shared_ptr<void>(), figure));
                });
                Pics p;
                const auto u = static_cast<std::size_t>(k);
                // (A figure made in fewer parts than counted: its first
                // job draws it whole if it is one, the rest draw nothing.)
                if (slot.parts.size() <= 1) {
                    if (k == 0) p.figures.push_back(detail::docx_whole_picture(*figure));
                } else if (u < slot.parts.size()) {
                    p.figures.push_back(detail::docx_part_picture(*slot.parts[u], each, 0, &at));
                }
                if (slot.left.fetch_sub(1) == 1) slot.parts = {};
                return p;
            }, each.share - 1, nullptr, 0);
        }
    };
    const sch::Figure* problem_figure = &*doc.problem.figure;
    const int problem_parts = pl::figure_part_count(*problem_figure);
    add_parts(problem_figure, problem_parts, add_job([problem_figure, problem_parts](std::atomic<std::int64_t>&) {
        Pics p;
        if (problem_parts <= 1) p.figures.push_back(detail::docx_whole_picture(*problem_figure));
        return p;
    }, 0, problem_figure, problem_parts));
    int total = 0;
    for (const sch::Section& section : doc.sections) {
        for (const sch::Step& step : section.steps) {
            if (!step.visible_in(mode)) continue;
            ++total;
            const sch::Figure* figure = step.figure ? &*step.figure : nullptr;
            const int n = figure ? pl::figure_part_count(*figure) : 0;
            // The step's own job draws its first EQUATIONS_EACH equations
            // (those of them shown), its answer and its figure drawn whole;
            // a job for each further EQUATIONS_EACH follows, then its
            // figure's part jobs.  Each equation drawn is a unit done.
            const std::size_t eqs = step.equations.size();
            const std::size_t own = std::min(eqs, EQUATIONS_EACH);
            const auto equations = [&step, &shown, text_w](std::size_t from, std::size_t to,
                                                           std::atomic<std::int64_t>& at) {
                std::vector<Pic> out;
                for (std::size_t k = from; k < to; ++k) {
                    const sch::Equation& eq = step.equations[k];
                    if (shown(eq)) out.push_back(equation_pic(eq.latex, equation_room(text_w, eq.number && *eq.number != 0)));
                    at.store(static_cast<std::int64_t>(k + 1 - from) * pl::WORK_SCALE, std::memory_order_relaxed);
                }
                return out;
            };
            const std::size_t owner = add_job([&step, equations, own, text_w, figure, n](std::atomic<std::int64_t>& at) {
                Pics p;
                p.equations = equations(0, own, at);
                if (step.answer && !step.answer->empty()) p.answer = equation_pic(*step.answer, answer_room(text_w));
                if (figure && n <= 1) p.figures.push_back(detail::docx_whole_picture(*figure));
                return p;
            }, static_cast<std::int64_t>(own), figure, n);
            for (std::size_t from = own; from < eqs; from += EQUATIONS_EACH) {
                const std::size_t to = std::min(eqs, from + EQUATIONS_EACH);
                add_job([equations, from, to](std::atomic<std::int64_t>& at) {
                    Pics p;
                    p.equations = equations(from, to, at);
                    return p;
                }, static_cast<std::int64_t>(to - from) - 1, nullptr, 0);
            }
            add_parts(figure, n, owner);
        }
    }
    const bool final_equations = doc.final_tables.empty();
    if (final_equations) {
        add_job([&doc, text_w](std::atomic<std::int64_t>&) {
            Pics p;
            for (const std::string& a : doc.final_answers) p.equations.push_back(equation_pic(a, equation_room(text_w, false)));
            return p;
        }, static_cast<std::int64_t>(doc.final_answers.size()), nullptr, 0);
    }

    // Progress counts the visible steps written.
    int done = 0;
    const auto report = [&] {
        if (control && control->progress) control->progress(done, total);
    };
    // The tables, the steps' and the final ones, written by the writer
    // alone: one unit for each table and each ROWS_TOLD of its rows (about
    // the time a picture's unit takes).
    const auto table_share = [](const core::Value& t) {
        const core::Value* rows = t.find("rows");
        const std::size_t n = rows && rows->kind() == core::Value::Kind::List ? rows->as_list().size() : 0;
        return 1 + static_cast<std::int64_t>(n / Writer::ROWS_TOLD);
    };
    std::int64_t work_total = 0;
    for (const std::int64_t n : shares) work_total += n * pl::WORK_SCALE;
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps)
            if (step.visible_in(mode) && sch::table_has_entries(step.table))
                work_total += table_share(*step.table) * pl::WORK_SCALE;
    if (!final_equations)
        for (const core::Value& t : doc.final_tables) work_total += table_share(t) * pl::WORK_SCALE;
    // The bar is told from the writer's thread and from the helpers' at
    // their drawings' stop points (a long figure's drawing moves it even
    // while the writer is busy with earlier steps), one at a time.
    std::mutex bar;
    std::int64_t work_taken = 0, work_shown = -1;  // under `bar`
    std::int64_t writing_now = 0;                  // of the table being written, under `bar`
    std::size_t next = 0;                          // the next job taken (the writer's)
    std::size_t bar_next = 0;                      // under `bar`: the jobs taken
    const OrderedPool<Pics>* drawing = nullptr;    // under `bar`, once the helpers run
    const std::size_t helpers_ahead = static_cast<std::size_t>(helper_count(control ? control->threads : 0)) * 2 + 2;
    // (Under `bar`.)
    const auto tell_work = [&] {
        if (!control || !control->work) return;
        std::int64_t now = writing_now;
        if (drawing)
            for (std::size_t k = bar_next; k < std::min(jobs.size(), bar_next + helpers_ahead + 1); ++k)
                now += std::min(drawn[k].load(std::memory_order_relaxed) +
                                    (figures[k].share > 0 ? pl::drawing_part(figures[k], drawing->ticks(k)) : 0),
                                shares[k] * pl::WORK_SCALE - 1);
        const std::int64_t at = std::min(work_total, work_taken + now);
        if (at <= work_shown ||
            (at < work_total && at < work_shown + std::max<std::int64_t>(1, work_total / 5000)))
            return;
        work_shown = at;
        control->work(at, work_total);
    };
    const auto report_work = [&] {
        const std::lock_guard hold(bar);
        tell_work();
    };
    // (A helper's: another's report under way makes this one needless.)
    const auto report_drawn = [&] {
        const std::unique_lock hold(bar, std::try_to_lock);
        if (hold.owns_lock()) tell_work();
    };
    w.check();
    report();
    report_work();
    std::function<bool()> cancelled;
    if (control && control->cancelled) cancelled = control->cancelled;
    // The pictures are drawn by helpers ahead of the writer, which takes
    // them in order; a few steps' pictures wait, not all.
    const int helpers = helper_count(control ? control->threads : 0);
    const std::size_t ahead = helpers_ahead;
    std::function<void()> ticked;
    if (control && control->work) ticked = report_drawn;
    OrderedPool<Pics> pictures(
        jobs.size(), [&jobs](std::size_t k) { return jobs[k](); }, {helpers, ahead, cancelled, report_work, ticked});
    {
        const std::lock_guard hold(bar);
        drawing = &pictures;
    }
    const auto taken = [&](std::size_t k) {
        const std::lock_guard hold(bar);
        work_taken += shares[k] * pl::WORK_SCALE;
        bar_next = k + 1;
        tell_work();
    };
    // A table, its rows told as they are written, short of its share till
    // it is written and `then` has run.
    const auto write_table = [&](const core::Value& t, const auto& then) {
        const std::int64_t share = table_share(t) * pl::WORK_SCALE;
        w.rows_written = [&](std::size_t rows) {
            const std::lock_guard hold(bar);
            writing_now =
                std::min(share - 1, writing_now + static_cast<std::int64_t>(rows / Writer::ROWS_TOLD) * pl::WORK_SCALE);
            tell_work();
        };
        w.table(t);
        w.rows_written = nullptr;
        then();
        const std::lock_guard hold(bar);
        writing_now = 0;
        work_taken += share;
        tell_work();
    };
    // A figure's pictures: those of its own job (`job`), then of its part
    // jobs'.
    const auto write_figure = [&](std::vector<detail::FigurePicture> own, std::size_t job) {
        w.figure(std::move(own));
        for (int k = 0; k < part_jobs[job]; ++k) {
            w.figure(std::move(pictures.take(next).figures));
            taken(next++);
        }
    };

    docx_cover(d, doc, text_w);
    w.heading(doc.title, 14, HEADING_INK, 0);
    w.heading("PROBLEM", 13, BLUE_HEADING);
    {
        const std::size_t job = next;
        std::vector<detail::FigurePicture> own = std::move(pictures.take(next).figures);
        taken(next++);
        write_figure(std::move(own), job);
    }
    w.heading("GIVEN", 13, BLUE_HEADING);
    for (const std::string& g : doc.problem.given) d.add_paragraph(g).props.style = "ListBullet";
    w.heading("REQUIRED", 13, BLUE_HEADING);
    for (const std::string& r : doc.problem.required) d.add_paragraph(r).props.style = "ListNumber";
    w.heading("SOLUTION", 14);
    // Each step's blocks go to the body's scratch file once written, so the
    // document in memory is a step long.
    d.commit();
    for (const sch::Section& section : doc.sections) {
        w.heading(section.heading, 14);
        for (const sch::Step& step : section.steps) {
            if (!step.visible_in(mode)) continue;
            w.check();
            const std::size_t job = next;
            Pics pics = pictures.take(next);
            taken(next++);
            std::size_t eq_at = 0;
            if (!step.title.empty()) w.heading(step.title, 13, BLUE_HEADING, 8);
            // A step that only says what its figure shows (a free-body
            // diagram) keeps its words, as its heading, with the figure.
            const bool words_only =
                step.figure && !sch::table_has_entries(step.table) && !pics.answer && step.checks.empty() &&
                !(step.note && !step.note->empty()) &&
                std::none_of(step.equations.begin(), step.equations.end(), shown);
            if (!step.explanation.empty() && !compact) w.para(step.explanation).props.keep_next = words_only;
            for (std::size_t k = 0; k < step.equations.size(); ++k) {
                // (The next EQUATIONS_EACH equations' pictures, from their job.)
                if (k > 0 && k % EQUATIONS_EACH == 0) {
                    pics.equations = std::move(pictures.take(next).equations);
                    taken(next++);
                    eq_at = 0;
                }
                const sch::Equation& eq = step.equations[k];
                if (shown(eq)) w.equation(std::move(pics.equations.at(eq_at++)), eq.number);
            }
            if (pics.answer) w.answer(std::move(*pics.answer));
            for (const sch::Check& c : step.checks) w.para(c.ok ? "\u2713 Satisfied" : "\u2715 Not satisfied");
            if (step.note && !step.note->empty()) w.para(*step.note, true);
            if (sch::table_has_entries(step.table)) write_table(*step.table, [] {});
            if (step.figure) write_figure(std::move(pics.figures), job);
            d.commit();
            ++done;
            report();
        }
    }
    w.heading("FINAL ANSWERS", 14);
    if (!final_equations) {
        for (const core::Value& t : doc.final_tables) {
            w.check();
            const core::Value* title = t.find("title");
            w.heading(title && !title->is_null() ? title->str() : std::string(), 13, BLUE_HEADING, 8);
            write_table(t, [&d] { d.commit(); });
        }
    } else {
        Pics pics = pictures.take(next);
        taken(next++);
        for (Pic& a : pics.equations) w.equation(std::move(a));
    }
    w.check();

    // The body section's own footer.  Pages are counted from the cover on,
    // like the total: a numbering that restarts at 1 on the second sheet makes
    // some word processors add a blank page that the total then counts, and
    // no page-count field they all update leaves the cover out.
    const utils::preferences::FooterParts parts = utils::preferences::footer_parts(doc.title, doc.style == "quiz");
    Paragraph& fp = d.footer().front();
    fp.props.tabs = {{"center", docx::twips(text_w / 2)}, {"right", docx::twips(text_w)}};
    Run& fr = fp.add_run(parts.left + "\t" + parts.center + "\t" + (parts.page_numbers ? "Page " : ""));
    fr.props.half_points = 18;
    if (parts.page_numbers) {
        // Fields that word processors update when they lay the document out
        // (a section's own page count is one that some of them leave
        // empty), each with a stored result for readers that show those.
        Writer::field(fp, "PAGE", "1");
        fp.add_run(" of ").props.half_points = 18;
        Writer::field(fp, "NUMPAGES", "2");
    }
    return d;
}

}  // namespace detail

std::string docx_bytes(const SolutionDocument& doc, std::optional<std::string> paper_format) {
    return detail::build_docx(doc, std::move(paper_format)).bytes();
}

void export_docx(const DocumentPtr& doc, const fs::path& path, std::optional<std::string> paper_format) {
    if (!doc) throw core::ValueError("no document to export");
    detail::build_docx(*doc, std::move(paper_format)).save(path);
}

void export_docx(const DocumentPtr& doc, const fs::path& path, std::optional<std::string> paper_format,
                 const PdfExportControl& control) {
    if (!doc) throw core::ValueError("no document to export");
    // The bar's work: the document's, then the zip's, a twentieth of the
    // whole (about what its writing takes of the time), told as its bytes
    // are written.
    PdfExportControl building = control;
    std::int64_t built = 0, zip_share = 0, shown = -1;
    const auto tell = [&](std::int64_t done) {
        const std::int64_t total = built + zip_share;
        if (done <= shown || (done < total && done < shown + std::max<std::int64_t>(1, total / 5000))) return;
        control.work(shown = done, total);
    };
    if (control.work)
        building.work = [&](std::int64_t done, std::int64_t total) {
            built = total;
            zip_share = total / 19;
            tell(done);
        };
    const docx::Document d = detail::build_docx(*doc, std::move(paper_format), &building);
    std::function<void(double)> zipped;
    if (control.work && built > 0)
        zipped = [&](double part) {
            tell(built + static_cast<std::int64_t>(static_cast<double>(zip_share) * std::clamp(part, 0.0, 1.0)));
        };
    // The package is zipped under a hidden name, a Cancel heard while it
    // is; then `confirm` (or `cancelled`) has its say before it takes the
    // name.
    const std::function<bool()> keep = [&control, &tell, &built, &zip_share] {
        if (control.work && built > 0) tell(built + zip_share);
        return control.confirm ? control.confirm() : !(control.cancelled && control.cancelled());
    };
    try {
        d.save(path, control.cancelled, keep, zipped);
    } catch (const docx::SaveCancelled&) {
        throw ExportCancelled();
    }
}

}  // namespace results::solution_export
