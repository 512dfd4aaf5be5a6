// Label placement on a figure: the marks a label keeps off (member and
// support lines, arrow shafts, arcs, glyphs) and the labels placed so far,
// each store indexed by a grid of square cells so that a label's search
// looks only at what lies near its box.  Pure geometry in pixels (y down);
// no drawing and no text measurement: a caller gives the box a text would
// take at a place.
//
//     draw::placement::Stores st;
//     st.marks.push_back({{0, 50}, {200, 50}});            // a member line
//     st.placed.push_back({10, 10, 60, 24});               // a label drawn
//     const auto f = draw::placement::fit_box(st, 620, 330, {{30, 50}, {30, 80}},
//                                             [](Pt p) { return Box{p.x - 20, p.y - 7, p.x + 20, p.y + 7}; });
//     // f.point == {30, 80}: the first place is on the line, the second is free
//
// Every query gives the same answer as a scan of the whole store would, in
// the same order (sums are added in the order the items were stored), so
// the index changes the time of a placement, never its result.  A store is
// used by one thread at a time; a const store may be read on any number.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace draw::placement {

struct Pt {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Pt&) const = default;
};

// (x0, y0, x1, y1): left, top, right, bottom in pixels.
struct Box {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    bool operator==(const Box&) const = default;
};

using Seg = std::pair<Pt, Pt>;

// The side of a grid cell, pixels, until the items crowd: a store whose
// cells hold many items each on average halves its cells (down to
// MIN_CELL), so that a query meets about as many items whatever the
// figure's scale.
inline constexpr double CELL = 32.0;
inline constexpr double MIN_CELL = 4.0;

// A list of boxes or segments in the order they were added, with the grid
// of cells each one meets.  Reads like a std::vector (iteration, size,
// operator[], back); items are added at the end and never changed in
// place, so the grid stays true.
namespace detail {
// A range of grid cells, ends included.
struct CellRange {
    std::int64_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    std::int64_t count() const { return (cx1 - cx0 + 1) * (cy1 - cy0 + 1); }
};
// The cells of a range in one table, column by column: cell c holds
// order[start[c]] … order[start[c + 1] − 1].  No table: `start` empty.
struct CellTable {
    CellRange span;
    std::int64_t rows = 0;
    std::size_t held = 0;  // the cells that hold items
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> order;
    bool empty() const { return start.empty(); }
    std::size_t at(std::int64_t cx, std::int64_t cy) const {
        return static_cast<std::size_t>((cx - span.cx0) * rows + (cy - span.cy0));
    }
};
// A map from keys to the numbers 0, 1, 2 … in the order the keys were
// first asked for, open addressed in one array: no node per key, so that
// a store that enters items one by one allocates only as its arrays grow.
class KeyIndex {
public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        size_ = 0;
    }
    // The number of `key`, or NONE.
    std::uint32_t find(std::uint64_t key) const {
        if (size_ == 0) return NONE;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
            const Slot& s = slots_[at];
            if (s.value == NONE) return NONE;
            if (s.key == key) return s.value;
        }
    }
    // The number of `key`, given the next one (size()) where it is new;
    // `added` tells which.
    std::uint32_t find_or_add(std::uint64_t key, bool& added) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
            Slot& s = slots_[at];
            if (s.value == NONE) {
                s = {key, static_cast<std::uint32_t>(size_++)};
                added = true;
                return s.value;
            }
            if (s.key == key) {
                added = false;
                return s.value;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t value = NONE;
    };
    static std::size_t hash(std::uint64_t key) {
        // (Every bit of the key stirs the low bits the mask keeps.)
        key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
        key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(key ^ (key >> 31));
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.value == NONE) continue;
            std::size_t at = hash(s.key) & mask;
            while (slots_[at].value != NONE) at = (at + 1) & mask;
            slots_[at] = s;
        }
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};
// The cells entered item by item: each cell's items, in the order
// entered, as a chain through one list of links.
struct CellChains {
    struct Link {
        std::uint32_t item;
        std::uint32_t next;
    };
    struct Chain {
        std::uint32_t head;
        std::uint32_t tail;
    };
    KeyIndex index;  // cell key -> chain
    std::vector<Chain> chains;
    std::vector<Link> links;
    std::size_t size() const { return chains.size(); }
    bool empty() const { return chains.empty(); }
    void clear() {
        index.clear();
        chains.clear();
        links.clear();
    }
    // Adds item k to the cell of `key`; whether the cell is new.
    bool add(std::uint64_t key, std::uint32_t k) {
        bool added = false;
        const std::uint32_t c = index.find_or_add(key, added);
        const auto link = static_cast<std::uint32_t>(links.size());
        links.push_back({k, KeyIndex::NONE});
        if (added)
            chains.push_back({link, link});
        else
            links[chains[c].tail].next = link, chains[c].tail = link;
        return added;
    }
    // Calls stop(item) along the cell of `key` until it answers true;
    // returns whether it did.
    template <class F>
    bool each(std::uint64_t key, F&& stop) const {
        const std::uint32_t c = index.find(key);
        if (c == KeyIndex::NONE) return false;
        for (std::uint32_t l = chains[c].head; l != KeyIndex::NONE; l = links[l].next)
            if (stop(links[l].item)) return true;
        return false;
    }
};
}  // namespace detail

