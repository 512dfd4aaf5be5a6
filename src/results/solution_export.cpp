// The PDF export, the shared pieces of the Word and workbook exports, and
// the pure pieces of the viewer's export and print commands.
#include "results/solution_export.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/resample.hpp"
#include "platform/os/launcher.hpp"
#include "platform/os/os.hpp"
#include "results/ordered_pool.hpp"
#include "results/solution_export_detail.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/result_tables.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace results::solution_export {

namespace fs = std::filesystem;
namespace pl = ui_tk::paged_layout;
namespace gfx = platform::gfx;

std::string save_failure_reason(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::system_error& e) {
        if (e.code()) return e.code().message();
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

const utils::preferences::PaperFormat* paper_format(std::string_view name) {
    for (const auto& row : PDF_PAPER_FORMATS) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

std::string _paper(std::optional<std::string_view> paper) {
    if (paper && paper_format(*paper)) return std::string(*paper);
    return utils::preferences::paper();
}

// ---------------------------------------------------------------------------
// Page fitting

namespace {

int round_even(double v) { return static_cast<int>(core::num::round_half_even(v)); }

RgbImage argb_to_rgb(const gfx::Image& image) {
    // Straight colour, alpha dropped (not composited over white).
    RgbImage out(image.width(), image.height());
    const std::vector<std::uint8_t> px = image.rgba();
    std::uint32_t* w = out.words();
    for (std::size_t k = 0; k < static_cast<std::size_t>(image.width()) * image.height(); ++k)
        w[k] = gfx::pack(gfx::Rgb8{px[4 * k], px[4 * k + 1], px[4 * k + 2]});
    return out;
}

}  // namespace

SheetLayout sheet_layout(std::string_view paper, double dpi) {
    const auto* row = paper_format(paper);
    if (!row) throw core::ValueError("Unknown PDF paper format: " + std::string(paper));
    if (!std::isfinite(dpi) || dpi <= 0.0) throw core::ValueError("the resolution must be a positive number");
    SheetLayout out;
    out.width = round_even(row->width_in * dpi);
    out.height = round_even(row->height_in * dpi);
    if (out.width < 1 || out.height < 1) throw core::ValueError("the resolution is too low for a page");
    out.scale = dpi / 96.0;
    out.page_height = static_cast<double>(pl::PAGE_W) * out.height / out.width;
    return out;
}

RgbImage fit_pdf_page(const RgbImage& image, std::string_view paper, double dpi) {
    const auto* row = paper_format(paper);
    if (!row) throw core::ValueError("Unknown PDF paper format: " + std::string(paper));
    if (!std::isfinite(dpi) || dpi <= 0.0) throw core::ValueError("the resolution must be a positive number");
    if (image.width() < 1 || image.height() < 1) throw core::ValueError("the page image is empty");
    const int sw = round_even(row->width_in * dpi);
    const int sh = round_even(row->height_in * dpi);
    const double factor = std::min(static_cast<double>(sw) / image.width(), static_cast<double>(sh) / image.height());
    const int fw = std::max(1, round_even(image.width() * factor));
    const int fh = std::max(1, round_even(image.height() * factor));
    RgbImage sheet(sw, sh);
    if (fw == image.width() && fh == image.height()) {
        gfx::paste(sheet, image, (sw - fw) / 2, (sh - fh) / 2);
    } else {
        gfx::resize_lanczos3_into(image, sheet, (sw - fw) / 2, (sh - fh) / 2, fw, fh);
    }
    return sheet;
}

namespace {

// The sheet of a page of `page_w` × `page_h` pixels made a band of rows at
// a time, `resample(fw, fh, out_row)` handing out the page's rows fitted
// to fw × fh (gfx::resize_lanczos3_rows).
template <class Resample>
pl::PdfImage sheet_of(int page_w, int page_h, std::string_view paper, double dpi, const Resample& resample) {
    const auto* row = paper_format(paper);
    if (!row) throw core::ValueError("Unknown PDF paper format: " + std::string(paper));
    if (!std::isfinite(dpi) || dpi <= 0.0) throw core::ValueError("the resolution must be a positive number");
    if (page_w < 1 || page_h < 1) throw core::ValueError("the page image is empty");
    // The geometry of fit_pdf_page.
    const int sw = round_even(row->width_in * dpi);
    const int sh = round_even(row->height_in * dpi);
    const double factor = std::min(static_cast<double>(sw) / page_w, static_cast<double>(sh) / page_h);
    const int fw = std::max(1, round_even(page_w * factor));
    const int fh = std::max(1, round_even(page_h * factor));
    const int ox = (sw - fw) / 2, oy = (sh - fh) / 2;
    // The sheet's rows a band at a time: white, with the fitted page's rows
    // written into the columns it covers as they come (a band's white
    // columns stay white from band to band).
    pl::PdfImageStream stream(sw, sh);
    const std::size_t band_rows = pl::PdfImageStream::BAND;
    const std::uint32_t white = gfx::pack(gfx::WHITE_RGB);
    std::vector<std::uint32_t> band(band_rows * static_cast<std::size_t>(sw), white);
    int done = 0;  // sheet rows [0, done) are handed to the stream
    const auto flush_to = [&](int y) {
        // Rows [done, y) are complete: the full bands among them go.
        while (y - done >= static_cast<int>(band_rows) || (y == sh && done < sh)) {
            const std::size_t n = std::min<std::size_t>(band_rows, static_cast<std::size_t>(sh - done));
            stream.add(band.data(), n);
            done += static_cast<int>(n);
        }
    };
    for (int y = 0; y < oy; ++y) flush_to(y + 1);  // the band starts white
    if (pl::PaintStop::requested()) throw pl::LayoutCancelled();
    resample(fw, fh, [&](int y) {
        flush_to(oy + y);
        return band.data() + static_cast<std::size_t>(oy + y - done) * sw + ox;
    });
    flush_to(oy + fh);
    // The rows below: the band may hold the page's last rows above them.
    for (int y = oy + fh; y < sh; ++y) {
        std::uint32_t* at = band.data() + static_cast<std::size_t>(y - done) * sw + ox;
        std::fill(at, at + fw, white);
        flush_to(y + 1);
    }
    return stream.finish();
}

}  // namespace

pl::PdfImage detail::pdf_sheet(const gfx::PackedImage& page, std::string_view paper, double dpi) {
    return sheet_of(page.width(), page.height(), paper, dpi,
                    [&page](int fw, int fh, const std::function<std::uint32_t*(int)>& row) {
                        gfx::resize_lanczos3_rows(page, fw, fh, row);
                    });
}

namespace {

// The colour alone, as packing keeps it: Cairo may leave anything in the
// unused top byte of a pixel.  Four words at a time.
void colour_only(RgbImage& page) {
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const Words rgb = {0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu};
    std::uint32_t* w = page.words();
    const std::size_t n = static_cast<std::size_t>(page.width()) * static_cast<std::size_t>(page.height());
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        Words v;
        std::memcpy(&v, w + k, sizeof v);
        v &= rgb;
        std::memcpy(w + k, &v, sizeof v);
    }
    for (; k < n; ++k) w[k] &= 0xFFFFFFu;
}

}  // namespace

pl::PdfImage detail::pdf_sheet(RgbImage& page, std::string_view paper, double dpi) {
    colour_only(page);
    return sheet_of(page.width(), page.height(), paper, dpi,
                    [&page](int fw, int fh, const std::function<std::uint32_t*(int)>& row) {
                        gfx::resize_lanczos3_rows(page, fw, fh, row);
                    });
}

pl::PdfImage detail::pdf_page_image(const gfx::PackedImage& page) {
    pl::PdfImageStream stream(page.width(), page.height());
    const std::size_t width = static_cast<std::size_t>(page.width());
    const std::size_t rows = static_cast<std::size_t>(page.height());
    std::vector<std::uint32_t> band(pl::PdfImageStream::BAND * width);
    gfx::PackedImage::Rows in(page);
    for (std::size_t y = 0; y < rows; y += pl::PdfImageStream::BAND) {
        const std::size_t n = std::min(pl::PdfImageStream::BAND, rows - y);
        for (std::size_t r = 0; r < n; ++r) in.next(band.data() + r * width);
        stream.add(band.data(), n);
    }
    return stream.finish();
}

RgbImage fit_pdf_page(const gfx::Image& image, std::string_view paper, double dpi) {
    if (!paper_format(paper)) throw core::ValueError("Unknown PDF paper format: " + std::string(paper));
    return fit_pdf_page(argb_to_rgb(image), paper, dpi);
}

void _save(const fs::path& path, std::string_view bytes) { platform::os::write_file_atomic(path, bytes); }

namespace {

// The image of page k, ready for the PDF writer: the page painted and
// compressed.  It is laid out for its sheet (sheet_layout), so it covers
// the sheet as it is.  Runs on a pool helper, whose stop ends the painting
// at its next block and the work between the steps.
pl::PdfImage make_sheet(const pl::Page& page) {
    // A page not painted before is painted for its sheet alone: its raster
    // is compressed as it is, not packed and read back, and goes to the
    // next page painted on this thread.
    if (std::optional<pl::Page> once = page.paint_once()) {
        if (pl::PaintStop::requested()) throw pl::LayoutCancelled();
        RgbImage& raster = once->image.raster();
        // The coding reads the colour alone: whatever Cairo left in the
        // pixels' unused top byte does not matter.
        pl::PdfImage sheet = pl::pdf_image(raster);
        pl::detail::recycle_raster(std::move(raster));
        return sheet;
    }
    const bool was_painted = page.is_painted();
    const std::shared_ptr<const pl::Page> painted = page.painted();
    if (!was_painted) page.unpaint();  // `painted` keeps it for this sheet
    if (pl::PaintStop::requested()) throw pl::LayoutCancelled();
    if (const gfx::PackedImage* packed = painted->image.packed_pixels()) return detail::pdf_page_image(*packed);
    return pl::pdf_image(painted->image.decode());
}

}  // namespace

// Each helper holds a page, its figure and its compressed image (some
// 30 MB), so six keep the export's memory well under a gigabyte.
int detail::helper_count(int asked) {
    if (asked > 0) return asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 6u));
}

