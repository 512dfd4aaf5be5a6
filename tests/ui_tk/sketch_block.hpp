// A page block holding a small figure drawn through the figure renderer,
// so that a test page can hold many figures and a test renderer (one that
// sleeps, counts or fails) decides how long each of them takes.
#pragma once

#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/paged_layout.hpp"

namespace paged_layout_test {

class Sketch : public ui_tk::paged_layout::Block {
public:
    double height(double s) const override { return 40 * s; }
    void draw(ui_tk::paged_layout::Page& page, double x, double y, double s,
              const ui_tk::paged_layout::DrawContext*) const override {
        const ui_tk::paged_layout::Image img = ui_tk::paged_layout::figure_renderer()(core::Value(), 100, 30, s, {});
        platform::gfx::paste(page.image.raster(), img, static_cast<int>(x), static_cast<int>(y));
        page.regions.push_back(
            ui_tk::paged_layout::Region{{x, y, x + img.width(), y + img.height()}, "figure"});
    }
};

}  // namespace paged_layout_test
