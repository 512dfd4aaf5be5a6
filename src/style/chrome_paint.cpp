#include "style/chrome_paint.hpp"

#include <exception>
#include <utility>

namespace style::chrome {

namespace gfx = platform::gfx;

std::optional<gfx::RgbImage> paint_antialiased(int width, int height, const ChromePainter& painter,
                                               std::string_view background) {
    try {
        gfx::IconCanvas bitmap(width, height, PAINT_SCALE, gfx::Color::from_hex(background));
        painter(bitmap, PAINT_SCALE);
        return bitmap.downsample_rgb();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ChromePainter stage_tabs_painter(std::vector<PaintEntry> paints, int slant, int tab_height) {
    return [paints = std::move(paints), slant, tab_height](gfx::IconSink& draw, int scale) {
        for (const TabShape& shape : tab_shapes(paints, slant, tab_height, scale)) {
            gfx::Point corners[4];
            for (std::size_t i = 0; i < 4; ++i) corners[i] = {shape.corners[i].x, shape.corners[i].y};
            draw.polygon(corners, gfx::Color::from_hex(shape.fill), gfx::Color::from_hex(shape.outline),
                         shape.line_width);
            const gfx::Point line[] = {{shape.highlight[0].x, shape.highlight[0].y},
                                       {shape.highlight[1].x, shape.highlight[1].y}};
            draw.line(line, gfx::Color::from_hex(shape.highlight_colour), shape.line_width);
        }
    };
}

std::vector<std::uint8_t> rgba_bytes(const gfx::RgbImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4);
    const std::uint32_t* w = image.words();
    for (std::size_t k = 0, n = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
         k < n; ++k) {
        const gfx::Rgb8 c = gfx::unpack(w[k]);
        out.insert(out.end(), {c.r, c.g, c.b, std::uint8_t{255}});
    }
    return out;
}

}  // namespace style::chrome
