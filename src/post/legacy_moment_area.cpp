#include "post/legacy_moment_area.hpp"

#include <algorithm>
#include <cmath>

#include "core/numtext.hpp"
#include "core/plain_record.hpp"

namespace post::legacy {

namespace pr = core::plain_record;
using core::Value;

namespace {

std::string g(double v, int digits) { return core::num::general(v, digits); }
std::string n(int v) { return core::num::integer(v); }

Block heading(std::string t) { return {Block::Kind::Heading, std::move(t), {}}; }
Block subheading(std::string t) { return {Block::Kind::Subheading, std::move(t), {}}; }
Block paragraph(std::string t) { return {Block::Kind::Paragraph, std::move(t), {}}; }
Block equation(std::string t) { return {Block::Kind::Equation, std::move(t), {}}; }
Block answer(std::string t) { return {Block::Kind::Answer, std::move(t), {}}; }

std::vector<double> reals(const Value& record, const char* key) {
    std::vector<double> out;
    const Value* v = pr::field(record, key);
    if (v == nullptr || !pr::to_bool(*v)) return out;
    if (!v->is_list()) throw core::TypeError(std::string("expected list, got ") + v->type_name());
    for (const Value& item : v->as_list()) out.push_back(pr::to_real(item));
    return out;
}

// First index of the largest magnitude among the first `count` entries.
std::size_t first_largest(const std::vector<double>& values, std::size_t count) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (std::abs(values[i]) > std::abs(values[best])) best = i;
    }
    return best;
}

draw::Font tnr(int size, bool bold = false, bool italic = false) { return draw::Font{"Times New Roman", size, bold, italic}; }

using draw::create_text;

struct Sketch {
    const MomentAreaWork& work;
    double left = 72.0, right = 586.0;
    double max_value = 1e-12;
    explicit Sketch(const MomentAreaWork& w) : work(w) {
        for (double v : w.curvature) max_value = std::max(max_value, std::abs(v));
    }
    double map_x(double x) const { return left + (right - left) * (x - work.xs.front()) / work.span; }
    std::vector<double> points(double axis, double scale) const {
        std::vector<double> out;
        const std::size_t count = std::min(work.xs.size(), work.curvature.size());
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(map_x(work.xs[i]));
            out.push_back(axis - scale * work.curvature[i] / max_value);
        }
        return out;
    }
    void diagram(draw::CanvasOps& c, double axis, double scale, const char* fill_colour, double curve_width, int steps,
                 bool axis_width) const {
        const auto pts = points(axis, scale);
        draw::ItemOptions ax;
        ax.fill = "#64748b";
        if (axis_width) ax.width = 1;
        c.create(draw::ItemKind::Line, {left, axis, right, axis}, ax);
        std::vector<double> poly{left, axis};
        poly.insert(poly.end(), pts.begin(), pts.end());
        poly.push_back(right);
        poly.push_back(axis);
        draw::ItemOptions f;
        f.fill = fill_colour;
        f.outline = "";
        c.create(draw::ItemKind::Polygon, poly, f);
        draw::ItemOptions curve;
        curve.fill = "#7c3aed";
        curve.width = curve_width;
        curve.smooth = true;
        curve.splinesteps = steps;
        c.create(draw::ItemKind::Line, pts, curve);
    }
};

}  // namespace

