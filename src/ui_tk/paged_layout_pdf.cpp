// The PDF of finished pages: each page an image, run-length coded where
// it is flat and deflated, written as it comes.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "platform/os/os.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ui_tk::paged_layout {

// ---------------------------------------------------------------------------
// PDF

namespace {

// A PDF number: at most four decimals, trailing zeros dropped ("595.125").
std::string pdf_number(double v) {
    std::string text = core::num::fixed(v, 4);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// A PDF text string: a literal string for printable ASCII ("(", ")" and
// "\" escaped), else UTF-16BE with its byte-order mark in hexadecimal.
std::string pdf_text(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
    if (plain) {
        std::string out = "(";
        for (const char c : text) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ")";
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    const auto unit = [&out](unsigned u) {
        for (const int shift : {12, 8, 4, 0}) out += HEX[(u >> shift) & 0xFu];
    };
    for (const char32_t c : detail::code_points(text)) {
        if (c >= 0x10000) {
            const unsigned v = static_cast<unsigned>(c) - 0x10000u;
            unit(0xD800u + (v >> 10));
            unit(0xDC00u + (v & 0x3FFu));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out + ">";
}

}  // namespace

namespace {

// A pixel's colour: the unused top byte of a word (which Cairo may leave
// anything in) is not looked at.
constexpr std::uint32_t RGB_BITS = 0xFFFFFFu;

// Past the run of colour `c` that px[i] continues: the first index from i
// on whose colour is not c, or n.  Eight words at a time while they all
// match: most of a page is long runs of white.
std::size_t run_end(const std::uint32_t* px, std::size_t i, std::size_t n, std::uint32_t c) {
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const Words colour = {c, c, c, c};
    const Words bits = {RGB_BITS, RGB_BITS, RGB_BITS, RGB_BITS};
    for (; i + 8 <= n; i += 8) {
        Words a, b;
        std::memcpy(&a, px + i, sizeof a);
        std::memcpy(&b, px + i + 4, sizeof b);
        const Words d = ((a ^ colour) | (b ^ colour)) & bits;
        std::uint64_t both[2];
        std::memcpy(both, &d, sizeof both);
        if ((both[0] | both[1]) != 0) break;
    }
    while (i < n && (px[i] & RGB_BITS) == c) ++i;
    return i;
}

bool grey(std::uint32_t c) {
    const std::uint32_t r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, b = c & 0xFFu;
    return r == g && g == b;
}

// Appends the run-length coding (the PDF's RunLengthDecode) of one band of
// pixels' RGB samples to `out`: a run of one grey pixel (white above all,
// the most of every page) becomes runs of one byte, counted word by word;
// everything else goes as literal bytes.  `pending` holds the literal
// bytes not yet written, carried from band to band.  The words' top bytes
// are not read.
void run_length(const std::uint32_t* px, std::size_t n, std::string& pending, std::string& out) {
    // The literals are written out once this many are pending.
    constexpr std::size_t FLUSH_AT = 128 * 64;
    const auto flush = [&] {
        for (std::size_t at = 0; at < pending.size();) {
            const std::size_t m = std::min<std::size_t>(128, pending.size() - at);
            out.push_back(static_cast<char>(m - 1));
            out.append(pending, at, m);
            at += m;
        }
        pending.clear();
    };
    // Two grey pixels are six equal bytes: a run of them is shorter than
    // their literals.
    const auto starts_run = [px, n](std::size_t k) {
        return k + 1 < n && ((px[k + 1] ^ px[k]) & RGB_BITS) == 0 && grey(px[k]);
    };
    for (std::size_t i = 0; i < n;) {
        if (starts_run(i)) {
            const std::uint32_t c = px[i] & RGB_BITS;
            const std::size_t j = run_end(px, i + 2, n, c);
            const char r = static_cast<char>((c >> 16) & 0xFFu);
            flush();
            for (std::size_t bytes = 3 * (j - i); bytes > 0;) {
                const std::size_t m = std::min<std::size_t>(128, bytes);
                if (m == 1) {
                    pending.push_back(r);
                } else {
                    out.push_back(static_cast<char>(257 - m));
                    out.push_back(r);
                }
                bytes -= m;
            }
            i = j;
            continue;
        }
        // The literal pixels up to the next run, written out whenever the
        // pending literals reach FLUSH_AT (pending holds fewer here).
        std::size_t k = i + 1;
        while (k < n && !starts_run(k)) ++k;
        while (i < k) {
            const std::size_t size = pending.size();
            std::size_t take = k - i;
            const bool full = size + 3 * take >= FLUSH_AT;
            if (full) take = (FLUSH_AT - size + 2) / 3;
            pending.resize(size + 3 * take);
            char* at = pending.data() + size;
            for (std::size_t p = 0; p < take; ++p, at += 3) {
                const std::uint32_t c = px[i + p];
                at[0] = static_cast<char>((c >> 16) & 0xFFu);
                at[1] = static_cast<char>((c >> 8) & 0xFFu);
                at[2] = static_cast<char>(c & 0xFFu);
            }
            i += take;
            if (full) flush();
        }
    }
}

}  // namespace

// The samples are run-length coded a band of rows at a time, and the runs
// deflated: a page is mostly long runs of white, which the run-length
// coding packs tenfold in a pass over its words, so zlib reads a tenth of
// the samples (and packs them tighter than it packs the samples
// themselves).  A page never needs its whole RGB copy beside its words.
struct PdfImageStream::State {
    z_stream zs{};
    bool open = false;
    std::string runs, pending;
    std::string chunk = std::string(1 << 16, '\0');
    ~State() {
        if (open) deflateEnd(&zs);
    }
};

PdfImageStream::PdfImageStream(int width, int height) : state_(std::make_unique<State>()) {
    out_.width = width;
    out_.height = height;
    if (deflateInit(&state_->zs, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("the PDF could not be written: the page image could not be compressed");
    state_->open = true;
    if (height == 0) deflate_band(nullptr, 0);
}

PdfImageStream::~PdfImageStream() = default;

void PdfImageStream::add(const std::uint32_t* words, std::size_t rows) {
    const std::size_t left = static_cast<std::size_t>(out_.height) - rows_;
    if (rows > left || (rows != BAND && rows != left))
        throw std::logic_error("a band of a PDF page image holds PdfImageStream::BAND rows, the last one the rest");
    deflate_band(words, rows);
}

void PdfImageStream::deflate_band(const std::uint32_t* words, std::size_t rows) {
    State& st = *state_;
    st.runs.clear();
    run_length(words, rows * static_cast<std::size_t>(out_.width), st.pending, st.runs);
    rows_ += rows;
    const bool last = rows_ >= static_cast<std::size_t>(out_.height);
    if (last) {
        // The literals left, and the end of the data.
        for (std::size_t at = 0; at < st.pending.size();) {
            const std::size_t m = std::min<std::size_t>(128, st.pending.size() - at);
            st.runs.push_back(static_cast<char>(m - 1));
            st.runs.append(st.pending, at, m);
            at += m;
        }
        st.runs.push_back(static_cast<char>(128));
    }
    z_stream& zs = st.zs;
    zs.next_in = reinterpret_cast<Bytef*>(st.runs.data());
    zs.avail_in = static_cast<uInt>(st.runs.size());
    int status = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(st.chunk.data());
        zs.avail_out = static_cast<uInt>(st.chunk.size());
        status = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("the PDF could not be written: the page image could not be compressed");
        out_.deflated.append(st.chunk.data(), st.chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (last && status != Z_STREAM_END));
    finished_ = last;
}

PdfImage PdfImageStream::finish() {
    if (!finished_) throw std::logic_error("the PDF page image is not complete");
    return std::move(out_);
}

PdfImage pdf_image(const Image& image) {
    PdfImageStream stream(image.width(), image.height());
    const std::size_t width = static_cast<std::size_t>(image.width());
    const std::size_t rows = static_cast<std::size_t>(image.height());
    for (std::size_t y = 0; y < rows; y += PdfImageStream::BAND)
        stream.add(image.words() + y * width, std::min(PdfImageStream::BAND, rows - y));
    return stream.finish();
}

// Objects: 1 catalogue, 2 page tree (written last, when the pages are
// known), 3 information, then per page its page, contents and image.
namespace {
std::size_t page_id(std::size_t k) { return 4 + 3 * k; }
}  // namespace

PdfWriter::PdfWriter(Sink sink, double dpi, const PdfInfo& info) : sink_(std::move(sink)) {
    if (!std::isfinite(dpi) || dpi <= 0.0) throw core::ValueError("the resolution must be a positive number");
    points_ = 72.0 / dpi;
    put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
    begin(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(3);
    // Texts a reader would refuse (invalid UTF-8, noncharacters) are cleaned first.
    const std::string title = core::text::interchange_text(info.title);
    const std::string author = core::text::interchange_text(info.author);
    std::string out = "<< /Producer (Quorvane)";
    if (!title.empty()) out += " /Title " + pdf_text(title);
    if (!author.empty()) out += " /Author " + pdf_text(author);
    out += " >>\nendobj\n";
    put(out);
}

void PdfWriter::put(std::string_view bytes) {
    sink_(bytes);
    at_ += bytes.size();
}

void PdfWriter::begin(std::size_t id) {
    if (offsets_.size() < id) offsets_.resize(id);
    offsets_[id - 1] = at_;
    put(std::to_string(id) + " 0 obj\n");
}

void PdfWriter::add(const PdfImage& image) { add(image, image.width, image.height); }

void PdfWriter::add(const PdfImage& image, int sheet_w, int sheet_h) {
    if (finished_) throw std::logic_error("the PDF is already finished");
    if (image.width < 1 || image.height < 1) throw core::ValueError("the page image is empty");
    if (sheet_w < 1 || sheet_h < 1) throw core::ValueError("the sheet is empty");
    const std::string w = pdf_number(sheet_w * points_);
    const std::string h = pdf_number(sheet_h * points_);
    const std::size_t id = page_id(pages_);
    begin(id);
    put("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + w + " " + h + " ] /Resources << /XObject << /Im0 " +
        std::to_string(id + 2) + " 0 R >> >> /Contents " + std::to_string(id + 1) + " 0 R >>\nendobj\n");
    const std::string contents = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    begin(id + 1);
    put("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream\nendobj\n");
    begin(id + 2);
    put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
        std::to_string(image.height) +
        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate false /Filter [ /FlateDecode /RunLengthDecode ] /Length " +
        std::to_string(image.deflated.size()) + " >>\nstream\n");
    put(image.deflated);
    put("\nendstream\nendobj\n");
    ++pages_;
}

void PdfWriter::finish() {
    if (finished_) throw std::logic_error("the PDF is already finished");
    if (pages_ == 0) throw core::ValueError("there are no pages to save");
    begin(2);
    std::string out = "<< /Type /Pages /Kids [";
    for (std::size_t k = 0; k < pages_; ++k) out += " " + std::to_string(page_id(k)) + " 0 R";
    out += " ] /Count " + std::to_string(pages_) + " >>\nendobj\n";
    put(out);
    const std::uint64_t xref = at_;
    out = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::uint64_t at : offsets_) {
        std::string n = std::to_string(at);
        out += std::string(10 - std::min<std::size_t>(10, n.size()), '0') + n + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    put(out);
    finished_ = true;
}

std::string pdf_of_images(std::size_t count, const std::function<PdfImage(std::size_t)>& page, double dpi,
                          const PdfInfo& info) {
    if (count == 0) throw core::ValueError("there are no pages to save");
    std::string out;
    PdfWriter writer([&out](std::string_view bytes) { out.append(bytes); }, dpi, info);
    for (std::size_t k = 0; k < count; ++k) writer.add(page(k));
    writer.finish();
    return out;
}

std::string pdf_bytes(std::size_t count, const std::function<Image(std::size_t)>& sheet, double dpi,
                      const PdfInfo& info) {
    return pdf_of_images(count, [&sheet](std::size_t k) { return pdf_image(sheet(k)); }, dpi, info);
}

void save_pdf(const std::vector<Page>& pages, const std::filesystem::path& path, double dpi, const PdfInfo& info) {
    // A page painted only for the PDF is let go again at once, so an export
    // of a long document holds one painted page at a time.
    const std::string bytes = pdf_bytes(
        pages.size(),
        [&pages](std::size_t k) {
            const Page& page = pages[k];
            const bool was_painted = page.is_painted();
            Image image = page.image.decode();
            if (!was_painted) page.unpaint();
            return image;
        },
        dpi, info);
    platform::os::write_file_atomic(path, bytes);
}

}  // namespace ui_tk::paged_layout
