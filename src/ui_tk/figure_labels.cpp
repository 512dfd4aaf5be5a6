// Label placement, text labels, load labels and legends.
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"
#include "ui_tk/box_grid.hpp"
#include "utils/preferences.hpp"
#include "ui_tk/figure_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

using namespace pass;

namespace {

// The length of (dx, dy), for the searches that ask it of every place
// they try (std::hypot's care with overflow is not needed at a figure's
// sizes, and costs several times as much).
inline double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Sets the bits of a grid row's cells x0 … x1: the words w0 = x0 / 64 to
// w1 = x1 / 64, the first from bit x0 % 64 on, the last up to bit x1 % 64.
inline void set_cells(std::uint64_t* row, std::int64_t x0, std::int64_t x1) {
    const std::int64_t w0 = x0 / 64, w1 = x1 / 64;
    const std::uint64_t first = ~std::uint64_t{0} << (x0 % 64);
    const std::uint64_t last = ~std::uint64_t{0} >> (63 - x1 % 64);
    if (w0 == w1) {
        row[w0] |= first & last;
        return;
    }
    row[w0] |= first;
    for (std::int64_t w = w0 + 1; w < w1; ++w) row[w] = ~std::uint64_t{0};
    row[w1] |= last;
}

// cos and sin of 2πk/count, k = 0 … count − 1, made once per count.
const std::vector<std::pair<double, double>>& unit_circle(int count) {
    thread_local std::unordered_map<int, std::vector<std::pair<double, double>>> made;
    auto [it, fresh] = made.try_emplace(count);
    if (fresh) {
        it->second.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const double a = 2.0 * std::numbers::pi * k / count;
            it->second.emplace_back(std::cos(a), std::sin(a));
        }
    }
    return it->second;
}

// The items of a store a leader's test has met, by their positions: a
// stamp per position, the test's own number marking those it met (so
// that a new test forgets the last one's in one step).
class Met {
public:
    void begin(std::size_t items) {
        if (stamp_.size() < items) stamp_.resize(items, 0);
        if (++now_ == 0) std::fill(stamp_.begin(), stamp_.end(), 0), now_ = 1;
    }
    // Whether position k is met for the first time since begin.
    bool first(std::uint32_t k) {
        if (stamp_[k] == now_) return false;
        stamp_[k] = now_;
        return true;
    }

private:
    std::vector<std::uint32_t> stamp_;
    std::uint32_t now_ = 0;
};

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Placement

double overlap(const RenderContext& ctx, const Box& box, double pad) {
    return draw::placement::overlap(ctx, box, pad);
}

double line_cover(const RenderContext& ctx, const Box& box) { return draw::placement::line_cover(ctx, box); }

bool on_mark(const RenderContext& ctx, const Box& box) { return draw::placement::on_mark(ctx, box); }

Fit fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& candidates, std::string_view text,
        const FontSpec& font, std::string_view anchor, double pad, bool avoid_lines, bool keep_off_marks,
        std::optional<double> edge) {
    // Measured once: each place only moves the box.
    const TextMetrics m = d.measurer().metrics(font, text);
    const draw::placement::Found f = draw::placement::fit_box(
        ctx, d.width(), d.height(), candidates, [&](Pt xy) { return place_text(m, xy, anchor).box; }, pad,
        avoid_lines, keep_off_marks, edge.value_or(2.0 * ctx.s), gives_value(text));
    return Fit{f.point, f.box, f.free};
}

bool gives_value(std::string_view text) {
    if (text.find(" = ") != std::string_view::npos) return true;
    for (std::size_t k = 1; k + 1 < text.size(); ++k)
        if (text[k] == '.' && std::isdigit(static_cast<unsigned char>(text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[k + 1])))
            return true;
    return false;
}

void took_text(RenderContext& ctx, const Box& box, std::string_view text) {
    draw::placement::took_text(ctx, box, gives_value(text));
}

Box structure_box(const View& view) {
    if (view.node.empty()) return {0.0, 0.0, 0.0, 0.0};
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& [key, q] : view.node) {
        const Pt p = view.p(q);
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

}  // namespace detail

void CoverGrid::update(const draw::placement::Stores& st, double W, double H) {
    if (!ready_ || W != W_ || H != H_ || st.placed.size() < placed_ || st.segments.size() < segments_ ||
        st.marks.size() < marks_) {
        cell_ = 2.0 * std::max(st.s, 0.25);
        W_ = W, H_ = H;
        cols_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(W / cell_)));
        rows_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(H / cell_)));
        words_ = (cols_ + 63) / 64;
        bits_.assign(static_cast<std::size_t>(words_ * rows_), 0);
        placed_ = segments_ = marks_ = 0;
        ready_ = true;
        near_made_ = false;
        near_built_ = false;
        fresh_.clear();
        fresh_rows_ = 0;
        middles_.clear();
        log_.clear();
        log_from_ = log_sealed_ = 0;
        covered_ = 0;
        parts_.clear();
        extents_.clear();
        sets_ = OPEN;
    }
    for (; placed_ < st.placed.size(); ++placed_) cover_box(st.placed[placed_]);
    for (; segments_ < st.segments.size(); ++segments_) cover_segment(st.segments[segments_].first, st.segments[segments_].second);
    for (; marks_ < st.marks.size(); ++marks_) cover_segment(st.marks[marks_].first, st.marks[marks_].second);
}

void CoverGrid::cover_cell(std::int64_t cx, std::int64_t cy) {
    if (set_cell(cx, cy)) note_fresh({cx, cy, cx, cy}), log_covered({cx, cy, cx, cy});
}

bool CoverGrid::set_cell(std::int64_t cx, std::int64_t cy) {
    if (cx < 0 || cy < 0 || cx >= cols_ || cy >= rows_) return false;
    std::uint64_t& word = bits_[static_cast<std::size_t>(cy * words_ + cx / 64)];
    const std::uint64_t bit = std::uint64_t{1} << (cx % 64);
    if (word & bit) return false;
    word |= bit;
    ++covered_;
    near_made_ = false;
    return true;
}

void CoverGrid::note_fresh(const Extent& cells) {
    if (!near_built_) return;
    // (The words each level's grown square or box spans, summed; past
    // what growing the whole grid costs, it is grown anew.)
    constexpr std::int64_t widest = std::int64_t{1} << (NEAR_LEVELS - 1);
    const std::int64_t words = (cells.x1 + widest) / 64 - std::max<std::int64_t>(0, cells.x0 - widest) / 64 + 1;
    fresh_rows_ += static_cast<std::size_t>((NEAR_LEVELS * (cells.y1 - cells.y0 + 1) + 2 * (2 * widest - 1)) * words);
    if (fresh_rows_ > 4 * bits_.size() + 64) {
        near_built_ = false;
        fresh_.clear();
        fresh_rows_ = 0;
        return;
    }
    fresh_.push_back(cells);
}

std::uint32_t CoverGrid::label(std::int64_t cx, std::int64_t cy) const {
    if (parts_.empty()) parts_.assign(static_cast<std::size_t>(cols_ * rows_), UNFOUND);
    const auto at = [this](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * cols_ + x); };
    if (parts_[at(cx, cy)] != UNFOUND) return parts_[at(cx, cy)];
    // The set of (cx, cy), run by run, until it is closed, or
    // found open: it reaches a cell by the edge (from which a walk may
    // leave the canvas and come back anywhere), an open set's cell, or
    // PART_MOST cells.  (Past the last number a set can take, every one
    // is open.)
    const auto edge = [this](std::int64_t x, std::int64_t y) {
        return x <= 1 || y <= 1 || x >= cols_ - 3 || y >= rows_ - 3;
    };
    const auto covered = [this](std::int64_t x, std::int64_t y) {
        return ((bits_[static_cast<std::size_t>(y * words_ + x / 64)] >> (x % 64)) & 1U) != 0;
    };
    const std::uint32_t set = sets_ < 0xFFFFFFFF ? ++sets_ : OPEN;
    // (Found a run of clear cells along a row at a time: a run's cells
    // join through their neighbours in the row, and the cells of the rows
    // above and below it that touch it, ends included, are its others.)
    flood_.clear();
    bool open = set == OPEN;
    std::size_t cells = 0;
    // Takes the run of clear cells not yet found through (x, y), clear and
    // not found: its cells join the set.
    const auto take = [&](std::int64_t x, std::int64_t y) {
        std::int64_t x0 = x, x1 = x;
        while (x0 > 0 && !covered(x0 - 1, y) && parts_[at(x0 - 1, y)] == UNFOUND) --x0;
        while (x1 < cols_ - 1 && !covered(x1 + 1, y) && parts_[at(x1 + 1, y)] == UNFOUND) ++x1;
        for (std::int64_t k = x0; k <= x1; ++k) parts_[at(k, y)] = set;
        flood_.push_back({y, x0, x1});
        cells += static_cast<std::size_t>(x1 - x0 + 1);
        // (A clear cell beside it found with another set: an open one, as
        // a closed set holds every clear cell joined to it.)
        for (const std::int64_t k : {x0 - 1, x1 + 1})
            if (k >= 0 && k < cols_ && !covered(k, y) && parts_[at(k, y)] != set) open = true;
        if (edge(x0, y) || edge(x1, y) || cells > PART_MOST) open = true;
        return x1;
    };
    take(cx, cy);
    for (std::size_t k = 0; k < flood_.size() && !open; ++k) {
        const auto [y, x0, x1] = flood_[k];
        for (const std::int64_t ny : {y - 1, y + 1})
            for (std::int64_t nx = std::max<std::int64_t>(0, x0 - 1); nx <= std::min(cols_ - 1, x1 + 1) && !open; ++nx) {
                if (ny < 0 || ny >= rows_) break;
                if (covered(nx, ny)) continue;
                const std::uint32_t p = parts_[at(nx, ny)];
                if (p == set) continue;
                if (p != UNFOUND) {
                    open = true;
                    break;
                }
                nx = take(nx, ny);
            }
    }
    if (!open) {
        Extent e{cols_, rows_, -1, -1};
        for (const auto& [y, x0, x1] : flood_) e = {std::min(e.x0, x0), std::min(e.y0, y), std::max(e.x1, x1), std::max(e.y1, y)};
        extents_[set] = e;
        return set;
    }
    for (const auto& [y, x0, x1] : flood_)
        for (std::int64_t x = x0; x <= x1; ++x) parts_[at(x, y)] = OPEN;
    return OPEN;
}

