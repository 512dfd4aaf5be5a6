#include "draw/mode_banner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/numtext.hpp"
#include "draw/load_overlays.hpp"
#include "draw/render.hpp"

namespace draw {

namespace {

// What a mark in the canvas's free room must keep off: the segments of the
// lines and the boxes of every other item in a part of the canvas.
struct Obstacles {
    std::vector<Segment> lines;
    std::vector<Box> boxes;                     // of texts and images
    std::vector<Box> shapes;                    // of marks: arcs, ovals, boxes
    std::vector<Segment> rivals;                // of the lines, the members' and the dimensions' (a length's own kinds)
    std::vector<std::vector<double>> polygons;  // filled outlines, their edges among the lines
};

// The items a mark may stand over, by tag: the grid, and the pointer's
// marks (crosshair, snap, preview, hover), which follow the pointer.
const std::vector<std::string> BANNER_PASSES{"grid", MODE_BANNER_TAG, "crosshair", "snap", "preview", "hover"};
// The axis mark is drawn before the banner, which keeps off it.
const std::vector<std::string> AXIS_PASSES{"grid",      MODE_BANNER_TAG, AXIS_MARK_TAG, "crosshair",
                                           "snap",      "preview",       "hover"};
// The length beside a member being drawn keeps off the rubber-band line
// and the snap mark as well.
const std::vector<std::string> PREVIEW_PASSES{"grid", "crosshair"};

bool ignored(const std::vector<std::string>& tags, const std::vector<std::string>& passing) {
    for (const auto& t : tags)
        for (const auto& p : passing)
            if (t == p) return true;
    return false;
}

// The wings of an arrowhead at (tx, ty) on a shaft from (fx, fy).
void add_head(double fx, double fy, double tx, double ty, std::vector<Segment>& out) {
    const double L = std::hypot(tx - fx, ty - fy);
    if (!(L > 0)) return;
    constexpr double LENGTH = 10.0, HALF = 4.5;
    const double ux = (tx - fx) / L, uy = (ty - fy) / L, back = std::min(LENGTH, L);
    const double bx = tx - ux * back, by = ty - uy * back;
    out.push_back({tx, ty, bx - uy * HALF, by + ux * HALF});
    out.push_back({tx, ty, bx + uy * HALF, by - ux * HALF});
}

void collect(CanvasOps& canvas, const Box& strip, const std::vector<std::string>& passing, Obstacles& out,
             long long self = -1) {
    for (const long long id : canvas.find_overlapping(strip[0], strip[1], strip[2], strip[3])) {
        if (id == self) continue;
        const auto tags = canvas.gettags(id);
        if (ignored(tags, passing)) continue;
        const bool rival = std::any_of(tags.begin(), tags.end(),
                                       [](const std::string& t) { return t == MEMBER_BAND_TAG || t == "dimension"; });
        const std::string type = canvas.type(id);
        if (type == "line" || type == "polygon") {
            // A slanting member's band or line covers much less than its
            // box: its own outline is what counts.
            const auto c = canvas.coords(id);
            for (std::size_t k = 0; k + 3 < c.size(); k += 2) out.lines.push_back({c[k], c[k + 1], c[k + 2], c[k + 3]});
            if (rival) {
                for (std::size_t k = 0; k + 3 < c.size(); k += 2) out.rivals.push_back({c[k], c[k + 1], c[k + 2], c[k + 3]});
                if (type == "polygon" && c.size() >= 6) out.rivals.push_back({c[c.size() - 2], c[c.size() - 1], c[0], c[1]});
            }
            if (type == "line" && c.size() >= 4) {
                // An arrowhead's wings, as wide as a load's and a
                // dimension's heads, at the ends that carry one.
                const std::string heads = canvas.arrow(id);
                const std::size_t n = c.size();
                if (heads == "first" || heads == "both") add_head(c[2], c[3], c[0], c[1], out.lines);
                if (heads == "last" || heads == "both") add_head(c[n - 4], c[n - 3], c[n - 2], c[n - 1], out.lines);
            }
            if (type == "polygon" && c.size() >= 6) {
                out.lines.push_back({c[c.size() - 2], c[c.size() - 1], c[0], c[1]});
                out.polygons.push_back(c);
            }
            if (c.size() >= 4) continue;
        }
        if (const auto b = canvas.bbox(core::num::integer(id))) (type == "text" || type == "image" ? out.boxes : out.shapes).push_back(*b);
    }
}

// The gap between two boxes, 0 where they meet.
double box_box_gap(const Box& a, const Box& b) {
    return std::hypot(std::max({0.0, a[0] - b[2], b[0] - a[2]}), std::max({0.0, a[1] - b[3], b[1] - a[3]}));
}

bool inside(double x, double y, const std::vector<double>& p) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 2; i + 1 < p.size(); j = i, i += 2)
        if ((p[i + 1] > y) != (p[j + 1] > y) && x < (p[j] - p[i]) * (y - p[i + 1]) / (p[j + 1] - p[i + 1]) + p[i]) in = !in;
    return in;
}