template <class T>
class Indexed {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    Indexed() = default;
    Indexed(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    Indexed(const std::vector<T>& items) { assign(items.begin(), items.end()); }  // NOLINT: reads as a vector
    Indexed& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }
    Indexed& operator=(const std::vector<T>& items) {
        assign(items.begin(), items.end());
        return *this;
    }

    void push_back(const T& item);
    template <class... A>
    const T& emplace_back(A&&... args) {
        push_back(T(std::forward<A>(args)...));
        return items_.back();
    }
    // Appends [first, last); `pos` must be end().
    template <class It>
    void insert(const_iterator pos, It first, It last) {
        check_at_end(pos);
        for (; first != last; ++first) push_back(*first);
    }
    void clear();
    void reserve(std::size_t n) { items_.reserve(n); }
    // The side of the store's cells now, pixels.
    double cell() const { return cell_; }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t k) const { return items_[k]; }
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const std::vector<T>& items() const { return items_; }
    operator const std::vector<T>&() const { return items_; }  // NOLINT: reads as a vector

    // The positions of the items that may meet `query` (closed box), each
    // once, in no set order: every item that meets it, and possibly some
    // near it.
    void near(const Box& query, std::vector<std::uint32_t>& out) const;
    // Calls stop(k) for the same positions, one at a time, until it answers
    // true; returns whether it did.  `stop` itself queries no store (the
    // queries of a thread share the marks of what they have met).
    template <class F>
    bool visit(const Box& query, F&& stop) const;

private:
    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) items_.push_back(*first);
        enter_all();
    }
    // Enters every item of a store whose grid is empty, at the largest
    // side (from CELL down) at which its cells are not crowded, in one
    // table of cells made once: no halving and entering again as the
    // items crowd.  The side is picked from one count at MIN_CELL.
    void enter_all();
    // Enters every item again at side cell_ (in one table where the items
    // span few enough cells, else one by one).
    void regrid();
    // Enters the items in a table of cells of `side`, if they span few
    // enough cells; with `until_crowded`, gives up (false) once the cells
    // of the items so far crowd.  False, and nothing entered, otherwise.
    bool tabulate(double side, bool until_crowded);
    // What a table of cells of one side would hold: each item's range of
    // cells (none: loose), each cell's count in table.start[c + 1], the
    // entries over all cells.
    struct Tally {
        std::vector<std::optional<detail::CellRange>> ranges;
        detail::CellTable table;
        std::size_t entries = 0;
    };
    // Counts the items in cells of `side` (tabulate's first half): false
    // where they span too many cells, or with `until_crowded` once their
    // cells crowd.
    bool tally(double side, bool until_crowded, Tally& out) const;
    // Enters the tallied items in the table (tabulate's second half).
    void fill(double side, Tally&& tally);
    void check_at_end(const_iterator pos) const;
    // Enters item k in the cells it meets.
    void enter(std::uint32_t k);
    std::size_t held_cells() const { return table_.held + cells_.size(); }

    std::vector<T> items_;
    double cell_ = CELL;
    std::size_t entries_ = 0;  // the items' entries over all cells
    detail::CellRange held_;   // the range of the cells that hold items (when any do)
    // The items entered at once, in one table; those added after, in
    // cells of their own.
    detail::CellTable table_;
    detail::CellChains cells_;
    // The range of the cells in cells_ (while it holds any): a query
    // beyond it finds none there, and asks none of its columns.
    detail::CellRange added_;
    // The rows of the cells that hold items, ascending, by column (the
    // column's number in column_index_).
    detail::KeyIndex column_index_;
    std::vector<std::vector<std::int64_t>> columns_;
    // Items too large for the grid or with a coordinate that is not a
    // finite number of cells: every query looks at them.
    std::vector<std::uint32_t> loose_;
};