bool CoverGrid::ends_within(Pt c, double radius, std::vector<std::pair<double, double>>& spans) const {
    spans.clear();
    if (!ready_ || !(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(radius) && radius > 0.0)) return false;
    // (The cells round c at `radius` all inside the canvas, and off the
    // cells by its edge, which belong to no closed set.)
    const double reach = radius + 4.0 * cell_;
    if (!(c.x - reach >= 0.0 && c.y - reach >= 0.0 && c.x + reach < W_ && c.y + reach < H_)) return false;
    const double m = 0.01;  // px, beyond any rounding of the points' distances
    const auto span_of = [&](double x0, double y0, double x1, double y1) {
        const double nx = std::max({x0 - c.x, 0.0, c.x - x1}), ny = std::max({y0 - c.y, 0.0, c.y - y1});
        const double fx = std::max(std::fabs(c.x - x0), std::fabs(c.x - x1)),
                     fy = std::max(std::fabs(c.y - y0), std::fabs(c.y - y1));
        return std::pair{std::sqrt(nx * nx + ny * ny) - m, std::sqrt(fx * fx + fy * fy) + m};
    };
    // Each cell a point `radius` from c may lie in (closed squares): a
    // segment from a covered one is covered; from a clear one, it ends in
    // the cell's set or is covered (segment_covered's walk).
    const auto cx0 = static_cast<std::int64_t>(std::floor((c.x - radius - 1.0) / cell_));
    const auto cx1 = static_cast<std::int64_t>(std::floor((c.x + radius + 1.0) / cell_));
    const auto cy0 = static_cast<std::int64_t>(std::floor((c.y - radius - 1.0) / cell_));
    const auto cy1 = static_cast<std::int64_t>(std::floor((c.y + radius + 1.0) / cell_));
    thread_local std::vector<std::uint32_t> sets;
    sets.clear();
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const auto [lo, hi] = span_of(cx * cell_, cy * cell_, (cx + 1) * cell_, (cy + 1) * cell_);
            if (lo > radius || hi < radius) continue;
            if ((bits_[static_cast<std::size_t>(cy * words_ + cx / 64)] >> (cx % 64)) & 1U) continue;
            const std::uint32_t set = label(cx, cy);
            if (set == OPEN) return false;
            if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
        }
    spans.emplace_back(0.0, radius + m);
    for (const std::uint32_t set : sets) {
        const Extent& e = extents_.at(set);
        spans.push_back(span_of(e.x0 * cell_, e.y0 * cell_, (e.x1 + 1) * cell_, (e.y1 + 1) * cell_));
    }
    return true;
}

bool CoverGrid::parted(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) const {
    const std::uint32_t set = label(ax, ay);
    if (set == OPEN) return false;
    // (Every cell of a closed set is found with it: b, not found, is not in it.)
    return parts_[static_cast<std::size_t>(by * cols_ + bx)] != set;
}

std::shared_ptr<const CoverGrid::Middles> CoverGrid::middles(double hw, double hh) const {
    // A box of half sides (hw, hh) round a point of cell i reaches from
    // below i + 1 - hw / cell to at least i + hw / cell (in cells), whatever
    // the point: it meets the cells from the one holding its lower end's
    // bound to the one holding its upper end, those ends taken a fiftieth
    // of a cell inward (beyond any rounding of the box's sides), and
    // box_covered asks those of them within the grid.
    const double rx = hw / cell_, ry = hh / cell_;
    const auto span = [](double r, std::int64_t most, std::int64_t& lo, std::int64_t& hi) {
        if (!(std::isfinite(r) && r > 0.5)) return false;
        lo = static_cast<std::int64_t>(std::ceil(0.02 - std::min(r, static_cast<double>(most))));
        hi = static_cast<std::int64_t>(std::floor(std::min(r, static_cast<double>(most)) - 0.02));
        return lo <= hi;
    };
    std::int64_t lo_x = 0, hi_x = -1, lo_y = 0, hi_y = -1;
    const bool some = ready_ && span(rx, cols_ + 1, lo_x, hi_x) && span(ry, rows_ + 1, lo_y, hi_y);
    // (One made when the grid held nearly as many covered cells is kept.)
    for (auto it = middles_.begin(); it != middles_.end(); ++it) {
        const Middles& m = **it;
        if (!(m.lo_x_ == lo_x && m.hi_x_ == hi_x && m.lo_y_ == lo_y && m.hi_y_ == hi_y)) continue;
        if (covered_ - m.made_at_ <= std::max<std::size_t>(64, m.made_at_ / 8)) return *it;
        std::shared_ptr<const Middles> up = brought_up(*it);
        middles_.erase(it);
        if (up) {
            middles_.push_back(up);
            return up;
        }
        break;
    }
    if (middles_.size() >= MIDDLES_KEPT) middles_.erase(middles_.begin());
    auto made = std::make_shared<Middles>();
    Middles& f = *made;
    f.lo_x_ = lo_x, f.hi_x_ = hi_x, f.lo_y_ = lo_y, f.hi_y_ = hi_y;
    f.made_at_ = covered_;
    f.logged_at_ = log_sealed_ = log_from_ + log_.size();
    f.cell_ = cell_, f.W_ = W_, f.H_ = H_, f.cols_ = cols_, f.rows_ = rows_, f.words_ = words_;
    if (some) {
        const auto n = static_cast<std::size_t>(words_ * rows_);
        const auto W = static_cast<std::size_t>(words_);
        // A row shifted d cells towards the first (d < 0: away from it),
        // cells from past either end clear.
        const auto shifted = [W](const std::uint64_t* row, std::uint64_t* out, std::int64_t d) {
            const std::int64_t q = (d >= 0 ? d : -d) / 64;
            const int r = static_cast<int>((d >= 0 ? d : -d) % 64);
            const auto word = [&](std::int64_t w) {
                return w >= 0 && w < static_cast<std::int64_t>(W) ? row[w] : std::uint64_t{0};
            };
            for (std::int64_t w = 0; w < static_cast<std::int64_t>(W); ++w) {
                if (d >= 0)
                    out[w] = r == 0 ? word(w + q) : (word(w + q) >> r) | (word(w + q + 1) << (64 - r));
                else
                    out[w] = r == 0 ? word(w - q) : (word(w - q) << r) | (word(w - q - 1) >> (64 - r));
            }
        };
        // Across: cell i set where a covered cell lies in i + lo_x … i + hi_x
        // (runs of 1, 2, 4 … cells from each cell on, then the two runs
        // that together cover the span).
        std::vector<std::uint64_t> across(n), run(W), moved(W);
        const std::int64_t count = hi_x - lo_x + 1;
        for (std::int64_t cy = 0; cy < rows_; ++cy) {
            const std::uint64_t* row = bits_.data() + cy * words_;
            std::copy(row, row + W, run.begin());
            std::int64_t len = 1;
            for (; 2 * len <= count; len *= 2) {
                shifted(run.data(), moved.data(), len);
                for (std::size_t w = 0; w < W; ++w) run[w] |= moved[w];
            }
            std::uint64_t* out = across.data() + cy * words_;
            shifted(run.data(), out, lo_x);
            shifted(run.data(), moved.data(), hi_x - len + 1);
            for (std::size_t w = 0; w < W; ++w) out[w] |= moved[w];
        }
        // Down: row j set where a row j + lo_y … j + hi_y is.
        f.bits_.assign(n, 0);
        for (std::int64_t cy = 0; cy < rows_; ++cy) {
            std::uint64_t* out = f.bits_.data() + cy * words_;
            const std::int64_t from = std::max<std::int64_t>(0, cy + lo_y), to = std::min(rows_ - 1, cy + hi_y);
            for (std::int64_t l = from; l <= to; ++l) {
                const std::uint64_t* row = across.data() + l * words_;
                for (std::size_t w = 0; w < W; ++w) out[w] |= row[w];
            }
        }
    }
    middles_.push_back(made);
    return made;
}