int export_pdf(const DocumentPtr& doc, const fs::path& path, std::optional<std::string> paper) {
    return export_pdf(doc, path, std::move(paper), PdfExportControl{});
}

int export_pdf(const DocumentPtr& doc, const fs::path& path, std::optional<std::string> paper,
               const PdfExportControl& control) {
    if (!doc) throw core::ValueError("no document to export");
    const std::string name = _paper(paper);
    if (!paper_format(name)) throw core::ValueError("Unknown PDF paper format: " + name);
    const auto cancelled = [&control] { return control.cancelled && control.cancelled(); };
    // The file is written as its pages come, under a temporary name beside
    // the target that it takes only once complete; a cancellation or an
    // error removes it.
    platform::os::AtomicFile file(path);
    std::vector<pl::Page> pages;
    const double dpi = 96.0 * PDF_SCALE;
    const SheetLayout sheet = sheet_layout(name, dpi);
    try {
        pl::LayoutOptions options;
        options.cancelled = cancelled;
        options.work = control.work;
        options.page_height = sheet.page_height;
        pages = pl::layout(doc, sheet.scale, options);
    } catch (const pl::LayoutCancelled&) {
        throw ExportCancelled();
    }
    if (pages.empty()) throw core::ValueError("there are no pages to save");
    const int total = static_cast<int>(pages.size());
    if (control.progress) control.progress(0, total);
    pl::PdfWriter writer([&file](std::string_view bytes) { file.write(bytes); }, dpi,
                         pl::PdfInfo{doc->title, AUTHOR});
    {
        // The helpers paint their pages side by side; a few sheets wait for
        // the writer, so a long document holds a few pages, not all.
        const int helpers = detail::helper_count(control.threads);
        detail::OrderedPool<pl::PdfImage> sheets(
            pages.size(), [&](std::size_t k) { return make_sheet(pages[k]); },
            {helpers, static_cast<std::size_t>(helpers) + 2, control.cancelled});
        for (std::size_t k = 0; k < pages.size(); ++k) {
            writer.add(sheets.take(k), sheet.width, sheet.height);
            if (k + 1 < pages.size() && control.progress) control.progress(static_cast<int>(k + 1), total);
        }
    }
    writer.finish();
    if (control.confirm ? !control.confirm() : cancelled()) throw ExportCancelled();
    if (control.progress) control.progress(total, total);
    file.commit();
    return total;
}