bool meets(const Box& b, const Obstacles& o) {
    for (const auto& p : o.polygons)
        if (inside((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, p)) return true;
    for (const Box& x : o.boxes)
        if (b[0] < x[2] && x[0] < b[2] && b[1] < x[3] && x[1] < b[3]) return true;
    // A mark's outline touching the box is on it.
    for (const Box& x : o.shapes)
        if (b[0] <= x[2] && x[0] <= b[2] && b[1] <= x[3] && x[1] <= b[3]) return true;
    for (const Segment& s : o.lines)
        if (box_gap(b, s) == 0.0) return true;
    return false;
}

// The first place along the canvas's edges where a box the size of `usual`
// (the box at its usual place, by a corner) meets nothing drawn but what
// `passing` names: its own corner, the other corner of its row, the two
// corners of the row mirrored at the opposite edge (the far one first),
// then along its own row and along the mirrored one.  Answers the box's
// top-left corner there.
std::optional<std::array<double, 2>> free_edge_place(CanvasOps& canvas, const Box& usual,
                                                     const std::vector<std::string>& passing) {
    const auto size = canvas.size();
    const double W = size[0], H = size[1];
    const double w = usual[2] - usual[0], h = usual[3] - usual[1];
    const double x0 = usual[0], near = usual[1], far = H - near - h;
    const bool two_rows = std::fabs(far - near) > h && far >= 0 && far + h <= H;
    Obstacles in;
    collect(canvas, {0, near, W, near + h}, passing, in);
    if (two_rows) collect(canvas, {0, far, W, far + h}, passing, in);
    // The places, by where a person looks first: the corners, then along
    // the edges.
    const double right = W - x0 - w;
    std::vector<std::array<double, 2>> places{{x0, near}, {right, near}};
    if (two_rows) {
        places.push_back({right, far});
        places.push_back({x0, far});
    }
    for (const double y : {near, far}) {
        if (y == far && !two_rows) break;
        for (double x = MODE_BANNER_EDGE; x + w <= W - MODE_BANNER_EDGE; x += 2.0) places.push_back({x, y});
    }
    for (const auto& p : places) {
        if (p[0] < 0 || p[0] + w > W) continue;
        if (!meets({p[0], p[1], p[0] + w, p[1] + h}, in)) return p;
    }
    return std::nullopt;
}

// A box in the canvas's background round `box` (outlined in `outline`),
// under the item `above`, so that a mark that found no free place reads
// over the drawing.
void back_with(CanvasOps& canvas, const Box& box, const std::string& outline, const std::string& tag,
               long long above) {
    ItemOptions back;
    back.fill = canvas_background(canvas);
    back.outline = outline;
    back.tags = {tag};
    const long long b = canvas.create(ItemKind::Rectangle, {box[0], box[1], box[2], box[3]}, back);
    canvas.tag_lower(core::num::integer(b), core::num::integer(above));
}

}  // namespace