std::shared_ptr<const CoverGrid::Middles> CoverGrid::brought_up(std::shared_ptr<const Middles> m) const {
    if (m->logged_at_ < log_from_) return nullptr;
    const std::size_t first = m->logged_at_ - log_from_;
    // A covered cell marks the cells whose boxes reach it: those lo…hi
    // cells before it each way, within the grid.
    const std::int64_t lo_x = m->lo_x_, hi_x = m->hi_x_, lo_y = m->lo_y_, hi_y = m->hi_y_;
    const auto reach = [&](const Logged& e) {
        return Extent{std::max<std::int64_t>(0, e.x0 - hi_x), std::max<std::int64_t>(0, e.y0 - hi_y),
                      std::min(cols_ - 1, e.x1 - lo_x), std::min(rows_ - 1, e.y1 - lo_y)};
    };
    if (!m->bits_.empty()) {
        // (What the boxes cost, in words set, against what making it anew
        // costs: every word of the grid, a few times over.)
        std::size_t cost = 0;
        for (std::size_t k = first; k < log_.size(); ++k) {
            const Extent r = reach(log_[k]);
            if (r.x0 > r.x1 || r.y0 > r.y1) continue;
            cost += static_cast<std::size_t>((r.y1 - r.y0 + 1) * (r.x1 / 64 - r.x0 / 64 + 1));
        }
        if (cost > 2 * m->bits_.size()) return nullptr;
    }
    // (Changed in place where no other grid or search holds it.)
    std::shared_ptr<Middles> up = m.use_count() == 2 ? std::const_pointer_cast<Middles>(m) : std::make_shared<Middles>(*m);
    m.reset();
    up->made_at_ = covered_;
    up->logged_at_ = log_sealed_ = log_from_ + log_.size();
    if (up->bits_.empty()) return up;
    for (std::size_t k = first; k < log_.size(); ++k) {
        const Extent r = reach(log_[k]);
        if (r.x0 > r.x1 || r.y0 > r.y1) continue;
        for (std::int64_t y = r.y0; y <= r.y1; ++y) set_cells(up->bits_.data() + y * words_, r.x0, r.x1);
    }
    return up;
}

void CoverGrid::log_covered(const Extent& cells) {
    const Logged c{static_cast<std::int32_t>(cells.x0), static_cast<std::int32_t>(cells.y0),
                   static_cast<std::int32_t>(cells.x1), static_cast<std::int32_t>(cells.y1)};
    if (!log_.empty() && log_from_ + log_.size() > log_sealed_ && c.x0 == c.x1 && c.y0 == c.y1) {
        Logged& last = log_.back();
        if (last.y0 == last.y1 && last.y0 == c.y0 && (c.x0 == last.x1 + 1 || c.x0 == last.x0 - 1)) {
            last.x0 = std::min(last.x0, c.x0), last.x1 = std::max(last.x1, c.x0);
            return;
        }
        if (last.x0 == last.x1 && last.x0 == c.x0 && (c.y0 == last.y1 + 1 || c.y0 == last.y0 - 1)) {
            last.y0 = std::min(last.y0, c.y0), last.y1 = std::max(last.y1, c.y0);
            return;
        }
    }
    if (log_.size() >= std::max(LOG_LEAST, bits_.size())) {
        log_from_ += log_.size();
        log_.clear();
    }
    log_.push_back(c);
}

void CoverGrid::make_near() const {
    if (near_made_) return;
    const auto n = static_cast<std::size_t>(words_ * rows_);
    if (near_built_ && near_.size() == NEAR_LEVELS * n) {
        // Each level is the grid grown by 1, 2, 4, 8, 16 cells: a cell
        // covered since sets the square of that half side round it.
        for (const Extent& f : fresh_)
            for (int level = 0; level < NEAR_LEVELS; ++level) {
                const std::int64_t r = std::int64_t{1} << level;
                const std::int64_t x0 = std::max<std::int64_t>(0, f.x0 - r), x1 = std::min(cols_ - 1, f.x1 + r);
                const std::int64_t y0 = std::max<std::int64_t>(0, f.y0 - r), y1 = std::min(rows_ - 1, f.y1 + r);
                std::uint64_t* grown = near_.data() + level * n;
                for (std::int64_t y = y0; y <= y1; ++y) set_cells(grown + y * words_, x0, x1);
            }
        fresh_.clear();
        fresh_rows_ = 0;
        near_made_ = true;
        return;
    }
    near_.resize(NEAR_LEVELS * n);
    std::vector<std::uint64_t> across(n);
    // (A row's bits past its last column stay clear.)
    const std::uint64_t tail = cols_ % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (cols_ % 64)) - 1;
    for (int level = 0; level < NEAR_LEVELS; ++level) {
        const std::uint64_t* from = level == 0 ? bits_.data() : near_.data() + (level - 1) * n;
        std::uint64_t* to = near_.data() + level * n;
        // Grown by r from the grid grown by R (0, 1, 2, 4, 8): the cells
        // r off each way, and those between (r <= 2R + 1), rows first.
        const int r = level == 0 ? 1 : 1 << (level - 1);
        for (std::int64_t cy = 0; cy < rows_; ++cy) {
            const std::uint64_t* row = from + cy * words_;
            std::uint64_t* out = across.data() + cy * words_;
            for (std::int64_t w = 0; w < words_; ++w) {
                const std::uint64_t x = row[w], before = w > 0 ? row[w - 1] : 0, after = w + 1 < words_ ? row[w + 1] : 0;
                out[w] = x | (x << r) | (before >> (64 - r)) | (x >> r) | (after << (64 - r));
            }
            out[words_ - 1] &= tail;
        }
        for (std::int64_t cy = 0; cy < rows_; ++cy) {
            const std::uint64_t* row = across.data() + cy * words_;
            const std::uint64_t* up = cy >= r ? row - r * words_ : nullptr;
            const std::uint64_t* down = cy + r < rows_ ? row + r * words_ : nullptr;
            std::uint64_t* out = to + cy * words_;
            for (std::int64_t w = 0; w < words_; ++w) out[w] = row[w] | (up ? up[w] : 0) | (down ? down[w] : 0);
        }
    }
    near_made_ = true;
    near_built_ = true;
    fresh_.clear();
    fresh_rows_ = 0;
}

void CoverGrid::cover_box(const Box& b) {
    if (!(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1))) return;
    const std::int64_t cx0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.x0 / cell_)));
    const std::int64_t cy0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.y0 / cell_)));
    const std::int64_t cx1 = std::min(cols_ - 1, static_cast<std::int64_t>(std::floor(std::min(b.x1, W_) / cell_)));
    const std::int64_t cy1 = std::min(rows_ - 1, static_cast<std::int64_t>(std::floor(std::min(b.y1, H_) / cell_)));
    bool fresh = false;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) fresh = set_cell(cx, cy) || fresh;
    if (fresh) note_fresh({cx0, cy0, cx1, cy1}), log_covered({cx0, cy0, cx1, cy1});
}

void CoverGrid::cover_segment(Pt a, Pt b) {
    if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))) return;
    // (Clipped to the canvas: a mark beyond it covers no cell.)
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(std::min(L, 4.0 * (W_ + H_)) / (0.5 * cell_))));
    for (int k = 0; k <= steps; ++k) {
        const double u = static_cast<double>(k) / steps;
        const double x = a.x + (b.x - a.x) * u, y = a.y + (b.y - a.y) * u;
        if (x < 0.0 || y < 0.0 || x >= W_ || y >= H_) continue;
        cover_cell(static_cast<std::int64_t>(x / cell_), static_cast<std::int64_t>(y / cell_));
    }
}

void CoverGrid::cover_quad(const Pt (&q)[4]) {
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const Pt& p : q) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    if (!(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1))) return;
    const std::int64_t cx0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.x0 / cell_)));
    const std::int64_t cy0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.y0 / cell_)));
    const std::int64_t cx1 = std::min(cols_ - 1, static_cast<std::int64_t>(std::floor(std::min(b.x1, W_) / cell_)));
    const std::int64_t cy1 = std::min(rows_ - 1, static_cast<std::int64_t>(std::floor(std::min(b.y1, H_) / cell_)));
    // The edges' sides of a cell's middle: inside where it is on no edge's
    // outer side (either winding).
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const Pt c{(cx + 0.5) * cell_, (cy + 0.5) * cell_};
            bool pos = false, neg = false;
            for (int k = 0; k < 4; ++k) {
                const Pt& p = q[k];
                const Pt& r = q[(k + 1) % 4];
                const double cr = (r.x - p.x) * (c.y - p.y) - (r.y - p.y) * (c.x - p.x);
                pos = pos || cr > 0.0, neg = neg || cr < 0.0;
            }
            if (!(pos && neg)) cover_cell(cx, cy);
        }
}

bool CoverGrid::cells_covered(std::int64_t cx0, std::int64_t cy0, std::int64_t cx1, std::int64_t cy1) const {
    // The cells of each row, a word of 64 at a time: a label's box spans a
    // few rows of a word or two, and nothing is counted ahead (a count over
    // the whole grid, made again after each label placed, cost more than
    // all the questions between).
    const std::int64_t w0 = cx0 / 64, w1 = cx1 / 64;
    const std::uint64_t first = ~std::uint64_t{0} << (cx0 % 64);
    const std::uint64_t last = ~std::uint64_t{0} >> (63 - cx1 % 64);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const std::uint64_t* row = &bits_[static_cast<std::size_t>(cy * words_)];
        if (w0 == w1) {
            if (row[w0] & first & last) return true;
            continue;
        }
        if ((row[w0] & first) || (row[w1] & last)) return true;
        for (std::int64_t w = w0 + 1; w < w1; ++w)
            if (row[w]) return true;
    }
    return false;
}