// ---------------------------------------------------------------------------
// PNG with a stated resolution

std::string _png(const RgbImage& img) { return gfx::png_bytes(img, 300.0); }

std::string _png(const gfx::Image& img) { return gfx::png_with_resolution(img.png_bytes(), 300.0); }

// ---------------------------------------------------------------------------
// Cells and footers

std::variant<double, std::string> _num(std::string_view v) {
    std::string text(v);
    for (std::size_t at = text.find("\u2212"); at != std::string::npos; at = text.find("\u2212", at))
        text.replace(at, 3, "-");
    const std::optional<double> value = ui_tk::result_tables::read_decimal(text);
    if (value && std::isfinite(*value)) return *value;
    return std::string(v);
}

std::string _xlsx_footer(std::string_view left, bool page_numbers) {
    constexpr std::size_t LIMIT = 255;
    const std::string right = page_numbers ? "&RPage &P of &N" : "";
    std::string escaped;
    for (const char c : core::text::ooxml_text(left)) {
        if (c == '&') escaped += "&&";
        else escaped += c;
    }
    std::string out;
    if (!escaped.empty()) {
        // Room for "&L" and the right section; cut at a code point, never
        // inside an "&&" pair or an "_xHHHH_" escape.
        const std::size_t room = LIMIT - 2 - right.size();
        if (escaped.size() > room) {
            std::size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0u) == 0x80u) --cut;
            // Back to the start of an escape the cut would split, and again
            // when that leaves an escape's first half ("_x005F") open.
            const auto hex = [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
            };
            for (std::size_t at = cut; at > 0 && cut - (at - 1) < 7;) {
                --at;
                if (escaped.compare(at, 2, "_x") == 0 && at + 7 <= escaped.size() && escaped[at + 6] == '_' &&
                    hex(escaped[at + 2]) && hex(escaped[at + 3]) && hex(escaped[at + 4]) && hex(escaped[at + 5]) &&
                    at + 7 > cut)
                    cut = at;
            }
            std::size_t amps = 0;
            for (std::size_t k = cut; k > 0 && escaped[k - 1] == '&'; --k) ++amps;
            if (amps % 2 == 1) --cut;
            escaped.resize(cut);
        }
        out = "&L" + escaped;
    }
    return out + right;
}

