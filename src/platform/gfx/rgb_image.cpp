#include "platform/gfx/rgb_image.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <stdexcept>
#include <cstring>
#include <vector>

namespace platform::gfx {

namespace {
constexpr int MAX_SIDE = 32767;
}

RgbImage::RgbImage(int width, int height, Rgb8 fill) : width_(width), height_(height) {
    if (width < 0 || height < 0 || width > MAX_SIDE || height > MAX_SIDE)
        throw core::ValueError("invalid image size");
    // (Eight words a round of two stores, on words left unwritten till
    // then: a figure's canvas and a page are millions of pixels, and one
    // store a word took several times what the rest of making them does.)
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pixels_.resize(n);
    const std::uint32_t word = pack(fill);
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const Words four = {word, word, word, word};
    std::uint32_t* p = pixels_.data();
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::memcpy(p + k, &four, sizeof four);
        std::memcpy(p + k + 4, &four, sizeof four);
    }
    for (; k < n; ++k) p[k] = word;
}

Rgb8 RgbImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw core::IndexError("pixel outside the image");
    return unpack(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void RgbImage::set(int x, int y, Rgb8 colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw core::IndexError("pixel outside the image");
    pixels_[static_cast<std::size_t>(y) * width_ + x] = pack(colour);
}

void paste(RgbImage& dst, const RgbImage& src, int x, int y) {
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const long long x1 = std::min<long long>(dst.width(), static_cast<long long>(x) + src.width());
    const long long y1 = std::min<long long>(dst.height(), static_cast<long long>(y) + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    for (long long yy = y0; yy < y1; ++yy) {
        const std::uint32_t* from =
            src.words() + static_cast<std::size_t>(yy - y) * src.width() + static_cast<std::size_t>(x0 - x);
        std::uint32_t* to = dst.words() + static_cast<std::size_t>(yy) * dst.width() + x0;
        std::memcpy(to, from, n * sizeof(std::uint32_t));
    }
}

RgbImage over_background(const Image& argb, Rgb8 background) {
    RgbImage out(argb.width(), argb.height(), background);
    if (out.width() == 0 || out.height() == 0) return out;
    const std::uint8_t* rows = argb.data();
    const std::size_t stride = static_cast<std::size_t>(argb.stride());
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* row = rows + stride * y;
        std::uint32_t* to = out.words() + static_cast<std::size_t>(y) * out.width();
        for (int x = 0; x < out.width(); ++x) {
            std::uint32_t p;
            std::memcpy(&p, row + 4 * static_cast<std::size_t>(x), sizeof p);
            const std::uint32_t a = p >> 24;
            // Premultiplied source: colour x alpha is already in the pixel.
            auto mix = [&](std::uint32_t premul, std::uint32_t bg) {
                const std::uint32_t v = premul + (bg * (255 - a) + 127) / 255;
                return std::min<std::uint32_t>(v, 255);
            };
            to[x] = (mix((p >> 16) & 0xFF, background.r) << 16) | (mix((p >> 8) & 0xFF, background.g) << 8) |
                    mix(p & 0xFF, background.b);
        }
    }
    return out;
}

namespace {

std::uint32_t png_crc(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The pHYs chunk of a resolution in dots per inch (unit: metre).
std::string phys_chunk(double dots_per_inch) {
    const auto per_metre = static_cast<std::uint32_t>(std::nearbyint(dots_per_inch / 0.0254));
    std::string body = "pHYs";
    put_u32(body, per_metre);
    put_u32(body, per_metre);
    body.push_back('\1');
    std::string chunk;
    put_u32(chunk, 9);
    chunk += body;
    put_u32(chunk, png_crc(body));
    return chunk;
}

// Appends the chunk `type` of `body` (its length, type, data and CRC).
void put_chunk(std::string& out, const char* type, std::string_view body) {
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t at = out.size();
    out.append(type, 4);
    out.append(body);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + at);
    put_u32(out, static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), bytes, out.size() - at)));
}

}  // namespace