namespace detail {

// Coordinates are gridded within ±2^30 pixels; an item or a query beyond
// that, or spanning more than MAX_CELLS cells, is not.
inline constexpr double CELL_LIMIT = 1073741824.0;
inline constexpr double MAX_CELLS = 4096.0;

// The floor of v as an integer, for |v| below 2^62 (std::floor is a call
// into the maths library on the processors built for).
inline std::int64_t floor_int(double v) {
    const auto t = static_cast<std::int64_t>(v);  // toward zero
    return static_cast<double>(t) > v ? t - 1 : t;
}

// The cells the closed box meets (its corners in either order), or
// nothing when it is not gridded: a coordinate that is not finite, too
// far out or too many cells.  Cells of side `cell` pixels.
[[gnu::always_inline]] inline std::optional<CellRange> cells_of(const Box& b, double cell = CELL) {
    // Also false for NaN.
    if (!(std::fabs(b.x0) < CELL_LIMIT && std::fabs(b.y0) < CELL_LIMIT && std::fabs(b.x1) < CELL_LIMIT &&
          std::fabs(b.y1) < CELL_LIMIT && cell > 0.0))
        return std::nullopt;
    const double x0 = std::min(b.x0, b.x1) / cell, y0 = std::min(b.y0, b.y1) / cell;
    const double x1 = std::max(b.x0, b.x1) / cell, y1 = std::max(b.y0, b.y1) / cell;
    // A cell side below a pixel may take the coordinates out of range.
    if (cell < 1.0 &&
        !(std::fabs(x0) < 0x1p61 && std::fabs(y0) < 0x1p61 && std::fabs(x1) < 0x1p61 && std::fabs(y1) < 0x1p61))
        return std::nullopt;
    const CellRange r{floor_int(x0), floor_int(y0), floor_int(x1), floor_int(y1)};
    if (static_cast<double>(r.cx1 - r.cx0 + 1) * static_cast<double>(r.cy1 - r.cy0 + 1) > MAX_CELLS)
        return std::nullopt;
    return r;
}
inline std::uint64_t cell_key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy));
}

// Which items a query has met already: a stamp per item, the query's
// number when met.  One per thread, so that const stores are read on any
// number of threads at once.  (The libraries that query stores are loaded
// with the program, never opened later: each thread's is found at a fixed
// place from the thread's own block, not looked up on each query.)
struct Seen {
    std::vector<std::uint32_t> stamp;
    std::uint32_t query = 0;

    void start(std::size_t items) {
        if (stamp.size() < items) stamp.resize(items, 0);
        if (++query == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            query = 1;
        }
    }
    bool first(std::uint32_t k) {
        if (stamp[k] == query) return false;
        stamp[k] = query;
        return true;
    }
};
[[gnu::tls_model("initial-exec")]] inline thread_local Seen seen;

}  // namespace detail