bool CoverGrid::box_covered(const Box& b) const {
    if (!ready_) return false;
    const std::int64_t cx0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.x0 / cell_)));
    const std::int64_t cy0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(b.y0 / cell_)));
    const std::int64_t cx1 = std::min(cols_ - 1, static_cast<std::int64_t>(std::floor(b.x1 / cell_)));
    const std::int64_t cy1 = std::min(rows_ - 1, static_cast<std::int64_t>(std::floor(b.y1 / cell_)));
    if (cx0 > cx1 || cy0 > cy1) return false;
    return cells_covered(cx0, cy0, cx1, cy1);
}

bool CoverGrid::segment_covered(Pt a, Pt b, bool by_rooms) const {
    if (!ready_) return false;
    // (Its first point, `a` itself, before its length: a leader from a
    // crowded mark mostly starts over a covered cell.)
    std::int64_t ax = -1, ay = -1;  // a's cell, where it is clear
    if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x - a.x) && std::isfinite(b.y - a.y) &&
        a.x >= 0.0 && a.y >= 0.0 && a.x < W_ && a.y < H_) {
        const auto cx = static_cast<std::int64_t>(a.x / cell_), cy = static_cast<std::int64_t>(a.y / cell_);
        if (cx < cols_ && cy < rows_) {
            if ((bits_[static_cast<std::size_t>(cy * words_ + cx / 64)] >> (cx % 64)) & 1U) return true;
            ax = cx, ay = cy;
        }
    }
    const double L = length(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(L / (0.5 * cell_))));
    const auto at = [&](int k) {
        const double u = static_cast<double>(k) / steps;
        return Pt{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
    };
    // Its last point next, then whether the two lie in different sets of
    // clear cells (see label): the points between, each within half a
    // cell of the last, then meet a covered cell.  (A leader from a
    // crowded mark mostly leads out of the room it starts in.)
    if (ax >= 0 && by_rooms) {
        const Pt e = at(steps);
        if (e.x >= 0.0 && e.y >= 0.0 && e.x < W_ && e.y < H_) {
            const auto cx = static_cast<std::int64_t>(e.x / cell_), cy = static_cast<std::int64_t>(e.y / cell_);
            if (cx < cols_ && cy < rows_) {
                if ((bits_[static_cast<std::size_t>(cy * words_ + cx / 64)] >> (cx % 64)) & 1U) return true;
                if (parted(ax, ay, cx, cy)) return true;
            }
        }
    }
    // The points asked, each a step of at most half a cell on from the
    // last: where no covered cell lies within r cells of a point's cell
    // (the grid grown by r clear there), the next 2r - 1 points lie within
    // those cells, and are passed over.
    make_near();
    const auto n = static_cast<std::size_t>(words_ * rows_);
    int level = 0;  // the last point's: 0 (none clear), 1…5 (1, 2, 4, 8, 16 cells clear)
    for (int k = 0; k <= steps;) {
        const Pt c = at(k);
        const double x = c.x, y = c.y;
        if (x < 0.0 || y < 0.0 || x >= W_ || y >= H_) {
            ++k;
            continue;
        }
        const auto cx = static_cast<std::int64_t>(x / cell_), cy = static_cast<std::int64_t>(y / cell_);
        if (cx >= cols_ || cy >= rows_) {
            ++k;
            continue;
        }
        const auto word = static_cast<std::size_t>(cy * words_ + cx / 64);
        const std::uint64_t bit = std::uint64_t{1} << (cx % 64);
        if (bits_[word] & bit) return true;
        // (From one more than the last point's, down to the largest clear.)
        level = std::min(level + 1, NEAR_LEVELS);
        while (level > 0 && (near_[(level - 1) * n + word] & bit)) --level;
        k += level == 0 ? 1 : 2 << (level - 1);
    }
    return false;
}