std::vector<MomentAreaRegion> moment_area_regions(const std::vector<double>& xs, const std::vector<double>& curvature) {
    std::vector<MomentAreaRegion> regions;
    const std::size_t count = std::min(xs.size(), curvature.size());
    MomentAreaRegion* current = nullptr;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const double x0 = xs[k], x1 = xs[k + 1], f0 = curvature[k], f1 = curvature[k + 1];
        const double dx = x1 - x0;
        if (dx <= 0.0) continue;
        const double area = 0.5 * (f0 + f1) * dx;
        if (std::abs(area) <= 1e-14) continue;
        const int sign = area > 0.0 ? 1 : -1;
        const double denominator = f0 + f1;
        const double local = std::abs(denominator) <= 1e-14 ? dx / 2.0 : dx * (f0 + 2.0 * f1) / (3.0 * denominator);
        const double centroid = x0 + local;
        if (current == nullptr || current->sign != sign) {
            regions.push_back({sign, 0.0, 0.0, x0, x1, 0.0, 0.0, 0.0});
            current = &regions.back();
        }
        current->x_end = x1;
        current->area += area;
        current->first_x += area * centroid;
    }
    const double span = xs.empty() ? 1e-12 : std::max(xs.back() - xs.front(), 1e-12);
    for (auto& r : regions) {
        r.centroid = std::abs(r.area) > 1e-14 ? r.first_x / r.area : span / 2.0;
        r.lever = xs.back() - r.centroid;
        r.product = r.area * r.lever;
    }
    return regions;
}

std::optional<MomentAreaWork> moment_area_work(const Value& record, double rigidity) {
    MomentAreaWork w;
    w.xs = reals(record, "x_m");
    w.moments = reals(record, "moment");
    w.deflections = reals(record, "deflection");
    if (w.xs.size() < 2 || w.moments.size() != w.xs.size()) return std::nullopt;
    w.span = std::max(w.xs.back() - w.xs.front(), 1e-12);
    w.rigidity = (std::isfinite(rigidity) && rigidity > 0.0) ? rigidity : 0.0;
    w.curvature = w.moments;
    if (w.rigidity > 0.0) {
        for (double& v : w.curvature) v /= w.rigidity;
    }
    w.regions = moment_area_regions(w.xs, w.curvature);
    return w;
}

int stiffness_matrix_columns(const Value& result) {
    const Value* calc = pr::field(result, "intermediate_calculations");
    if (calc == nullptr || !pr::to_bool(*calc)) return 1;
    const Value* system = pr::field(*calc, "matrix_system");
    if (system == nullptr || !pr::to_bool(*system)) return 1;
    const Value* matrix = pr::field(*system, "stiffness_matrix_Npm");
    if (matrix == nullptr || !matrix->is_list()) return 1;
    std::size_t longest = 0;
    for (const Value& row : matrix->as_list()) longest = std::max(longest, row.is_list() ? row.size() : std::size_t{1});
    return longest == 0 ? 1 : static_cast<int>(longest);
}

Blocks moment_area_opening(const MomentAreaWork& work) {
    Blocks out{
        heading("4. DEFLECTION — MOMENT-AREA METHOD\n"),
        {Block::Kind::SelectedDeflectionMethod, {}, {}},
        subheading("STEP 1 — FUNDAMENTAL RELATION\n"),
        paragraph("The Moment-Area Method obtains slope and deflection from the geometry of the bending-moment diagram "
                  "divided by flexural rigidity. It is not the area-under-the-shear-diagram method."),
        equation("\\frac{M(x)}{EI}=\\kappa\\approx\\frac{d^2v}{dx^2}"),
        paragraph("Here M is bending moment, E is modulus of elasticity, I is second moment of area, and EI is flexural "
                  "rigidity. Area under M/EI gives change in slope; the first moment of that area gives tangential "
                  "deviation."),
    };
    if (work.rigidity > 0.0) {
        out.push_back(equation("EI=(" + g(work.rigidity, 6) + ")\\ \\mathrm{kN\\,m^2}"));
    } else {
        out.push_back(paragraph(
            "No positive numerical EI is assigned, so the M/EI ordinates and the final displacement remain symbolic in EI."));
    }
    out.push_back(subheading("STEP 2 — BEAM AND LOAD DIAGRAM\n"));
    out.push_back(paragraph(
        "Identify the supports, span, applied loads, and the points A and B before using either Moment-Area theorem."));
    return out;
}