int xlsx_paper_code(std::string_view name) {
    if (name == PDF_PAPER_FORMATS[1].name) return 9;
    if (name == PDF_PAPER_FORMATS[2].name) return 5;
    return 1;
}

namespace {


std::string first_code_points(const std::u32string& cps, std::size_t n) {
    return pl::detail::utf8(std::u32string_view(cps).substr(0, std::min(n, cps.size())));
}

}  // namespace

std::string sheet_name(std::string_view title, const std::vector<std::string>& taken) {
    std::u32string cps = pl::detail::code_points(title);
    for (char32_t& c : cps) {
        if (c == U'[' || c == U']' || c == U':' || c == U'*' || c == U'?' || c == U'/' || c == U'\\' || c < 0x20)
            c = U'_';
    }
    // A sheet name may not start or end with an apostrophe.
    if (!cps.empty() && cps.front() == U'\'') cps.front() = U'_';
    if (!cps.empty() && cps.back() == U'\'') cps.back() = U'_';
    if (cps.empty()) cps = U"Sheet";
    const auto used = [&](const std::string& name) {
        for (const std::string& t : taken) {
            if (core::text::lower(t) == core::text::lower(name)) return true;
        }
        return false;
    };
    std::string name = first_code_points(cps, 31);
    for (int n = 2; used(name); ++n) {
        const std::u32string suffix = pl::detail::code_points(" (" + std::to_string(n) + ")");
        name = first_code_points(cps, 31 - suffix.size()) + pl::detail::utf8(suffix);
    }
    return name;
}