namespace detail {

std::optional<LeaderFit> leader_place(RenderContext& ctx, const Canvas& d, Pt from, std::string_view text,
                                      const FontSpec& font, const Box& structure,
                                      const std::function<bool(const Box&)>& refuse,
                                      const std::function<bool(Pt, Pt)>& refuse_leader, bool from_mark,
                                      bool across_members, int fine) {
    // Each search is a stop point: a crowded figure's labels search long.
    stop_point();
    const double s = ctx.s;
    ctx.cover.update(ctx, d.width(), d.height());
    const TextMetrics m = d.measurer().metrics(font, text);
    const Box probe = place_text(m, {0.0, 0.0}, "mm").box;
    const double w = probe.x1 - probe.x0, h = probe.y1 - probe.y0;
    // The places, nearest first: rings round `from` (each a little more
    // than a label's height beyond the last), then rows beyond each side
    // of the structure.
    // (Kept from call to call on this thread: a crowded figure asks this
    // for thousands of places, and the lists are as long each time.)
    thread_local std::vector<std::pair<double, Pt>> rings, beyond, unsorted;
    thread_local std::vector<std::uint32_t> order;
    rings.clear(), beyond.clear(), unsorted.clear();
    // (With `fine`, the rings lie that many times closer, each with that
    // many times the places.)
    const int finer = std::max(1, fine);
    for (double r = 20.0 * s; r <= 200.0 * s; r += std::max(h, 6.0 * s) / finer) {
        const int count =
            finer * std::clamp(static_cast<int>(std::ceil(2.0 * std::numbers::pi * r / std::max(0.5 * w, 16.0 * s))), 8, 48);
        for (const auto& [cos_a, sin_a] : unit_circle(count)) rings.push_back({r, {from.x + r * cos_a, from.y - r * sin_a}});
    }
    const double W = d.width(), H = d.height(), edge = 4.0 * s;
    // (The middles, the sets of clear cells and the bounds below are asked
    // once the search has tried a few dozen places, as a search that finds
    // one sooner needs none; the middles are held for the rest of it.)
    std::shared_ptr<const CoverGrid::Middles> mids;
    int boxes_asked = 0;
    const auto searching_long = [&] { return boxes_asked > 32; };
    // Whether a place's box lies within the figure's edges and over no
    // covered cell: the first tests of every place, which most places of a
    // crowded figure fail.
    const auto open = [&](Pt c) {
        const Box b = place_text(m, c, "mm").box;
        if (b.x0 < edge || b.y0 < edge || b.x1 > W - edge || b.y1 > H - edge) return false;
        if (!searching_long() && ++boxes_asked > 32)
            mids = ctx.cover.middles(0.5 * m.advance + 2.0 * s, 0.5 * (m.ascent + m.descent) + 2.0 * s);
        if (mids && mids->covered(c)) return false;
        if (ctx.cover.box_covered(grow(b, 2.0 * s, 2.0 * s))) return false;
        const Box bg0 = grow(b, 3.0, 2.0);
        const Pt to0{std::clamp(from.x, bg0.x0, bg0.x1), std::clamp(from.y, bg0.y0, bg0.y1)};
        const double L0 = length(to0.x - from.x, to0.y - from.y), skip = 8.0 * s;
        return !(L0 > skip && !across_members &&
                 ctx.cover.segment_covered(
                     {from.x + (to0.x - from.x) * skip / L0, from.y + (to0.y - from.y) * skip / L0}, to0,
                     searching_long()));
    };
    // Where every leader's walk over the cover grid from 8 px (times s) out
    // (see open) starts in a closed set of clear cells or on a covered
    // one, a place opens only where its leader ends within those sets or
    // within 8 px: each place's leader ends within `reach_out` of its
    // middle (its box's half diagonal, grown as open grows it), so that
    // the places whose distance from `from` keeps them that far off every
    // span of `ends` are not asked.
    thread_local std::vector<std::pair<double, double>> ends;
    bool bound_asked = false, bounded = false;
    const double reach_out = length(0.5 * w + 3.0, 0.5 * h + 2.0) + 0.05;
    double farthest = std::numeric_limits<double>::infinity();
    const auto bound = [&] {
        if (bound_asked || !searching_long()) return;
        bound_asked = true;
        bounded = !across_members && ctx.cover.ends_within(from, 8.0 * s, ends);
        if (!bounded) return;
        farthest = -1.0;
        for (const auto& e : ends) farthest = std::max(farthest, e.second);
    };
    const auto may_open = [&](double dist) {
        bound();
        if (!bounded) return true;
        const double slack = reach_out + 1e-9 * dist;
        return std::any_of(ends.begin(), ends.end(), [&](const std::pair<double, double>& e) {
            return dist + slack >= e.first && dist - slack <= e.second;
        });
    };
    // (Made only where no ring has a free place: most labels find one.
    // Only the open places are kept and sorted: the rest would be passed
    // over in the same order.)
    const auto make_beyond = [&] {
        const double gap = 10.0 * s, step = std::max(0.5 * w, 8.0 * s);
        bound();
        for (int row = 0; row < 4; ++row) {
            const double out = gap + row * (h + 4.0 * s);
            // (A row no nearer `from` than where its places may open is
            // passed over: its places are as far at least.)
            const double above = structure.y0 - out - 0.5 * h, below = structure.y1 + out + 0.5 * h;
            const double left = structure.x0 - out - 0.5 * w, right = structure.x1 + out + 0.5 * w;
            const auto beyond_reach = [&](double off) {
                return bounded && std::fabs(off) * (1.0 - 1e-9) - reach_out > farthest;
            };
            const bool passed[] = {beyond_reach(above - from.y), beyond_reach(below - from.y),
                                   beyond_reach(left - from.x), beyond_reach(right - from.x)};
            if (passed[0] && passed[1] && passed[2] && passed[3]) continue;
            for (int k = -24; k <= 24; ++k) {
                const double along = k * step;
                const Pt places[] = {Pt{from.x + along, above}, Pt{from.x + along, below},
                                     Pt{left, from.y + along * h / w}, Pt{right, from.y + along * h / w}};
                for (int side = 0; side < 4; ++side) {
                    if (passed[side]) continue;
                    const Pt c = places[side];
                    // (Within 400 px, times s: a leader longer than that
                    // leads the eye nowhere, and each place's test costs
                    // what lies along its leader.)
                    if (const double dist = length(c.x - from.x, c.y - from.y);
                        dist <= 400.0 * s && may_open(dist) && open(c))
                        unsorted.push_back({dist, c});
                }
            }
        }
        // Nearest first, equals in the order made.
        order.resize(unsorted.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) {
            return unsorted[a].first < unsorted[b].first || (unsorted[a].first == unsorted[b].first && a < b);
        });
        beyond.reserve(order.size());
        for (const std::uint32_t k : order) beyond.push_back(unsorted[k]);
    };
    // From a point of a mark, the ways on of the strokes that end there
    // (its own and others': a force's arrow ending where a distributed
    // load's arrow does): a leader that leaves the rooms round them
    // (see leader_clear) within 20° of one would read as that stroke drawn
    // on past its end.
    bool through_room = false;
    std::vector<Pt> held;
    if (from_mark) {
        const double r = 2.0 * s;
        const Box near{from.x - r, from.y - r, from.x + r, from.y + r};
        ctx.marks.visit(near, [&](std::uint32_t m) {
            const auto& [p, q] = ctx.marks.items()[m];
            // (An arrowhead's strokes, short, aside.)
            if (std::hypot(q.x - p.x, q.y - p.y) <= 8.0 * s) return false;
            if (std::hypot(p.x - from.x, p.y - from.y) < r) held.push_back(p - q);
            if (std::hypot(q.x - from.x, q.y - from.y) < r) held.push_back(q - p);
            return false;
        });
    }
    const double within20 = std::sin(20.0 * std::numbers::pi / 180.0);
    const auto along_held = [&](Pt b) {
        const Pt w{b.x - from.x, b.y - from.y};
        const double l = std::hypot(w.x, w.y);
        return l > 0.0 && std::any_of(held.begin(), held.end(), [&](Pt v) {
                   return w.x * v.x + w.y * v.y > 0.0 &&
                          std::fabs((w.x * v.y - w.y * v.x) / (l * std::hypot(v.x, v.y))) < within20;
               });
    };
    // With `across_members` (a label whose mark lies within a truss's
    // closed panel, no way out of it free), a leader may cross at most two
    // member lines, each at 30 degrees or more and 8 px (times s) or more
    // from its ends, where it reads as passing over them; the marks drawn
    // on those lines (the members' strokes) are no others.
    Pt leader_from{}, leader_to{};
    const auto across_ok = [&](Pt p, Pt q) {
        const Pt u{leader_to.x - leader_from.x, leader_to.y - leader_from.y}, v{q.x - p.x, q.y - p.y};
        const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
        if (lu == 0.0 || lv == 0.0) return false;
        if (std::fabs(u.x * v.y - u.y * v.x) / (lu * lv) < 0.5) return false;
        // Where it crosses, along the member.
        const double t = ((leader_from.x - p.x) * u.y - (leader_from.y - p.y) * u.x) / (v.x * u.y - v.y * u.x);
        return t * lv >= 8.0 * s && (1.0 - t) * lv >= 8.0 * s;
    };
    const auto on_a_member = [&](Pt p, Pt q) {
        return ctx.segments.visit({std::min(p.x, q.x) - 2.0 * s, std::min(p.y, q.y) - 2.0 * s,
                                   std::max(p.x, q.x) + 2.0 * s, std::max(p.y, q.y) + 2.0 * s},
                                  [&](std::uint32_t m) {
                                      const auto& [a, b] = ctx.segments.items()[m];
                                      return seg_distance(p, a, b) < 1.5 * s && seg_distance(q, a, b) < 1.5 * s;
                                  });
    };
    // (Kept from call to call on this thread, as the places are.)
    thread_local Met seen_members, seen_marks, seen_lines, seen_rooms, seen_crossed;
    // Whether each mark lies on a member line, asked once in a search: the
    // stores do not change while it looks.
    thread_local Met asked_on_member;
    thread_local std::vector<std::uint8_t> lies_on_member;
    if (across_members) {
        asked_on_member.begin(ctx.marks.size());
        if (lies_on_member.size() < ctx.marks.size()) lies_on_member.resize(ctx.marks.size());
    }
    // Whether each member line lies farther than 1.5 px (times s) from
    // `from`, where every leader of the search starts: asked once, of the
    // lines a leader crosses.
    thread_local Met asked_away;
    thread_local std::vector<std::uint8_t> lies_away;
    asked_away.begin(ctx.segments.size());
    if (lies_away.size() < ctx.segments.size()) lies_away.resize(ctx.segments.size());
    const auto away_from_start = [&](Pt from_pt, std::uint32_t m) {
        const auto& [p, q] = ctx.segments.items()[m];
        if (!(from_pt == from)) return seg_distance(from_pt, p, q) > 1.5 * s;
        if (asked_away.first(m)) lies_away[m] = seg_distance(from, p, q) > 1.5 * s ? 1 : 0;
        return lies_away[m] != 0;
    };
    const auto mark_on_a_member = [&](std::uint32_t m) {
        if (asked_on_member.first(m)) {
            const auto& [p, q] = ctx.marks.items()[m];
            lies_on_member[m] = on_a_member(p, q) ? 1 : 0;
        }
        return lies_on_member[m] != 0;
    };
    // The pieces of a leader from `from_pt` to `b`, 24 px (times s) long:
    // each one's box, a little grown, asked of the stores in turn (a long
    // leader's box would take in much that lies nowhere near it).  Calls
    // piece(span) until it answers true; whether it did.
    const auto by_pieces = [&](Pt from_pt, Pt b, double L, const auto& piece) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(L / (24.0 * s))));
        for (int k = 0; k < pieces; ++k) {
            const double u0 = static_cast<double>(k) / pieces, u1 = static_cast<double>(k + 1) / pieces;
            const Pt p0{from_pt.x + (b.x - from_pt.x) * u0, from_pt.y + (b.y - from_pt.y) * u0};
            const Pt p1{from_pt.x + (b.x - from_pt.x) * u1, from_pt.y + (b.y - from_pt.y) * u1};
            const Box span{std::min(p0.x, p1.x) - 1.0, std::min(p0.y, p1.y) - 1.0, std::max(p0.x, p1.x) + 1.0,
                           std::max(p0.y, p1.y) + 1.0};
            if (piece(span)) return true;
        }
        return false;
    };
    // Whether the leader crosses more than two member lines away from its
    // start (counted piece by piece, each line once, until the third).
    const auto crosses_over_two = [&](Pt from_pt, Pt b) {
        int n = 0;
        seen_crossed.begin(ctx.segments.size());
        return by_pieces(from_pt, b, length(b.x - from_pt.x, b.y - from_pt.y), [&](const Box& span) {
            return ctx.segments.visit(span, [&](std::uint32_t m) {
                if (!seen_crossed.first(m)) return false;
                const auto& [p, q] = ctx.segments.items()[m];
                if (draw::placement::segments_cross(from_pt, b, p, q) && away_from_start(from_pt, m)) ++n;
                return n > 2;
            });
        });
    };
    // A leader crosses no mark but those at its start (the mark it leads
    // from), and passes through no label.
    // (Past its first 4 px: it starts on its mark, or by it.)
    // Each piece of a leader (below) asks what lies by it of the whole
    // leader: a line or a label met by several pieces is asked once.
    const auto first_time = [](Met& seen, std::uint32_t m) { return seen.first(m); };
    // The member line, mark and line (see leader_clear) that last stopped
    // a leader of this search, if any.
    struct {
        std::int64_t member = -1, mark = -1, line = -1;
    } stopped_by;
    const auto leader_clear = [&](Pt from_pt, Pt b) {
        leader_from = from_pt, leader_to = b;
        // (Across members, the count of the lines it crosses is asked
        // last: it walks the whole leader, where the tests of its pieces
        // mostly find what it meets by its start.)
        const auto over_two = [&] { return across_members && crosses_over_two(from_pt, b); };
        const double L = length(b.x - from_pt.x, b.y - from_pt.y), start = 4.0 * s;
        if (L <= start) return !over_two();
        const Pt a{from_pt.x + (b.x - from_pt.x) * start / L, from_pt.y + (b.y - from_pt.y) * start / L};
        // What the leader may not cross: a member line (unless it starts on
        // it, or, `across_members`, crosses it as across_ok allows), a mark
        // (across members, one off them) and, but across members, any line.
        const auto member_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.segments.items()[m];
            return draw::placement::segments_cross(from_pt, b, p, q) && away_from_start(from_pt, m) &&
                   !(across_members && across_ok(p, q));
        };
        const auto mark_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.marks.items()[m];
            return draw::placement::segments_cross(a, b, p, q) && !(across_members && mark_on_a_member(m));
        };
        const auto line_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.segments.items()[m];
            return draw::placement::segments_cross(a, b, p, q);
        };
        // (The member, mark and line that stopped the last leader first:
        // the places are tried round by round, and the next leader mostly
        // meets what the last one did.  Each crosses this leader where it
        // stops it, so that its pieces would meet it too.)
        if ((stopped_by.member >= 0 && member_stops(static_cast<std::uint32_t>(stopped_by.member))) ||
            (stopped_by.mark >= 0 && mark_stops(static_cast<std::uint32_t>(stopped_by.mark))) ||
            (!across_members && stopped_by.line >= 0 && line_stops(static_cast<std::uint32_t>(stopped_by.line))))
            return false;
        seen_members.begin(ctx.segments.size()), seen_lines.begin(ctx.segments.size());
        seen_marks.begin(ctx.marks.size()), seen_rooms.begin(ctx.placed.size());
        return !by_pieces(from_pt, b, L, [&](const Box& span) {
            const auto crosses = [&](const draw::placement::Indexed<draw::placement::Seg>& segs, Met& seen,
                                     const auto& stops, std::int64_t& last) {
                return segs.visit(span, [&](std::uint32_t m) {
                    if (!first_time(seen, m) || !stops(m)) return false;
                    last = m;
                    return true;
                });
            };
            if (crosses(ctx.segments, seen_members, member_stops, stopped_by.member)) return true;
            if (crosses(ctx.marks, seen_marks, mark_stops, stopped_by.mark) ||
                (!across_members && crosses(ctx.segments, seen_lines, line_stops, stopped_by.line)))
                return true;
            // (From a point of a mark, the rooms kept round the marks it
            // stands on, which hold it, aside: a distributed load's end
            // under a force's arrow leads out of both.  Whether it does.)
            if (ctx.placed.visit(span, [&](std::uint32_t m) {
                    if (!first_time(seen_rooms, m)) return false;
                    const Box& r = ctx.placed.items()[m];
                    const bool hits = draw::placement::seg_hits_box(a, b, grow(r, 1.0 * s, 1.0 * s));
                    if (hits && from_mark && r.x0 <= from_pt.x && from_pt.x <= r.x1 && r.y0 <= from_pt.y &&
                        from_pt.y <= r.y1) {
                        through_room = true;
                        return false;
                    }
                    return hits;
                }))
                return true;
            return false;
        }) && !over_two();
    };
    for (const auto* list : {&rings, &beyond}) {
        if (list == &beyond) make_beyond();
        for (const auto& [dist, c] : *list) {
            // (The covered cells first: a place over anything drawn, or
            // whose leader passes over it past its first few pixels, is
            // not free; a crowded figure's places mostly are.)
            if (list == &rings) {
                if (!may_open(dist)) {
                    if (dist - reach_out - 1e-9 * dist > farthest) break;  // (the rings lie ever farther out)
                    continue;
                }
                if (!open(c)) continue;
            }
            const Box b = place_text(m, c, "mm").box;
            // (Off the placed labels first: the cheapest test, and the one
            // most places of a crowded figure fail.)
            if (draw::placement::overlap(ctx, b, 3.0 * s) > 0.0) continue;
            // (Across members, the leader next: most places there are free
            // but for it.  The place is taken only where it stays where it
            // is, so its leader is this one.)
            if (across_members) {
                const Box bg = grow(b, 3.0, 2.0);
                if (!leader_clear(from, {std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)}))
                    continue;
            }
            const draw::placement::Found found = draw::placement::fit_box(
                ctx, W, H, {c}, [&](Pt xy) { return place_text(m, xy, "mm").box; }, 3.0 * s, true, true, edge,
                gives_value(text));
            const Fit f{found.point, found.box, found.free};
            if (!f.free || !(f.point == c) || on_mark(ctx, grow(f.box, 2.0 * s, 2.0 * s))) continue;
            if (refuse && refuse(f.box)) continue;
            const Box bg = grow(f.box, 3.0, 2.0);
            const Pt to{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
            through_room = false;
            if (!leader_clear(from, to) || (refuse_leader && refuse_leader(from, to))) continue;
            if (through_room && along_held(to)) continue;
            return LeaderFit{f, from, to, list == &rings ? dist : std::numeric_limits<double>::infinity()};
        }
    }
    return std::nullopt;
}