std::optional<Box> draw_mode_banner(CanvasOps& canvas, const std::string& text, const std::string& color) {
    canvas.remove(MODE_BANNER_TAG);
    if (text.empty()) return std::nullopt;
    ItemOptions o;
    o.text = text;
    // Readable on any background the settings give the canvas.
    o.fill = contrasting_color(color, canvas_background(canvas));
    o.anchor = "nw";
    o.font = MODE_BANNER_FONT;
    o.tags = {MODE_BANNER_TAG};
    const long long id = canvas.create(ItemKind::Text, {MODE_BANNER_X, MODE_BANNER_Y}, o);
    const auto drawn = canvas.bbox(core::num::integer(id));
    if (!drawn) return std::nullopt;
    // The text's box with the room kept round it, at its usual place.
    const double pad = MODE_BANNER_PAD;
    const Box usual{(*drawn)[0] - pad, (*drawn)[1] - pad, (*drawn)[2] + pad, (*drawn)[3] + pad};
    if (const auto p = free_edge_place(canvas, usual, BANNER_PASSES)) {
        canvas.move(core::num::integer(id), (*p)[0] - usual[0], (*p)[1] - usual[1]);
        return canvas.bbox(core::num::integer(id));
    }
    // No free place: at its usual place on a backing, read over the drawing.
    back_with(canvas, usual, *o.fill, MODE_BANNER_TAG, id);
    return drawn;
}

std::optional<Box> draw_axis_mark(CanvasOps& canvas, const std::string& color) {
    canvas.remove(AXIS_MARK_TAG);
    const double h = std::max(1, canvas.size()[1]);
    ItemOptions line;
    line.fill = color;
    line.width = 2;
    line.tags = {AXIS_MARK_TAG};
    ItemOptions tri;
    tri.fill = color;
    tri.outline = "";
    tri.tags = {AXIS_MARK_TAG};
    ItemOptions text;
    text.fill = color;
    text.tags = {AXIS_MARK_TAG};
    // Drawn at its usual place, the bottom-left corner, then moved to the
    // first corner or place along the edges that is free.
    const long long first = canvas.create(ItemKind::Line, {14, h - 14, 54, h - 14}, line);
    canvas.create(ItemKind::Polygon, {54, h - 14, 48, h - 17, 48, h - 11}, tri);
    text.text = "X";
    canvas.create(ItemKind::Text, {64, h - 16}, text);
    canvas.create(ItemKind::Line, {14, h - 14, 14, h - 54}, line);
    canvas.create(ItemKind::Polygon, {14, h - 54, 11, h - 48, 17, h - 48}, tri);
    text.text = "Y";
    canvas.create(ItemKind::Text, {24, h - 64}, text);
    const auto drawn = canvas.bbox(AXIS_MARK_TAG);
    if (!drawn) return std::nullopt;
    const double pad = MODE_BANNER_PAD;
    const Box usual{(*drawn)[0] - pad, (*drawn)[1] - pad, (*drawn)[2] + pad, (*drawn)[3] + pad};
    if (const auto p = free_edge_place(canvas, usual, AXIS_PASSES)) {
        canvas.move(AXIS_MARK_TAG, (*p)[0] - usual[0], (*p)[1] - usual[1]);
        return canvas.bbox(AXIS_MARK_TAG);
    }
    back_with(canvas, usual, color, AXIS_MARK_TAG, first);
    return canvas.bbox(AXIS_MARK_TAG);
}