template <class T>
template <class F>
bool Indexed<T>::visit(const Box& query, F&& stop) const {
    if (items_.empty()) return false;
    std::optional<detail::CellRange> r = detail::cells_of(query, cell_);
    const std::size_t held = held_cells();
    if (r && held > 0) {
        // Only the cells within those that hold items.
        r->cx0 = std::max(r->cx0, held_.cx0), r->cy0 = std::max(r->cy0, held_.cy0);
        r->cx1 = std::min(r->cx1, held_.cx1), r->cy1 = std::min(r->cy1, held_.cy1);
        if (r->cx0 > r->cx1 || r->cy0 > r->cy1) {
            for (std::uint32_t k : loose_)
                if (stop(k)) return true;
            return false;
        }
    }
    if (!r || r->count() > static_cast<std::int64_t>(held) + 16) {
        // Not gridded, or more cells than the grid holds: look at all.
        for (std::size_t k = 0; k < items_.size(); ++k)
            if (stop(static_cast<std::uint32_t>(k))) return true;
        return false;
    }
    for (std::uint32_t k : loose_)
        if (stop(k)) return true;
    const detail::CellTable& t = table_;
    if (r->count() == 1) {
        // One cell: each item is in it once.
        if (!t.empty() && r->cx0 >= t.span.cx0 && r->cx0 <= t.span.cx1 && r->cy0 >= t.span.cy0 &&
            r->cy0 <= t.span.cy1) {
            const std::size_t c = t.at(r->cx0, r->cy0);
            for (std::uint32_t e = t.start[c]; e < t.start[c + 1]; ++e)
                if (stop(t.order[e])) return true;
        }
        return !cells_.empty() && r->cx0 >= added_.cx0 && r->cx0 <= added_.cx1 && r->cy0 >= added_.cy0 &&
               r->cy0 <= added_.cy1 && cells_.each(detail::cell_key(r->cx0, r->cy0), stop);
    }
    // An item in several cells is visited from the first; a query that
    // stops early leaves the stamps of this query behind, which the next
    // one's number makes stale.
    detail::Seen& met = detail::seen;
    met.start(items_.size());
    if (!t.empty()) {
        // The table's cells of the range, column by column.
        const std::int64_t cx0 = std::max(r->cx0, t.span.cx0), cx1 = std::min(r->cx1, t.span.cx1);
        const std::int64_t cy0 = std::max(r->cy0, t.span.cy0), cy1 = std::min(r->cy1, t.span.cy1);
        for (std::int64_t cx = cx0; cx <= cx1 && cy0 <= cy1; ++cx) {
            const std::size_t first = t.at(cx, cy0), last = t.at(cx, cy1) + 1;
            for (std::uint32_t e = t.start[first]; e < t.start[last]; ++e) {
                const std::uint32_t k = t.order[e];
                if (met.first(k) && stop(k)) return true;
            }
        }
    }
    if (cells_.empty() || r->cy1 < added_.cy0 || r->cy0 > added_.cy1) return false;
    // Only the cells added after the table that hold items, column by
    // column and down each as a walk over every cell of the range goes:
    // where the items crowd in a few places the cells are small
    // everywhere, and most of a query's are empty.
    for (std::int64_t cx = std::max(r->cx0, added_.cx0), last = std::min(r->cx1, added_.cx1); cx <= last; ++cx) {
        const std::uint32_t column = column_index_.find(static_cast<std::uint64_t>(cx));
        if (column == detail::KeyIndex::NONE) continue;
        const std::vector<std::int64_t>& rows = columns_[column];
        for (auto at = std::lower_bound(rows.begin(), rows.end(), r->cy0); at != rows.end() && *at <= r->cy1; ++at)
            if (cells_.each(detail::cell_key(cx, *at), [&](std::uint32_t k) { return met.first(k) && stop(k); }))
                return true;
    }
    return false;
}

extern template class Indexed<Box>;
extern template class Indexed<Seg>;

// Everything a label keeps off, and the labels placed so far.
struct Stores {
    // Image pixels per base pixel: the reach of line_cover and on_mark,
    // and the room a figure's labels keep round them, grow with it as
    // every other size of the figure does.
    double s = 1.0;
    Indexed<Box> placed;    // label boxes and blocked bands
    Indexed<Seg> segments;  // member lines in pixels
    // Every mark of the figure (member and support lines, arrow shafts
    // and heads, moment arcs, dimension lines, joint glyphs), found by a
    // first pass that draws the marks alone: each label keeps off all of
    // them, whether they are drawn before it or after it.
    Indexed<Seg> marks;
    Indexed<Box> discs;
    // The texts placed so far, with `lines_apart`: those that give a value
    // or a number ("P1 = 20.00 kN", "Ax = 2.68 kN", "12.00 (T)", "5.00 m")
    // and the others (names, letters).  Along a line a value and any other
    // text keep an em (12 px × s) apart, else the two read as one ("Ax =
    // 2.68 kN A", "M1 = 15.00 kN·m V", "5.00 m 5.00 m"); fit_box holds a
    // place that would come nearer not free.  Two texts are on one line
    // where their boxes share any height.
    bool lines_apart = false;
    Indexed<Box> values;
    Indexed<Box> words;
};

// Whether a text at `box` (a value where `value`) stands on the line of a
// text placed before it (their boxes sharing any height) less than an em
// from it, where one of the two is a value.
// Always false without `lines_apart`.
bool runs_into(const Stores& st, const Box& box, bool value);
// Enters a text placed at `box` among the values or the other texts.
void took_text(Stores& st, const Box& box, bool value);