std::optional<MarkLeader> leader_from_mark(RenderContext& ctx, const Canvas& d, const MarkPoints& mark,
                                           std::string_view text, const FontSpec& font, double least,
                                           const Box& structure) {
    const double within = std::sin(20.0 * std::numbers::pi / 180.0);
    const auto along = [&](Pt a, Pt b, Pt v) {
        const double l = std::hypot(b.x - a.x, b.y - a.y), m = std::hypot(v.x, v.y);
        return l > 0.0 && m > 0.0 && std::fabs(((b.x - a.x) * v.y - (b.y - a.y) * v.x) / (l * m)) < within;
    };
    const auto along_own = [&](Pt a, Pt b) {
        return std::any_of(mark.not_along.begin(), mark.not_along.end(), [&](Pt v) { return along(a, b, v); });
    };
    const std::function<bool(Pt, Pt)> refuse_leader =
        mark.not_along.empty() ? std::function<bool(Pt, Pt)>{} : std::function<bool(Pt, Pt)>{along_own};
    const double step = std::max(1.0, std::trunc(ctx.s));
    FontSpec at = font;
    std::optional<std::vector<std::pair<Pt, Pt>>> lead_ins;
    for (double size = font.size;; size -= step) {
        at.size = size;
        for (const Pt& from : mark.starts)
            if (std::optional<LeaderFit> f = leader_place(ctx, d, from, text, at, structure, {}, refuse_leader, true))
                return MarkLeader{*f, at, std::nullopt};
        if (!lead_ins) lead_ins = mark.lead_ins ? mark.lead_ins() : std::vector<std::pair<Pt, Pt>>{};
        // (A lead-in's leader goes on from it, turning less than a right
        // angle, and its text keeps off it.)
        for (const auto& lead_in : *lead_ins) {
            const auto& o = lead_in.first;
            const auto& e = lead_in.second;
            const auto off_lead_in = [&](const Box& b) { return seg_hits_box(o, e, grow(b, 2.0 * ctx.s, 2.0 * ctx.s)); };
            const auto bent = [&](Pt a, Pt b) {
                return (refuse_leader && refuse_leader(a, b)) ||
                       (b.x - a.x) * (e.x - o.x) + (b.y - a.y) * (e.y - o.y) < 0.0;
            };
            if (std::optional<LeaderFit> f = leader_place(ctx, d, e, text, at, structure, off_lead_in, bent))
                return MarkLeader{*f, at, o};
        }
        if (size - step < least - 1e-9) return std::nullopt;
    }
}

void draw_mark_leader(RenderContext& ctx, Canvas& d, const MarkLeader& f, Rgb color) {
    if (f.lead_from) {
        d.line(*f.lead_from, f.leader.from, color, std::max(1.0, std::trunc(ctx.s)));
        ctx.marks.emplace_back(*f.lead_from, f.leader.from);
    }
    draw_leader(ctx, d, f.leader, color);
}

void draw_leader(RenderContext& ctx, Canvas& d, const LeaderFit& f, Rgb color) {
    // (A label that close reads as its mark's without one: a stroke that
    // short by a text would read as a dash, "−P4".)
    if (std::hypot(f.to.x - f.from.x, f.to.y - f.from.y) <= 14.0 * ctx.s) return;
    d.line(f.from, f.to, color, std::max(1.0, std::trunc(ctx.s)));
    ctx.marks.emplace_back(f.from, f.to);
}

std::vector<Pt> ring(double step, int count) {
    std::vector<Pt> out;
    for (int r = 1; r <= count; ++r) {
        const double dd = step * r;
        for (Pt o : {Pt{0, -dd}, Pt{0, dd}, Pt{-2 * dd, 0}, Pt{2 * dd, 0}, Pt{-2 * dd, -dd}, Pt{2 * dd, -dd},
                     Pt{-2 * dd, dd}, Pt{2 * dd, dd}})
            out.push_back(o);
    }
    return out;
}

void block(RenderContext& ctx, Pt a, Pt b, double half) { draw::placement::block(ctx, a, b, half); }

bool runs_on(const std::vector<Box>& values, const Box& b, double s) {
    return std::any_of(values.begin(), values.end(), [&](const Box& o) {
        const double h = std::min(b.y1 - b.y0, o.y1 - o.y0);
        const double gap = std::max(o.x0 - b.x1, b.x0 - o.x1);
        return std::fabs((b.y0 + b.y1) / 2.0 - (o.y0 + o.y1) / 2.0) < 0.5 * h && gap < 18.0 * s;
    });
}

// ---------------------------------------------------------------------------
// Text labels

