// Off-screen RGB drawings for the analysis exports: lines, polylines,
// polygons, ellipses, rectangle outlines and plain text (never markup) at a
// top-left corner, on Cairo and Pango, encoded as PNG in memory (without a
// resolution chunk, so writers show it at 96 dpi).
//
//     results::raster::Sketch s(1100, 570, "#ffffff");
//     s.line({{60, 95}, {1040, 95}}, "#94a3b8", 1);
//     s.text(12, 10, "Shear V (kN)", "#111827");
//     std::string png = s.png();
//
// Colours are "#rrggbb".  Texts are drawn in one fixed face (DejaVu Sans,
// 11 px).  Throws std::runtime_error when Cairo fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace results::raster {

using Point = std::pair<double, double>;

class Sketch {
public:
    Sketch(int width, int height, const std::string& background);
    ~Sketch();
    Sketch(const Sketch&) = delete;
    Sketch& operator=(const Sketch&) = delete;

    void line(const std::vector<Point>& points, const std::string& colour, double width);
    void rectangle_outline(double x0, double y0, double x1, double y1, const std::string& colour, double width);
    void polygon(const std::vector<Point>& points, const std::string& outline, const std::string& fill);
    // The ellipse inside the box (x0, y0)–(x1, y1); an empty colour is not drawn.
    void ellipse(double x0, double y0, double x1, double y1, const std::string& outline, const std::string& fill);
    void text(double x, double y, const std::string& text, const std::string& colour);
    std::string png();

private:
    void source(const std::string& colour);
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// "#rrggbb" as three channels 0 … 1; core::ValueError on anything else.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb parse_colour(const std::string& colour);

// The size of a PNG (from its header); {0, 0} when it is no PNG.
std::pair<int, int> png_size(const std::string& png);
// The colour "#rrggbb" of pixel (x, y) of a PNG, for tests and checks.
std::string png_pixel(const std::string& png, int x, int y);

}  // namespace results::raster