Blocks moment_area_step3() {
    return {subheading("STEP 3 — BENDING-MOMENT DIAGRAM (BMD)\n"),
            paragraph("Use the calculated reactions and section-cut equilibrium to obtain M(x). The BMD below supplies every "
                      "ordinate used to form M/EI; positive and negative regions retain their algebraic signs.")};
}

Blocks moment_area_step4() {
    return {heading("STEP 4 — CONVERT THE BMD TO THE M/EI DIAGRAM\n"),
            equation("\\frac{M(x)}{EI}\\quad\\text{has the same shape as }M(x)\\text{ when }EI\\text{ is constant}"),
            paragraph("Each BMD ordinate is divided by EI. If a member has changing material or section properties, each "
                      "region must use its own EI; the diagram must not be scaled with one assumed rigidity.")};
}

void draw_mei_sketch(draw::CanvasOps& c, const MomentAreaWork& work) {
    const Sketch s(work);
    const double baseline = 134.0;
    create_text(c, 16, 17, "M/EI DIAGRAM", "#1e3a5f", tnr(12, true), "w");
    create_text(c, s.right, 17, work.rigidity > 0.0 ? "curvature, 1/m" : "M/EI shown symbolically", "#475569", tnr(9, false, true), "e");
    s.diagram(c, baseline, 62.0, "#ede9fe", 3.0, 24, true);
    const std::size_t count = std::min(work.xs.size(), work.curvature.size());
    const std::size_t peak = first_largest(work.curvature, count);
    const double value = work.curvature[peak];
    const double peak_x = s.map_x(work.xs[peak]);
    const double peak_y = baseline - 62.0 * value / s.max_value;
    const std::string label = work.rigidity > 0.0 ? "Mmax/EI = " + g(value, 4) + " 1/m" : "Mmax/EI";
    create_text(c, peak_x, value >= 0 ? peak_y - 12 : peak_y + 12, label, "#6d28d9", tnr(9, true));
    create_text(c, s.left, 165, "A  (x = 0)", "#0f172a", tnr(9, true), "w");
    create_text(c, s.right, 165, "B  (x = " + g(work.span, 3) + " m)", "#0f172a", tnr(9, true), "e");
    create_text(c, (s.left + s.right) / 2, 193,
         "Positive M/EI is drawn above the reference axis; negative M/EI is drawn below it.", "#475569", tnr(9));
}

Blocks moment_area_step5() {
    return {subheading("STEP 5 — DIVIDE THE M/EI DIAGRAM INTO AREAS AND LOCATE CENTROIDS\n"),
            paragraph("Each sign-continuous M/EI region is treated as a labeled area Aᵢ. Its centroid Cᵢ is shown below. For "
                      "a triangle, Cᵢ lies one-third of the base from the larger ordinate; for a rectangle, it lies at b/2. "
                      "Curved regions use the centroid of the solved M/EI area.")};
}

int centroid_sketch_height(const MomentAreaWork& work) {
    const int shown = static_cast<int>(std::min<std::size_t>(4, work.regions.size()));
    return 234 + 28 * std::max(1, shown);
}

std::vector<std::string> region_table_cells(const MomentAreaRegion& r, int index) {
    return {"A" + n(index),
            std::string(r.sign > 0 ? "positive" : "negative") + "; " + g(r.x_start, 3) + "-" + g(r.x_end, 3) + " m",
            g(r.area, 6),
            "x = " + g(r.centroid, 5) + " m",
            g(r.lever, 5) + " m",
            g(r.product, 6)};
}