void text(RenderContext& ctx, Canvas& d, Pt xy, std::string_view txt, double size, std::optional<Rgb> color,
          std::string_view anchor, std::string_view weight, std::string_view family, const std::vector<Pt>& around,
          bool box, double min_size, std::size_t near, bool* dropped) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    const Rgb c = color.value_or(ctx.palette.ink);
    FontSpec font{size, std::string(family), std::string(weight)};
    std::vector<Pt> cands{xy};
    for (const Pt& o : around) cands.push_back({xy.x + o.x, xy.y + o.y});
    // The room kept round the text, 2 px at the figure's size.
    const double pad = 2.0 * ctx.s;
    std::optional<Fit> chosen;
    if (min_size > 0.0 && near > 0 && near < cands.size()) {
        const std::vector<Pt> first(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(near));
        for (double sz = std::trunc(size); !chosen && sz >= std::trunc(min_size); sz -= 1.0) {
            const FontSpec small{sz, std::string(family), std::string(weight)};
            const Fit g = fit(ctx, d, first, txt, small, anchor, pad, !around.empty());
            if (g.free) {
                chosen = g;
                font = small;
            }
        }
    }
    Fit f = chosen ? *chosen : fit(ctx, d, cands, txt, font, anchor, pad, !around.empty());
    for (double smaller = std::trunc(size) - 1.0; !f.free && min_size > 0.0 && smaller >= std::trunc(min_size);
         smaller -= 1.0) {
        const FontSpec small{smaller, std::string(family), std::string(weight)};
        const Fit g = fit(ctx, d, cands, txt, small, anchor, pad, !around.empty());
        if (g.free) {
            f = g;
            font = small;
        }
    }
    if (!f.free && dropped != nullptr) {
        *dropped = true;
        return;
    }
    ctx.placed.push_back(f.box);
    took_text(ctx, f.box, txt);
    if (box) d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
    d.text(f.point, anchor, txt, font, c);
}

void label_box(RenderContext& ctx, Canvas& d, const std::vector<Pt>& c, std::string_view txt, double size,
               Rgb color, double min_size, bool* dropped) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    FontSpec font{std::trunc(size), "sans", "bold"};
    Fit f = fit(ctx, d, c, txt, font, "mm", 3.0, false);
    // Where the figure is crowded the label takes a smaller size, down to
    // `min_size`, before it gives up a free place.
    for (double smaller = std::trunc(size) - 1.0; !f.free && smaller >= std::trunc(min_size); smaller -= 1.0) {
        const FontSpec small{smaller, "sans", "bold"};
        const Fit g = fit(ctx, d, c, txt, small, "mm", 3.0, false);
        if (g.free) {
            f = g;
            font = small;
        }
    }
    // A label that may be left out is, when no place is free even at its
    // smallest size.
    if (!f.free && dropped != nullptr) {
        *dropped = true;
        return;
    }
    // Where every place is on a mark, a place on no other label is the
    // better one: its white background hides only a piece of line.
    if (!f.free && overlap(ctx, f.box, 3.0) > 0.0) {
        const Fit g = fit(ctx, d, c, txt, font, "mm", 3.0, false, false);
        if (g.free) f = g;
    }
    const Box bg = grow(f.box, 3.0, 2.0);
    ctx.placed.push_back(bg);
    took_text(ctx, f.box, txt);
    d.rectangle(bg, WHITE);
    d.text(f.point, "mm", txt, font, color);
}

Box sub_label(Canvas& d, Pt xy, std::string_view main, std::string_view sub, std::string_view rest, double size,
              Rgb color, bool anchor_left) {
    const FontSpec fm{size, "serif", "italic"}, fs{0.82 * size, "serif", "regular"}, fr{size, "serif", "regular"};
    const double wm = d.advance(main, fm), ws = d.advance(sub, fs), wr = d.advance(rest, fr);
    const double total = wm + ws + wr;
    const double x = anchor_left ? xy.x : xy.x - total;
    const double y = xy.y;
    const Box bg{x - 3.0, y - 0.65 * size, x + total + 3.0, y + 0.75 * size};
    d.rectangle(bg, WHITE);
    d.text({x, y}, "lm", main, fm, color);
    d.text({x + wm, y + 0.28 * size}, "lm", sub, fs, color);
    d.text({x + wm + ws, y}, "lm", rest, fr, color);
    return bg;
}

namespace {

// A value label on the line of another one, with less than a gap of a
// word or two between them, reads as one text with it ("P1 = 20.00 kN
// P2 = 40.00 kN"): such places are not free (a named load then takes
// its short name, as where no place is free).  The places left.
std::vector<Pt> apart_from_values(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& places,
                                  std::string_view text, const FontSpec& font, std::string_view anchor) {
    const bool value = text.find(" = ") != std::string_view::npos;
    if (ctx.load_names.empty() && (!value || ctx.load_values.empty())) return places;
    const TextMetrics m = d.measurer().metrics(font, text);
    std::vector<Pt> clear;
    // Nor does one whose corner all but touches another label's (the
    // values of neighbouring loads stepped up a sloping cable, the names
    // of a long truss's loads side by side): a gap of a few pixels keeps
    // each label apart as its own.
    const auto touches = [&](const Box& b) {
        return std::any_of(ctx.load_names.begin(), ctx.load_names.end(), [&](const Box& o) {
            return std::max(o.x0 - b.x1, b.x0 - o.x1) < 4.0 * ctx.s && std::max(o.y0 - b.y1, b.y0 - o.y1) < 4.0 * ctx.s;
        });
    };
    // Each place is measured where the label would stand: one by the
    // figure's edge is moved inside it first (see fit), and may come
    // onto its neighbour only there.
    const double edge = 2.0 * ctx.s, W = d.width(), H = d.height();
    const auto inside = [&](Box b) {
        const double dx = b.x0 < edge ? edge - b.x0 : (b.x1 > W - edge ? W - edge - b.x1 : 0.0);
        const double dy = b.y0 < edge ? edge - b.y0 : (b.y1 > H - edge ? H - edge - b.y1 : 0.0);
        if (b.x1 - b.x0 <= W - 2.0 * edge) b = {b.x0 + dx, b.y0, b.x1 + dx, b.y1};
        if (b.y1 - b.y0 <= H - 2.0 * edge) b = {b.x0, b.y0 + dy, b.x1, b.y1 + dy};
        return b;
    };
    for (const Pt& c : places) {
        const Box b = inside(place_text(m, c, anchor).box);
        if (!(value && runs_on(ctx.load_values, b, ctx.s)) && !touches(b)) clear.push_back(c);
    }
    return clear;
}

}  // namespace

Fit load_label_fit(const RenderContext& ctx, const Canvas& d, const std::vector<Pt>& places, std::string_view text,
                   double size, std::string_view anchor) {
    const FontSpec font{size, "serif", "regular"};
    const std::vector<Pt> clear = apart_from_values(ctx, d, places, text, font, anchor);
    Fit f = fit(ctx, d, clear.empty() ? places : clear, text, font, anchor, 2.0, true);
    if (clear.empty()) f.free = false;
    return f;
}