std::optional<Box> draw_length_preview(CanvasOps& canvas, const std::array<double, 2>& a,
                                       const std::array<double, 2>& b, const std::string& text,
                                       const std::string& color) {
    ItemOptions o;
    o.tags = {"hover"};
    o.fill = color;
    o.text = text;
    const long long id = canvas.create(ItemKind::Text, {0.0, 0.0}, o);
    const std::string key = core::num::integer(id);
    const auto drawn = canvas.bbox(key);
    if (!drawn) return std::nullopt;
    const double w = (*drawn)[2] - (*drawn)[0], h = (*drawn)[3] - (*drawn)[1];
    const double cx0 = ((*drawn)[0] + (*drawn)[2]) / 2, cy0 = ((*drawn)[1] + (*drawn)[3]) / 2;
    const auto size = canvas.size();
    const double W = size[0], H = size[1];
    // Along the line and across it: the side above first (right of a
    // vertical line), as a length is read above its dimension line.
    const double dx = b[0] - a[0], dy = b[1] - a[1], L = std::hypot(dx, dy);
    const double ux = L > 0 ? dx / L : 1.0, uy = L > 0 ? dy / L : 0.0;
    double nx = uy, ny = -ux;
    if (ny > 0 || (ny == 0 && nx < 0)) nx = -nx, ny = -ny;
    // How far the box's middle stands from the line when its nearest
    // corner is `gap` off it.
    const double reach = std::fabs(nx) * w / 2 + std::fabs(ny) * h / 2;
    auto box_at = [&](double t, double side, double gap) {
        const double cx = a[0] + dx * t + side * nx * (reach + gap), cy = a[1] + dy * t + side * ny * (reach + gap);
        return Box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    };
    auto place = [&](const Box& box) {
        canvas.move(key, (box[0] + box[2]) / 2 - cx0, (box[1] + box[3]) / 2 - cy0);
        return canvas.bbox(key);
    };
    // The drawn items near the line, read a piece of it at a time (PIECE
    // pixels long) as the search reaches it: a place's box lies within its
    // piece's reach.
    constexpr double PIECE = 64.0;
    // The gaps off the line, every STEP pixels while it still reads as the
    // line's (LABEL_REACH).
    constexpr double STEP = 3.0;
    std::vector<double> gaps;
    for (double g = STEP; g < LABEL_REACH; g += STEP) gaps.push_back(g);
    const double margin = reach + LABEL_REACH + std::max(w, h) + 2.0;
    std::map<long long, Obstacles> near;
    auto obstacles = [&](double t) -> const Obstacles& {
        const long long k = static_cast<long long>(std::floor(t * L / PIECE));
        auto it = near.find(k);
        if (it != near.end()) return it->second;
        const double t0 = L > 0 ? std::max(0.0, k * PIECE / L) : 0.0, t1 = L > 0 ? std::min(1.0, (k + 1) * PIECE / L) : 1.0;
        const double x0 = a[0] + dx * t0, y0 = a[1] + dy * t0, x1 = a[0] + dx * t1, y1 = a[1] + dy * t1;
        Obstacles in;
        collect(canvas, {std::min(x0, x1) - margin, std::min(y0, y1) - margin, std::max(x0, x1) + margin,
                         std::max(y0, y1) + margin},
                PREVIEW_PASSES, in, id);
        return near.emplace(k, std::move(in)).first->second;
    };
    // Along the line every STEP pixels from its middle towards both ends
    // (as far as the middle SPAN of it: beside the line, not by its ends'
    // joints), at each of the gaps off it: the places nearest the middle
    // first, a pixel off the line weighing as three along it.
    struct Place {
        double cost, t, side, gap;
    };
    // The distances from the middle, every STEP pixels, of the places
    // that can lie on the canvas: where the view is zoomed far in, the line
    // runs millions of pixels beyond it, and its places there would cost
    // without one fitting.  (Those of a line on the canvas are all of them.)
    constexpr double FAR_REACH = 160.0;
    const std::vector<double> stations = [&] {
        std::vector<double> out;
        const double G = reach + gaps.back() + FAR_REACH + w + h + STEP, Lt = std::max(L, 1.0);
        const double top = LENGTH_PREVIEW_SPAN / 2 * L;
        // The part of the line within the canvas grown by G, as fractions
        // [t0, t1] of the way from a to b.
        double t0 = 0.0, t1 = 1.0;
        const auto keep = [&](double p, double q) {
            if (p == 0.0) return q >= 0.0;
            const double r = q / p;
            if (p < 0.0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
            return t0 <= t1;
        };
        if (!(keep(-dx, a[0] + G) && keep(dx, W + G - a[0]) && keep(-dy, a[1] + G) && keep(dy, H + G - a[1])))
            return out;
        // Either half from the middle: t = 0.5 − s/Lt and t = 0.5 + s/Lt.
        const double lo[2] = {(0.5 - t1) * Lt, (t0 - 0.5) * Lt}, hi[2] = {(0.5 - t0) * Lt, (t1 - 0.5) * Lt};
        const auto first = [&](int k) { return std::ceil(std::max(0.0, lo[k]) / STEP); };
        const auto last = [&](int k) { return std::floor(std::min(top, hi[k]) / STEP); };
        const int one = first(0) <= first(1) ? 0 : 1, two = 1 - one;
        double k = first(one);
        for (; k <= last(one); k += 1.0) out.push_back(k * STEP);
        for (k = std::max(k, first(two)); k <= last(two); k += 1.0) out.push_back(k * STEP);
        return out;
    }();
    std::vector<Place> places;
    for (const double gap : gaps)
        for (const double s : stations)
            for (const double t : {0.5 - s / std::max(L, 1.0), 0.5 + s / std::max(L, 1.0)}) {
                if (s == 0.0 && t > 0.5) continue;
                for (const double side : {1.0, -1.0}) places.push_back({s + 3.0 * (gap - gaps.front()), t, side, gap});
            }
    std::stable_sort(places.begin(), places.end(), [](const Place& p, const Place& q) { return p.cost < q.cost; });
    // The first free place where no other line or mark comes nearer than
    // the rubber band (a member's band along it aside), so that the length
    // reads as the new member's; else the first where no member or
    // dimension line does, which a length would be read as; else the free
    // place where the nearest of those stands farthest beyond the band,
    // among those close by the band where there are any.
    const Segment band{a[0], a[1], b[0], b[1]};
    std::optional<Box> apart, tight_best, best;
    double best_margin = -std::numeric_limits<double>::infinity(), tight_margin = best_margin;
    for (const Place& p : places) {
        const Box box = box_at(p.t, p.side, p.gap);
        if (box[0] < 0 || box[1] < 0 || box[2] > W || box[3] > H) continue;
        const Obstacles& in = obstacles(p.t);
        if (meets(box, in)) continue;
        const double own = box_gap(box, band);
        double rival = std::numeric_limits<double>::infinity(), other = rival;
        for (const Segment& s : in.rivals) rival = std::min(rival, box_gap(box, s));
        for (const Segment& s : in.lines) other = std::min(other, box_gap(box, s));
        for (const Box& m : in.shapes) other = std::min(other, box_box_gap(box, m));
        if (other >= own - 3.0) return place(box);
        if (!apart && rival >= own - 3.0) apart = box;
        // Close by the band it still reads as the band's.
        const bool tight = own <= 2 * STEP;
        if (tight && rival - own > tight_margin) tight_margin = rival - own, tight_best = box;
        if (rival - own > best_margin) best_margin = rival - own, best = box;
    }
    if (apart) return place(*apart);
    if (tight_best) return place(*tight_best);
    if (best) return place(*best);
    // Nowhere free beside the line: on a backing, read over the lines and
    // marks there but never over another text.  Of the places beside the
    // line, the first (nearest the middle) whose backing meets no text,
    // the ones over no fill or mark and then over no member or dimension
    // line first; else the nearest such place farther off the line.
    auto backed = [&](const Box& box) {
        const auto at = place(box);
        if (at) back_with(canvas, {(*at)[0] - 1, (*at)[1] - 1, (*at)[2] + 1, (*at)[3] + 1}, "", "hover", id);
        return at;
    };
    // 0 over lines only, 1 over a member or dimension line, 2 over a fill
    // or mark; none over a text.
    auto over = [](const Box& box, const Obstacles& in) -> std::optional<int> {
        const Box backing{box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2};
        for (const Box& x : in.boxes)
            if (backing[0] < x[2] && x[0] < backing[2] && backing[1] < x[3] && x[1] < backing[3]) return std::nullopt;
        for (const Box& x : in.shapes)
            if (box[0] <= x[2] && x[0] <= box[2] && box[1] <= x[3] && x[1] <= box[3]) return 2;
        for (const auto& poly : in.polygons)
            if (inside((box[0] + box[2]) / 2, (box[1] + box[3]) / 2, poly)) return 2;
        for (const Segment& r : in.rivals)
            if (box_gap(box, r) == 0.0) return 1;
        return 0;
    };
    auto least_over = [&](const std::vector<Place>& tried, auto&& obstacles_at) -> std::optional<Box> {
        std::optional<Box> found;
        int found_over = 3;
        for (const Place& p : tried) {
            const Box box = box_at(p.t, p.side, p.gap);
            if (box[0] < 0 || box[1] < 0 || box[2] > W || box[3] > H) continue;
            const Obstacles& in = obstacles_at(p.t);
            if (const auto o = over(box, in); o && *o < found_over) {
                found = box, found_over = *o;
                if (found_over == 0) break;
            }
        }
        return found;
    };
    if (const auto box = least_over(places, obstacles)) return backed(*box);
    // Farther off (up to FAR_REACH pixels more, so that a crowded drawing
    // costs no more a pointer move than a bare one): the nearest place,
    // off the line first and then along it, whose backing meets no text,
    // on a backing where it meets a line or mark.  The texts there are
    // read once into cells of FAR_CELL pixels.
    const double far_margin = gaps.back() + FAR_REACH + std::max(w, h) + 2.0;
    Obstacles all;
    collect(canvas,
            {std::min(a[0], a[0] + dx) - far_margin, std::min(a[1], a[1] + dy) - far_margin,
             std::max(a[0], a[0] + dx) + far_margin, std::max(a[1], a[1] + dy) + far_margin},
            PREVIEW_PASSES, all, id);
    constexpr double FAR_CELL = 32.0;
    const auto cell_of = [](double v) { return static_cast<long long>(std::floor(v / FAR_CELL)); };
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> cells;
    for (std::size_t k = 0; k < all.boxes.size(); ++k) {
        const Box& x = all.boxes[k];
        for (long long i = cell_of(std::max(x[0], -FAR_CELL)); i <= cell_of(std::min(x[2], W + FAR_CELL)); ++i)
            for (long long j = cell_of(std::max(x[1], -FAR_CELL)); j <= cell_of(std::min(x[3], H + FAR_CELL)); ++j)
                cells[{i, j}].push_back(k);
    }
    const auto over_text = [&](const Box& box) {
        const Box backing{box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2};
        for (long long i = cell_of(backing[0]); i <= cell_of(backing[2]); ++i)
            for (long long j = cell_of(backing[1]); j <= cell_of(backing[3]); ++j) {
                const auto it = cells.find({i, j});
                if (it == cells.end()) continue;
                for (const std::size_t k : it->second) {
                    const Box& x = all.boxes[k];
                    if (backing[0] < x[2] && x[0] < backing[2] && backing[1] < x[3] && x[1] < backing[3]) return true;
                }
            }
        return false;
    };
    for (double gap = gaps.back() + STEP; gap <= gaps.back() + FAR_REACH; gap += STEP)
        for (const double s : stations)
            for (const double t : {0.5 - s / std::max(L, 1.0), 0.5 + s / std::max(L, 1.0)}) {
                if (s == 0.0 && t > 0.5) continue;
                for (const double side : {1.0, -1.0}) {
                    const Box box = box_at(t, side, gap);
                    if (box[0] < 0 || box[1] < 0 || box[2] > W || box[3] > H || over_text(box)) continue;
                    return meets(box, all) ? backed(box) : place(box);
                }
            }
    // Texts all round: beside the middle on a backing, read over the drawing.
    return backed(box_at(0.5, 1.0, STEP));
}

void fit_view_to(const DrawingStore& dg, double W, double H, ViewState& view) {
    const auto& nodes = dg.nodes;
    if (nodes.empty()) return;
    double xmin = nodes[0].x, xmax = xmin, ymin = nodes[0].y, ymax = ymin;
    for (const auto& n : nodes) {
        xmin = std::min(xmin, n.x);
        xmax = std::max(xmax, n.x);
        ymin = std::min(ymin, n.y);
        ymax = std::max(ymax, n.y);
    }
    W = std::max(W, 200.0), H = std::max(H, 200.0);
    // The banner's strip at the top is kept clear as well: the drawing
    // fits below it and is centred in what is left.
    const double strip = MODE_BANNER_STRIP;
    double z = std::min(0.8 * W / std::max(xmax - xmin, 1e-6), (0.8 * H - strip) / std::max(ymax - ymin, 1e-6));
    if (!(xmax - xmin > 1e-6) && !(ymax - ymin > 1e-6)) z = 25.0;
    view.zoom = std::max(0.05, std::min(400.0, z));
    const double cx = (xmax + xmin) / 2.0, cy = (ymax + ymin) / 2.0;
    view.origin = {cx * view.zoom - W / 2.0, cy * view.zoom - (H + strip) / 2.0};
}

}  // namespace draw