void draw_centroid_sketch(draw::CanvasOps& c, const MomentAreaWork& work) {
    const Sketch s(work);
    const int height = centroid_sketch_height(work);
    create_text(c, 16, 17, "M/EI AREA AND CENTROID DIAGRAM", "#1e3a5f", tnr(12, true), "w");
    s.diagram(c, 106.0, 45.0, "#f3e8ff", 2.0, 20, false);
    const std::size_t shown = std::min<std::size_t>(4, work.regions.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& r = work.regions[i];
        const int index = static_cast<int>(i) + 1;
        const double cx = s.map_x(r.centroid);
        const double cy = r.sign > 0 ? 72.0 : 130.0;
        const double lever_y = 153.0 - 15.0 * std::min(index - 1, 2);
        draw::ItemOptions drop;
        drop.fill = "#7c3aed";
        drop.dash = {3, 2};
        c.create(draw::ItemKind::Line, {cx, 106.0, cx, cy}, drop);
        draw::ItemOptions marker;
        marker.fill = "#ffffff";
        marker.outline = "#7c3aed";
        marker.width = 2;
        c.create(draw::ItemKind::Oval, {cx - 4, cy - 4, cx + 4, cy + 4}, marker);
        create_text(c, cx + 7, cy - 7, "C" + n(index), "#5b21b6", tnr(9, true), "sw");
        draw::ItemOptions lever;
        lever.fill = "#a855f7";
        lever.width = 1;
        lever.arrow = "both";
        c.create(draw::ItemKind::Line, {cx, lever_y, s.right, lever_y}, lever);
        create_text(c, (cx + s.right) / 2, lever_y - 5, "x" + n(index) + " to B", "#7e22ce", tnr(8, true));
        create_text(c, cx, 166, "A" + n(index), "#5b21b6", tnr(9, true));
    }
    create_text(c, s.left, 128, "A", "#0f172a", tnr(9, true), "w");
    create_text(c, s.right, 128, "B", "#0f172a", tnr(9, true), "e");
    draw::ItemOptions band;
    band.fill = "#e8eefb";
    band.outline = "#94a3b8";
    c.create(draw::ItemKind::Rectangle, {8, 184, 612, 207}, band);
    create_text(c, 18, 196, "M/EI area-centroid calculation table (first moment about B)", "#1e3a5f", tnr(10, true), "w");

    static constexpr double columns[] = {8, 56, 145, 238, 364, 497, 612};
    static const char* const headers[] = {"Area", "Sign / span", "Ai (rad)", "Centroid Ci", "Lever xi to B", "Ai xi (m)"};
    for (int k = 0; k < 6; ++k) {
        draw::ItemOptions cell;
        cell.fill = "#233f66";
        cell.outline = "#ffffff";
        c.create(draw::ItemKind::Rectangle, {columns[k], 207, columns[k + 1], 232}, cell);
        create_text(c, (columns[k] + columns[k + 1]) / 2, 219, headers[k], "#ffffff", tnr(8, true));
    }
    for (std::size_t i = 0; i < shown; ++i) {
        const double y0 = 232.0 + 28.0 * static_cast<double>(i);
        const auto cells = region_table_cells(work.regions[i], static_cast<int>(i) + 1);
        for (int k = 0; k < 6; ++k) {
            draw::ItemOptions cell;
            cell.fill = "#ffffff";
            cell.outline = "#cbd5e1";
            c.create(draw::ItemKind::Rectangle, {columns[k], y0, columns[k + 1], y0 + 28}, cell);
            draw::ItemOptions t;
            t.text = cells[static_cast<std::size_t>(k)];
            t.fill = "#172554";
            t.font = tnr(8);
            t.justify = "center";
            c.create(draw::ItemKind::Text, {(columns[k] + columns[k + 1]) / 2, y0 + 14}, t);
        }
    }
    if (work.regions.size() > shown) {
        create_text(c, 606, height - 8,
             "+ " + core::num::integer(static_cast<std::int64_t>(work.regions.size() - shown)) +
                 " additional region(s) listed in the algebra below",
             "#475569", tnr(8, false, true), "e");
    }
}