std::string png_bytes(const RgbImage& image, std::optional<double> dots_per_inch) {
    if (image.width() == 0 || image.height() == 0)
        throw core::ValueError("an empty image cannot be saved as PNG");
    if (dots_per_inch && !(std::isfinite(*dots_per_inch) && *dots_per_inch > 0.0 && *dots_per_inch < 1e9))
        throw core::ValueError("a PNG resolution must be a positive number of dots per inch");
    const int w = image.width(), h = image.height();
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(w));
    put_u32(header, static_cast<std::uint32_t>(h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits a channel, RGB, no interlace
    put_chunk(out, "IHDR", header);
    if (dots_per_inch) out += phys_chunk(*dots_per_inch);
    // Each row unfiltered ("None") and deflated at level 2: the pictures of
    // a worked solution (line art on white, thousands in a Word export)
    // code several times as fast as with a search over the five filters at
    // the default level, and barely larger.
    z_stream zs{};
    if (deflateInit(&zs, 2) != Z_OK) throw std::runtime_error("PNG encoding failed: no compressor");
    const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> line(row_bytes, 0);  // filter type 0, then the row's RGB
    std::string data(deflateBound(&zs, static_cast<uLong>(row_bytes * static_cast<std::size_t>(h))), '\0');
    std::size_t written = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* px = image.words() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
            line[1 + 3 * x] = static_cast<std::uint8_t>(px[x] >> 16);
            line[2 + 3 * x] = static_cast<std::uint8_t>(px[x] >> 8);
            line[3 + 3 * x] = static_cast<std::uint8_t>(px[x]);
        }
        zs.next_in = line.data();
        zs.avail_in = static_cast<uInt>(row_bytes);
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            if (written == data.size()) data.resize(data.size() * 2);
            zs.next_out = reinterpret_cast<Bytef*>(data.data() + written);
            zs.avail_out = static_cast<uInt>(std::min<std::size_t>(data.size() - written, 1u << 30));
            const uInt room = zs.avail_out;
            status = deflate(&zs, flush);
            written += room - zs.avail_out;
        } while (status == Z_OK && (flush == Z_FINISH || zs.avail_in > 0));
        if (status != Z_OK && status != Z_STREAM_END) {
            deflateEnd(&zs);
            throw std::runtime_error("PNG encoding failed");
        }
    }
    deflateEnd(&zs);
    data.resize(written);
    put_chunk(out, "IDAT", data);
    put_chunk(out, "IEND", {});
    return out;
}

std::string png_with_resolution(std::string_view png, double dots_per_inch) {
    if (!(std::isfinite(dots_per_inch) && dots_per_inch > 0.0 && dots_per_inch < 1e9))
        throw core::ValueError("a PNG resolution must be a positive number of dots per inch");
    // Signature (8 bytes), then chunks of length (4), type (4), data, CRC (4);
    // the first is IHDR, and the resolution goes right after it.
    constexpr std::size_t SIG = 8;
    if (png.size() < SIG + 25 || png.compare(12, 4, "IHDR") != 0) throw core::ValueError("not a PNG stream");
    std::string out(png.substr(0, SIG));
    for (std::size_t at = SIG; at < png.size();) {
        if (at + 12 > png.size()) throw core::ValueError("not a PNG stream");
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(png[i])); };
        const std::uint32_t len = (b(at) << 24) | (b(at + 1) << 16) | (b(at + 2) << 8) | b(at + 3);
        const std::size_t whole = 12 + static_cast<std::size_t>(len);
        if (at + whole > png.size()) throw core::ValueError("not a PNG stream");
        const std::string_view type = png.substr(at + 4, 4);
        if (type != "pHYs") out.append(png.substr(at, whole));
        if (at == SIG) out += phys_chunk(dots_per_inch);
        at += whole;
    }
    return out;
}

}  // namespace platform::gfx
