// A document diagram drawn with one of the renderer's switches on and off,
// whole and in the parts a page draws it in, at the viewer's and the PDF's
// scales: the same size, the same labels left out, the same pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "ui_tk/paged_layout_figures.hpp"

namespace test_support {

// A figure settled as a page settles it at scale s: its size, the labels
// it leaves out and its pixels (hashed).
inline std::string settled_drawing(const solution::schema::Figure& f, double s) {
    namespace pl = ui_tk::paged_layout;
    const auto [w, h] = pl::FigureBlock::first_size(f);
    std::int64_t left_out = -1;
    const pl::detail::SettledFigure settled = pl::detail::settle_figure(f, w, h, s, true, &left_out);
    std::ostringstream out;
    out << settled.w << " x " << settled.h << ", " << left_out << " left out";
    if (settled.image) {
        const platform::gfx::RgbImage image = settled.image->unpack();
        std::uint64_t hash = 1469598103934665603ull;  // (FNV-1a over the pixels)
        const std::uint32_t* px = image.words();
        for (std::size_t k = 0; k < static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()); ++k)
            hash = (hash ^ px[k]) * 1099511628211ull;
        out << ", pixels " << hash;
    }
    return out.str();
}

// `f` (of the structure `name`) drawn with `set(true)`, as usual, and with
// `set(false)`, whole and in its parts, at 1.5 and 2.0, alike.
inline void expect_drawn_alike(const std::string& name, const solution::schema::Figure& f,
                               const std::function<void(bool)>& set) {
    namespace pl = ui_tk::paged_layout;
    std::vector<std::shared_ptr<const solution::schema::Figure>> drawn{
        std::make_shared<const solution::schema::Figure>(f)};
    if (const auto in_parts = pl::figure_parts(drawn.front()); in_parts.size() > 1)
        drawn.insert(drawn.end(), in_parts.begin(), in_parts.end());
    for (std::size_t k = 0; k < drawn.size(); ++k)
        for (const double s : {1.5, 2.0}) {
            const std::string on = settled_drawing(*drawn[k], s);
            set(false);
            const std::string off = settled_drawing(*drawn[k], s);
            set(true);
            EXPECT_EQ(on, off) << name << ", \"" << f.caption << "\" "
                               << (k == 0 ? std::string("whole") : "part " + std::to_string(k)) << " at scale " << s;
        }
}

}  // namespace test_support