// The summed areas by which `box` grown by `pad` on each side overlaps
// the placed boxes (each overlap's width and height grown by `pad`).
double overlap(const Stores& st, const Box& box, double pad);
// overlap where 1e4 times it may be below `bound`; else infinity (the
// search stops once the sum certainly reaches it).
double overlap_below(const Stores& st, const Box& box, double pad, double bound);
// Whether overlap(st, box, pad) is more than 0: the first placed box that
// overlaps it answers, none summed.
bool overlaps_any(const Stores& st, const Box& box, double pad);
// Whether segment a–b meets `box`.  Deliberately approximate: 17 samples
// along the segment, then the point nearest the box centre.  A segment
// that clips only a corner between two samples and whose nearest point
// lies outside does not count.
bool seg_hits_box(Pt a, Pt b, const Box& box);
// Whether segment a–b passes through the closed box: exact, unlike
// seg_hits_box.
bool seg_meets_box(Pt a, Pt b, const Box& box);
// Whether segments a–b and c–d cross or touch, other than at an end
// they share (within half a pixel): two leader lines that do would lead
// the eye from one mark to the other's label.  Exact, unlike
// seg_hits_box.
bool segments_cross(Pt a, Pt b, Pt c, Pt d);
// How many of `segs` meet `box` (seg_hits_box), counted up to `limit`.
int crossings(const Indexed<Seg>& segs, const Box& box, int limit = std::numeric_limits<int>::max());
// A cost for a label at `box` near lines: the member lines within 3 px
// across and 2 px up or down, and the other marks and discs under the
// box grown by 1 px (each × s), each counting the box's area grown by
// (6, 4).
double line_cover(const Stores& st, const Box& box);
// line_cover where it is below `bound`; else a value at least `bound`
// (the search stops counting once the cost reaches it).
double line_cover_below(const Stores& st, const Box& box, double bound);
// Whether `box` grown by 1 px × s meets a mark or a disc.
bool on_mark(const Stores& st, const Box& box);
// Whether fit_box(st, W, H, {c}, box_at, pad, true, true, edge, value)
// finds c free, for a place c whose box (box_at(c)) lies `edge` or more
// inside the W x H figure and overlaps no placed box within `pad`
// (overlap(st, box, pad) is 0): the same test of that one place, stopping
// at the first mark it finds (a search that asks it of many places wants
// no cost).
bool free_of_lines(const Stores& st, const Box& box, bool value);
// free_of_lines(st, box, value) and not on_mark(st, grow(box, off)) in
// one: a mark or disc within 1 px × s of the box lies within off + 1 px ×
// s of it too, so that (off a thousandth of a pixel or more) only the
// wider look is made.
bool free_of_lines_off_marks(const Stores& st, const Box& box, bool value, double off);
// The same, but for the disc `own` (a joint's own dot, which its letter
// stands right beside).
bool on_mark_but(const Stores& st, const Box& box, const Box& own);
// Blocks the band of half-width `half` round a–b (its bounding box).
void block(Stores& st, Pt a, Pt b, double half);

struct Found {
    Pt point;
    Box box;
    bool free = false;
};
// The place fit_box takes for candidate `xy` of a W x H figure, its box
// (box_at) moved back inside the figure, `edge` from its edge, where it
// would run off or nearer it and fits at all (`free` left false).
Found moved_inside(double W, double H, Pt xy, const std::function<Box(Pt)>& box_at, double edge = 0.0);
// The first of `candidates` (taken in order) whose box is on no placed box
// and, with `avoid_lines`, off the member lines and marks (line_cover),
// else, with `keep_off_marks`, on no mark; where none is free, the one of
// least cover (the first of equals).  A box that would run off the W x H
// figure, or come nearer its edge than `edge`, is moved back inside it,
// `edge` from the edge, when it fits at all.  A place where the text
// (a value where `value`) runs into another on its line (runs_into) is
// not free.  core::ValueError for no candidates.
Found fit_box(const Stores& st, double W, double H, const std::vector<Pt>& candidates,
              const std::function<Box(Pt)>& box_at, double pad = 2.0, bool avoid_lines = false,
              bool keep_off_marks = true, double edge = 0.0, bool value = false);
// fit_box of the one candidate `candidate`, which a search that asks it of
// many places, one at a time, makes no list for.
Found fit_one(const Stores& st, double W, double H, Pt candidate, const std::function<Box(Pt)>& box_at,
              double pad = 2.0, bool avoid_lines = false, bool keep_off_marks = true, double edge = 0.0,
              bool value = false);

}  // namespace draw::placement