Blocks moment_area_step5a(const MomentAreaWork& work) {
    if (!(work.rigidity > 0.0) || work.regions.empty()) return {};
    Blocks out{subheading("STEP 5A — ALGEBRAIC AREA AND CENTROID CALCULATION\n"),
               paragraph("The following signed terms are evaluated from the solved M/EI ordinates. The integration bounds "
                         "identify the portion of the member represented by each area; any negative M/EI region remains "
                         "negative in the calculation.")};
    const double end_b = work.xs.back();
    int index = 0;
    for (const auto& r : work.regions) {
        const std::string i = n(++index);
        out.push_back(equation("A_{" + i + "}=\\int_{" + g(r.x_start, 5) + "}^{" + g(r.x_end, 5) + "}\\frac{M(x)}{EI}\\,dx=" +
                               g(r.area, 6) + "\\ \\mathrm{rad}"));
        // The subtraction printed is the one the lever is: B's station less
        // the centroid.
        out.push_back(equation("\\bar x_{" + i + "}=" + g(r.centroid, 6) + "\\ \\mathrm{m},\\qquad x_{" + i + "\\to B}=" +
                               g(end_b, 6) + "-" + g(r.centroid, 6) + "=" + g(r.lever, 6) + "\\ \\mathrm{m}"));
        out.push_back(equation("A_{" + i + "}x_{" + i + "\\to B}=(" + g(r.area, 6) + ")(" + g(r.lever, 6) + ")=" +
                               g(r.product, 6) + "\\ \\mathrm{m}"));
    }
    return out;
}

Blocks moment_area_step6(const MomentAreaWork& work) {
    Blocks out{
        heading("STEP 6 — SECOND MOMENT-AREA THEOREM: TANGENTIAL DEVIATION\n"),
        paragraph("Read t_B/A as “the tangential deviation of B with respect to the tangent drawn at A.” Draw the tangent to "
                  "the elastic curve at A, extend it to the vertical through B, then measure the distance from that "
                  "tangent point B′ to the actual elastic curve at B."),
        equation("t_{B/A}=\\int_A^B\\frac{M(x)}{EI}(\\mathrm{distance\\ to\\ }B)\\,dx=\\sum_i A_i x_i"),
        paragraph("The lever arm xᵢ is always measured to the SECOND point in the notation. Therefore t_B/A takes the first "
                  "moment of every M/EI area about B. For t_A/B, take the first moment about A instead; the two quantities "
                  "are generally different."),
    };
    if (!(work.rigidity > 0.0) || work.regions.empty()) return out;
    double total_b = 0.0, total_a = 0.0;
    std::string terms_b, terms_a;
    for (const auto& r : work.regions) {
        total_b += r.product;
        const double about_a = r.area * (r.centroid - work.xs.front());
        total_a += about_a;
        terms_b += (terms_b.empty() ? "(" : " + (") + g(r.product, 5) + ")";
        terms_a += (terms_a.empty() ? "(" : " + (") + g(about_a, 5) + ")";
    }
    out.push_back(equation("t_{B/A}=" + terms_b + "=" + g(total_b, 6) + "\\ \\mathrm{m}"));
    out.push_back(equation("t_{A/B}=" + terms_a + "=" + g(total_a, 6) + "\\ \\mathrm{m}"));
    return out;
}