// ---------------------------------------------------------------------------
// Export and print command pieces

namespace {

bool keeps(char32_t c) {
    if (c == U' ' || c == U'-' || c == U'_') return true;
    switch (g_unichar_type(static_cast<gunichar>(c))) {
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string default_file_name(std::string_view title, std::string_view extension) {
    std::u32string cps = pl::detail::code_points(title);
    for (char32_t& c : cps) {
        if (!keeps(c)) c = U'_';
    }
    std::string stem = first_code_points(cps, 60);
    if (stem.empty()) stem = "solution";
    return stem + std::string(extension);
}

std::string _quiz_path(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= base) return std::string(path) + " (Quiz)";
    return std::string(path.substr(0, dot)) + " (Quiz)" + std::string(path.substr(dot));
}

std::vector<std::pair<DocumentPtr, std::string>> _export_targets(
    const std::vector<std::pair<std::string, DocumentPtr>>& solutions, const std::string& path) {
    std::vector<std::pair<DocumentPtr, std::string>> out;
    for (std::size_t n = 0; n < solutions.size(); ++n)
        out.emplace_back(solutions[n].second, n == 0 ? path : _quiz_path(path));
    return out;
}

std::string exported_status(const std::vector<std::pair<DocumentPtr, std::string>>& targets) {
    std::string out = "Exported: ";
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (k > 0) out += "  \u00b7  ";
        out += targets[k].second;
    }
    return out;
}

std::optional<Refusal> output_refusal(bool locked, bool busy, const std::optional<std::string>& stale) {
    if (locked) return Refusal{PRACTICE_FIRST_TEXT, false};
    if (busy) return Refusal{BUSY_TEXT, false};
    if (stale && !stale->empty()) return Refusal{*stale, true};
    return std::nullopt;
}

std::string cancelled_after_text(const std::vector<std::string>& written) {
    std::string out = written.size() == 1 ? "The export was cancelled. This file was already written and is kept: "
                                          : "The export was cancelled. These files were already written and are kept: ";
    for (std::size_t k = 0; k < written.size(); ++k) {
        if (k > 0) out += ", ";
        out += written[k];
    }
    return out;
}

std::string saved_only_text(const fs::path& file) {
    return "The solution was saved to " + file.string() + ". Open it to print.";
}

void print_solutions(const std::vector<std::pair<std::string, DocumentPtr>>& solutions, const fs::path& folder,
                     PrintLauncher& launcher, const PrintSteps& steps) {
    for (const auto& [name, doc] : solutions) {
        const fs::path file = folder / (name == "detailed" ? PRINT_FILE : PRINT_QUIZ_FILE);
        try {
            steps.write(doc, file);
        } catch (...) {
            steps.failed(std::current_exception());
            return;
        }
        if (launcher.print(file)) continue;
        if (launcher.open(file)) continue;
        steps.saved_only(file);
    }
}

namespace {

class SystemLauncher : public PrintLauncher {
public:
#ifdef _WIN32
    bool print(const fs::path& file) override { return shell(L"print", file); }
    bool open(const fs::path& file) override { return shell(L"open", file); }

private:
    static bool shell(const wchar_t* verb, const fs::path& file) {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, verb, file.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    }
#else
    bool print(const fs::path& file) override {
        using platform::os::RunOutcome;
        return platform::os::run_program({"lp", "--", file.string()}, std::chrono::seconds(20)) ==
               RunOutcome::Succeeded;
    }
    bool open(const fs::path& file) override {
        using platform::os::RunOutcome;
        // The opener may stay until its viewer closes: still running counts
        // as opened.
        const RunOutcome r = platform::os::run_program({"xdg-open", file.string()}, std::chrono::seconds(5));
        return r == RunOutcome::Succeeded || r == RunOutcome::StillRunning;
    }
#endif
};

}  // namespace

std::unique_ptr<PrintLauncher> system_print_launcher() { return std::make_unique<SystemLauncher>(); }

}  // namespace results::solution_export
