// The bit grid of a canvas's covered cells that a leader's search asks its
// places of first (CoverGrid, figure_render_state.hpp).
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

}  // namespace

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
        parts_.reset();
        extents_.reset();
        prepared_.clear();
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
    // what growing the whole grid costs, it is grown anew.  Growing the
    // whole grid works each of its words at each level twice, a few
    // steps each, where a box's rows are set a word or two at a time.)
    constexpr std::int64_t widest = std::int64_t{1} << (NEAR_LEVELS - 1);
    const auto cost = [](const Extent& e) {
        const std::int64_t words = (e.x1 + widest) / 64 - std::max<std::int64_t>(0, e.x0 - widest) / 64 + 1;
        return static_cast<std::size_t>((NEAR_LEVELS * (e.y1 - e.y0 + 1) + 2 * (2 * widest - 1)) * words);
    };
    const auto over = [&] {
        if (fresh_rows_ <= 16 * bits_.size() + 64) return false;
        near_built_ = false;
        fresh_.clear();
        fresh_rows_ = 0;
        return true;
    };
    // (A cell covered beside the last box's row or column of cells, in
    // line with it (a leader's cells, one after another), lengthens that
    // box: the same cells, grown once.)
    if (!fresh_.empty() && cells.x0 == cells.x1 && cells.y0 == cells.y1) {
        Extent& last = fresh_.back();
        const bool in_row = last.y0 == last.y1 && last.y0 == cells.y0 && (cells.x0 == last.x1 + 1 || cells.x0 == last.x0 - 1);
        const bool in_column =
            last.x0 == last.x1 && last.x0 == cells.x0 && (cells.y0 == last.y1 + 1 || cells.y0 == last.y0 - 1);
        if (in_row || in_column) {
            const std::size_t before = cost(last);
            last = {std::min(last.x0, cells.x0), std::min(last.y0, cells.y0), std::max(last.x1, cells.x1),
                    std::max(last.y1, cells.y1)};
            fresh_rows_ += cost(last) - before;
            over();
            return;
        }
    }
    fresh_rows_ += cost(cells);
    if (over()) return;
    fresh_.push_back(cells);
}

std::uint32_t CoverGrid::label(std::int64_t cx, std::int64_t cy) const {
    const auto at = [this](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * cols_ + x); };
    if (!parts_) {
        parts_ = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(cols_ * rows_), UNFOUND);
        extents_ = std::make_shared<std::unordered_map<std::uint32_t, Extent>>();
    }
    if (const std::uint32_t found = (*parts_)[at(cx, cy)]; found != UNFOUND) return found;
    // (Sets found from here on are this grid's own.)
    if (parts_.use_count() > 1) parts_ = std::make_shared<std::vector<std::uint32_t>>(*parts_);
    if (extents_.use_count() > 1) extents_ = std::make_shared<std::unordered_map<std::uint32_t, Extent>>(*extents_);
    std::vector<std::uint32_t>& parts = *parts_;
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
        while (x0 > 0 && !covered(x0 - 1, y) && parts[at(x0 - 1, y)] == UNFOUND) --x0;
        while (x1 < cols_ - 1 && !covered(x1 + 1, y) && parts[at(x1 + 1, y)] == UNFOUND) ++x1;
        for (std::int64_t k = x0; k <= x1; ++k) parts[at(k, y)] = set;
        flood_.push_back({y, x0, x1});
        cells += static_cast<std::size_t>(x1 - x0 + 1);
        // (A clear cell beside it found with another set: an open one, as
        // a closed set holds every clear cell joined to it.)
        for (const std::int64_t k : {x0 - 1, x1 + 1})
            if (k >= 0 && k < cols_ && !covered(k, y) && parts[at(k, y)] != set) open = true;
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
                const std::uint32_t p = parts[at(nx, ny)];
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
        (*extents_)[set] = e;
        return set;
    }
    for (const auto& [y, x0, x1] : flood_)
        for (std::int64_t x = x0; x <= x1; ++x) parts[at(x, y)] = OPEN;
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
        const Extent& e = extents_->at(set);
        spans.push_back(span_of(e.x0 * cell_, e.y0 * cell_, (e.x1 + 1) * cell_, (e.y1 + 1) * cell_));
    }
    return true;
}

void CoverGrid::prepare(Pt from, double radius, double hw, double hh) const {
    if (!ready_) return;
    // (Made the second time it is asked for a start and size: a search
    // made once has no copy to share them with.)
    const std::array<double, 5> asked{from.x, from.y, radius, hw, hh};
    const auto it = std::find_if(prepared_.begin(), prepared_.end(), [&](const auto& p) { return p.first == asked; });
    if (it == prepared_.end()) {
        prepared_.emplace_back(asked, false);
        return;
    }
    if (it->second) {
        middles(hw, hh);  // (kept among the last few sizes asked: asked again, it stays)
        return;
    }
    it->second = true;
    make_near();
    middles(hw, hh);
    thread_local std::vector<std::pair<double, double>> spans;
    ends_within(from, radius, spans);
}

bool CoverGrid::parted(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) const {
    const std::uint32_t set = label(ax, ay);
    if (set == OPEN) return false;
    // (Every cell of a closed set is found with it: b, not found, is not in it.)
    return (*parts_)[static_cast<std::size_t>(by * cols_ + bx)] != set;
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
    // (Steps of half a cell mostly come to the cell of the step before,
    // covered by it: that one is not asked again.)
    std::int64_t last_x = -1, last_y = -1;
    for (int k = 0; k <= steps; ++k) {
        const double u = static_cast<double>(k) / steps;
        const double x = a.x + (b.x - a.x) * u, y = a.y + (b.y - a.y) * u;
        if (x < 0.0 || y < 0.0 || x >= W_ || y >= H_) continue;
        const auto cx = static_cast<std::int64_t>(x / cell_), cy = static_cast<std::int64_t>(y / cell_);
        if (cx == last_x && cy == last_y) continue;
        last_x = cx, last_y = cy;
        cover_cell(cx, cy);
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
    // outer side (either winding).  (Each edge's side, (r - p) x (c - p),
    // is worked out as it always was, its terms along a row made once for
    // the row; a cell found on both sides is passed over at once.)
    double ex[4], ey[4], px[4], py[4], along[4];
    for (int k = 0; k < 4; ++k) {
        const Pt& p = q[k];
        const Pt& r = q[(k + 1) % 4];
        ex[k] = r.x - p.x, ey[k] = r.y - p.y, px[k] = p.x, py[k] = p.y;
    }
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const double y = (cy + 0.5) * cell_;
        for (int k = 0; k < 4; ++k) along[k] = ex[k] * (y - py[k]);
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const double x = (cx + 0.5) * cell_;
            bool pos = false, neg = false;
            for (int k = 0; k < 4 && !(pos && neg); ++k) {
                const double cr = along[k] - ey[k] * (x - px[k]);
                pos = pos || cr > 0.0, neg = neg || cr < 0.0;
            }
            if (!(pos && neg)) cover_cell(cx, cy);
        }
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

}  // namespace ui_tk::figure_render