void draw_tangent_sketch(draw::CanvasOps& c) {
    const double ax = 84.0, bx = 570.0, axis_y = 86.0, end_y = axis_y + 52.0;
    // Dash pattern before arrowheads, as these sketches read best.
    const auto line = [&](const std::vector<double>& pts, const char* fill, double width, std::vector<int> dash = {},
                          std::optional<std::string> arrow = std::nullopt) {
        draw::create_line(c, pts, fill, width, std::move(arrow), std::move(dash));
    };
    create_text(c, 16, 17, "ELASTIC CURVE, TANGENT LINE, AND TANGENTIAL DEVIATION", "#1e3a5f", tnr(12, true), "w");
    line({ax, axis_y, bx, axis_y}, "#94a3b8", 1, {4, 3});
    create_text(c, ax, axis_y - 12, "A", "#0f172a", tnr(10, true));
    create_text(c, bx, axis_y - 12, "B (actual elastic curve)", "#0f172a", tnr(10, true), "e");
    std::vector<double> curve;
    for (int i = 0; i <= 40; ++i) {
        const double f = i / 40.0;
        curve.push_back(ax + (bx - ax) * f);
        curve.push_back(axis_y + 248.0 * f * (1.0 - f));
    }
    draw::ItemOptions elastic;
    elastic.fill = "#059669";
    elastic.width = 3;
    elastic.smooth = true;
    elastic.splinesteps = 30;
    c.create(draw::ItemKind::Line, curve, elastic);
    line({ax, axis_y, bx, end_y}, "#2563eb", 2, {6, 3});
    create_text(c, 188, 171, "tangent drawn at A", "#1d4ed8", tnr(9, true));
    line({bx, axis_y, bx, end_y}, "#7c3aed", 1, {}, "both");
    create_text(c, bx + 10, (axis_y + end_y) / 2.0, "t_B/A", "#6d28d9", tnr(10, true), "w");
    create_text(c, bx - 6, end_y + 16, "B' on tangent from A", "#1d4ed8", tnr(9), "e");
    line({ax, end_y, bx, axis_y}, "#b45309", 2, {3, 3});
    create_text(c, 457, 190, "tangent drawn at B", "#92400e", tnr(9, true));
    line({ax, axis_y, ax, end_y}, "#b45309", 1, {}, "both");
    create_text(c, ax - 10, (axis_y + end_y) / 2.0, "t_A/B", "#92400e", tnr(10, true), "e");
    create_text(c, ax + 8, end_y + 16, "A' on tangent from B", "#92400e", tnr(9), "w");
    const double mid = (ax + bx) / 2;
    line({mid, axis_y, mid, axis_y + 62}, "#059669", 1, {}, "both");
    create_text(c, mid + 12, axis_y + 82, "actual deflection delta", "#047857", tnr(9, true), "w");
    draw::ItemOptions note;
    note.text = "t_B/A is a deviation from a tangent line. It equals actual deflection only when the beam geometry / slope "
                "condition proves it.";
    note.fill = "#475569";
    note.font = tnr(9);
    note.justify = "center";
    note.text_width = 540;
    c.create(draw::ItemKind::Text, {mid, 240}, note);
}

Blocks moment_area_closing(const MomentAreaWork& work) {
    Blocks out{
        subheading("STEP 7 — USE THE FIRST THEOREM ONLY WHEN A SLOPE IS NEEDED\n"),
        equation("\\theta_B-\\theta_A=\\int_A^B\\frac{M(x)}{EI}\\,dx=\\sum_i A_i"),
        paragraph("The area of M/EI has units of radians and represents change in slope. The first moment of M/EI has units "
                  "of length and represents tangential deviation. Support conditions, symmetry, or a zero-slope point are "
                  "then used to relate the tangent geometry to the requested actual deflection."),
        subheading("STEP 8 — DEFLECTION RESULT\n"),
    };
    // Only deflections that have a station can be placed.
    const std::size_t count = std::min(work.deflections.size(), work.xs.size());
    if (count == 0) {
        out.push_back(paragraph("The elastic-curve shape is available, but a numerical displacement requires assigned positive "
                                "E and I. The Moment-Area procedure above remains valid symbolically in EI."));
        return out;
    }
    const std::size_t i = first_largest(work.deflections, count);
    const double maximum = work.deflections[i];
    const std::string direction = maximum < 0.0 ? "downward" : "upward";
    const std::string magnitude = g(std::abs(maximum) * 1000.0, 6);
    out.push_back(equation("\\delta_{\\max}=v(" + g(work.xs[i], 5) + "\\ \\mathrm{m})=" + magnitude + "\\ \\mathrm{mm}\\ \\text{" +
                           direction + "}"));
    out.push_back(answer("\\delta_{\\max}=" + magnitude + "\\ \\mathrm{mm}\\ \\text{" + direction + "}"));
    return out;
}

}  // namespace post::legacy