void load_label(RenderContext& ctx, Canvas& d, Pt xy, std::string_view full, double size, Rgb color,
                std::string_view anchor, const std::vector<Pt>& around, bool may_drop, bool beside_none,
                const std::function<std::vector<Pt>(std::string_view shown)>& further, bool alone,
                const MarkPoints& mark) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return;
    const FontSpec font{size, "serif", "regular"};
    std::vector<Pt> cands{xy};
    for (const Pt& o : around) cands.push_back({xy.x + o.x, xy.y + o.y});
    const auto eq = full.find(" = ");
    const std::string name = eq == std::string_view::npos ? std::string() : trim(full.substr(0, eq));
    std::string shown(full);
    if (ctx.short_all && !name.empty()) {
        ctx.legend.push_back({std::string(full), color});
        shown = name;
    }
    // A document figure's label that would be left out takes the nearest
    // free place farther off or beyond the structure, on a leader from its
    // first place (by its arrow), else from its mark (at its size or
    // smaller); whether it did.
    const auto on_leader = [&](const std::string& text) {
        if (!ctx.document || ctx.view == nullptr) return false;
        const Box structure = structure_box(*ctx.view);
        std::optional<MarkLeader> g;
        if (std::optional<LeaderFit> first = leader_place(ctx, d, xy, text, font, structure))
            g = MarkLeader{*first, font, std::nullopt};
        else
            g = leader_from_mark(ctx, d, mark.starts.empty() ? MarkPoints{{xy}, {}} : mark, text, font,
                                 std::max(std::trunc(9.0 * ctx.s), 6.0), structure);
        // Last, from its mark out across the members round it (a load
        // acting inside a truss's closed panel).
        for (const Pt& from : mark.starts) {
            if (g) break;
            if (std::optional<LeaderFit> across = leader_place(ctx, d, from, text, font, structure, {}, {}, true, true))
                g = MarkLeader{*across, font, std::nullopt};
        }
        if (!g) return false;
        const Fit& at = g->leader.fit;
        ctx.placed.push_back(at.box);
        took_text(ctx, at.box, text);
        ctx.load_names.push_back(at.box);
        if (text.find(" = ") != std::string::npos) ctx.load_values.push_back(at.box);
        d.rectangle(grow(at.box, 3.0, 2.0), WHITE);
        d.text(at.point, "mm", text, g->font, color);
        draw_mark_leader(ctx, d, *g, color);
        return true;
    };
    // A label with no place nearer its own arrow than the others is left
    // out, its value given in the legend.
    if (beside_none) {
        if (on_leader(shown)) return;
        if (!ctx.short_all || name.empty()) ctx.legend.push_back({std::string(full), color});
        ++ctx.load_labels_left_out;
        return;
    }
    const auto apart = [&](std::string_view text, const std::vector<Pt>& places) {
        return apart_from_values(ctx, d, places, text, font, anchor);
    };
    Fit f = load_label_fit(ctx, d, cands, shown, size, anchor);
    if (!f.free && !name.empty() && !ctx.short_all && !alone) {
        ctx.needs_short = true;
        if (ctx.stop_when_short) throw ShortLabelsNeeded();
    }
    // (Written by its name, as every label of the figure or by itself.)
    bool by_name = ctx.short_all;
    if (!f.free && !name.empty() && name != shown) {
        ctx.legend.push_back({std::string(full), color});
        f = fit(ctx, d, cands, name, font, anchor, 2.0, true);
        shown = name;
        by_name = by_name || alone;
        // Named by itself, it takes the nearest free place for its name
        // that the caller has, and none of the others (its places were
        // found for the whole text, whose middle stands further out, and
        // one past a short load's end, beyond the whole text's reach over
        // its own run, would stand over the next load's).
        if (alone && further) {
            const std::vector<Pt> near = apart(shown, further(shown));
            if (!near.empty()) f = fit(ctx, d, near, shown, font, anchor, 2.0, true);
        }
    }
    if (!f.free && may_drop && by_name && ctx.uniform_point_loads && !name.empty()) {
        if (on_leader(shown)) return;
        ++ctx.load_labels_left_out;
        return;
    }
    // Before it is left out, the further places the caller has, where one
    // is free.
    if (!f.free && further && (ctx.leave_out || by_name || name.empty())) {
        const std::vector<Pt> more = apart(shown, further(shown));
        if (!more.empty())
            if (const Fit g = fit(ctx, d, more, shown, font, anchor, 2.0, true); g.free) f = g;
    }
    // A crowded figure leaves out a label that would overprint, and so
    // does any figure where even the short name (or a label without one)
    // finds no free place: the legend says how many and gives its value
    // (by its name, put there above when it was shortened, or alone for a
    // label without one).
    if (!f.free && (ctx.leave_out || by_name || name.empty())) {
        if (on_leader(shown)) return;
        ++ctx.load_labels_left_out;
        if (name.empty()) ctx.legend.push_back({std::string(full), color});
        return;
    }
    ctx.placed.push_back(f.box);
    took_text(ctx, f.box, shown);
    ctx.load_names.push_back(f.box);
    if (shown.find(" = ") != std::string::npos) ctx.load_values.push_back(f.box);
    d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
    d.text(f.point, anchor, shown, font, color);
}

// ---------------------------------------------------------------------------
// Legends

std::vector<std::pair<std::string, long long>> natural_key(std::string_view name) {
    std::vector<std::pair<std::string, long long>> key;
    std::string piece;
    std::size_t i = 0;
    while (true) {
        piece.clear();
        while (i < name.size() && !(name[i] >= '0' && name[i] <= '9')) piece += name[i++];
        key.emplace_back(piece, 0);
        if (i >= name.size()) break;
        long long v = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
            const int digit = name[i++] - '0';
            v = v > (9223372036854775807LL - digit) / 10 ? 9223372036854775807LL : v * 10 + digit;
        }
        key.emplace_back(std::string(), v);
    }
    return key;
}

std::string names_text(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return natural_key(a) < natural_key(b); });
    // Three or more names in a row (P1, P2, P3, ...) are written as a
    // range, P1–P29, so a long truss's loads fit the legend.
    auto split = [](const std::string& n) -> std::optional<std::pair<std::string, long long>> {
        const auto digits = n.find_first_of("0123456789");
        if (digits == std::string::npos || digits == 0 ||
            n.find_first_not_of("0123456789", digits) != std::string::npos || n.size() - digits > 15)
            return std::nullopt;
        long long v = 0;
        for (std::size_t kk = digits; kk < n.size(); ++kk) v = v * 10 + (n[kk] - '0');
        return std::pair{n.substr(0, digits), v};
    };
    std::vector<std::string> parts;
    for (std::size_t kk = 0; kk < names.size();) {
        std::size_t end = kk + 1;
        const auto first = split(names[kk]);
        if (first)
            while (end < names.size()) {
                const auto next = split(names[end]);
                if (!next || next->first != first->first ||
                    next->second != first->second + static_cast<long long>(end - kk))
                    break;
                ++end;
            }
        if (end - kk >= 3) {
            parts.push_back(names[kk] + "\u2013" + names[end - 1]);
        } else {
            end = kk + 1;
            parts.push_back(names[kk]);
        }
        kk = end;
    }
    std::string joined;
    for (std::size_t kk = 0; kk < parts.size(); ++kk) joined += (kk ? ", " : "") + parts[kk];
    return joined;
}

std::vector<LegendEntry> grouped_legend(const RenderContext& ctx) {
    struct Group {
        std::string lcase, value;
        Rgb color;
        std::vector<std::string> names;
    };
    std::vector<Group> groups;
    for (const LegendEntry& e : ctx.legend) {
        const auto eq = e.text.find(" = ");
        const std::string name = eq == std::string::npos ? e.text : e.text.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : e.text.substr(eq + 3);
        auto c = ctx.cases.find(name);
        const std::string lcase = c == ctx.cases.end() ? std::string() : c->second;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& gg) {
            return gg.lcase == lcase && gg.value == value && gg.color == e.color;
        });
        if (g == groups.end()) {
            groups.push_back({lcase, value, e.color, {}});
            g = std::prev(groups.end());
        }
        if (std::find(g->names.begin(), g->names.end(), name) == g->names.end()) g->names.push_back(name);
    }
    std::vector<std::pair<std::string, LegendEntry>> entries;  // (first name, entry)
    for (Group& g : groups) {
        // Every name of the value, those whose labels were left out for
        // room too: a load drawn bare is named, and given its value, here
        // alone.
        std::stable_sort(g.names.begin(), g.names.end(),
                         [](const std::string& a, const std::string& b) { return natural_key(a) < natural_key(b); });
        const std::string joined = names_text(g.names);
        std::string txt = g.value.empty() ? joined : joined + " = " + g.value;
        if (!g.lcase.empty()) txt = g.lcase + ": " + txt;
        entries.push_back({g.names.front(), {txt, g.color}});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return natural_key(a.first) < natural_key(b.first); });
    std::vector<LegendEntry> out;
    for (auto& e : entries) out.push_back(std::move(e.second));
    return out;
}

namespace {

// The grouped legend with every entry wider than a row broken after a
// comma into pieces that each fit one (a long list of load names wraps
// inside the figure); a piece wider still is kept whole.
std::vector<LegendEntry> legend_pieces(const RenderContext& ctx, const Canvas& d, int W, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    const double room = W - 20.0 * s;
    std::vector<LegendEntry> out;
    for (LegendEntry& e : grouped_legend(ctx)) {
        std::string rest = std::move(e.text);
        while (d.advance(rest, font) > room) {
            // The longest head up to a comma that fits.
            std::size_t cut = std::string::npos;
            for (std::size_t at = rest.find(", "); at != std::string::npos; at = rest.find(", ", at + 1)) {
                if (d.advance(std::string_view(rest).substr(0, at + 1), font) > room) break;
                cut = at;
            }
            if (cut == std::string::npos) break;
            out.push_back({rest.substr(0, cut + 1), e.color});
            rest.erase(0, cut + 2);
        }
        out.push_back({std::move(rest), e.color});
    }
    return out;
}

}  // namespace

int legend_band(const RenderContext& ctx, const Canvas& d, int W, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    int rows = 1;
    double used = 0.0;
    for (const LegendEntry& e : legend_pieces(ctx, d, W, s)) {
        const double w = d.advance(e.text, font) + 22.0 * s;
        if (used != 0.0 && used + w > W - 20.0 * s) {
            ++rows;
            used = 0.0;
        }
        used += w;
    }
    return static_cast<int>(std::trunc(16.0 * s * rows + 14.0 * s));
}

void legend(RenderContext& ctx, Canvas& d, int W, int H, double s) {
    const FontSpec font{11.0 * s, "serif", "regular"};
    struct Item {
        LegendEntry e;
        double w;
    };
    std::vector<std::vector<Item>> rows;
    std::vector<Item> row;
    double row_w = 0.0;
    for (const LegendEntry& e : legend_pieces(ctx, d, W, s)) {
        const double w = d.advance(e.text, font);
        if (!row.empty() && row_w + 22.0 * s + w > W - 20.0 * s) {
            rows.push_back(std::move(row));
            row.clear();
            row_w = 0.0;
        }
        row_w += row.empty() ? w : 22.0 * s + w;
        row.push_back({e, w});
    }
    if (!row.empty()) rows.push_back(std::move(row));
    const double top = (H - 10.0 * s) - 16.0 * s * static_cast<double>(rows.size());
    d.rectangle({0.0, top - 6.0 * s, static_cast<double>(W), static_cast<double>(H)}, WHITE);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double cx = 10.0 * s;
        for (const Item& it : rows[r]) {
            d.text({cx, top + 16.0 * s * r}, "lt", it.e.text, font, it.e.color);
            cx += it.w + 22.0 * s;
        }
    }
}

}  // namespace detail

}  // namespace ui_tk::figure_render
