#include "draw/kept_items.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/numtext.hpp"

namespace draw {

namespace {

using Item = KeptItems::Item;

// Whether the options of two items agree in everything but fill, outline,
// text and tags.
bool same_but_changeable(const ItemOptions& a, const ItemOptions& b) {
    return a.width == b.width && a.dash == b.dash && a.arrow == b.arrow && a.arrowshape == b.arrowshape &&
           a.font == b.font && a.anchor == b.anchor && a.angle == b.angle && a.text_width == b.text_width &&
           a.smooth == b.smooth && a.start == b.start && a.extent == b.extent && a.style == b.style &&
           a.capstyle == b.capstyle && a.joinstyle == b.joinstyle && a.splinesteps == b.splinesteps &&
           a.justify == b.justify && a.image == b.image;
}

// What turns the item `was` into `now` in place, none when an update
// cannot (another kind or another option; an option `now` leaves out that
// `was` set, whose default only a new item takes).
std::optional<ItemChange> change_of(const Item& was, const Item& now) {
    if (was.kind != now.kind || !same_but_changeable(was.options, now.options)) return std::nullopt;
    ItemChange change;
    const ItemOptions &a = was.options, &b = now.options;
    if (a.fill != b.fill) {
        if (!b.fill) return std::nullopt;
        change.fill = b.fill;
    }
    if (a.outline != b.outline) {
        if (!b.outline) return std::nullopt;
        change.outline = b.outline;
    }
    // Only a text item shows its text.
    if (a.text != b.text && now.kind == ItemKind::Text) change.text = b.text;
    if (a.tags != b.tags || was.added_tags != now.added_tags) {
        std::vector<std::string> tags = b.tags, old = a.tags;
        tags.insert(tags.end(), now.added_tags.begin(), now.added_tags.end());
        old.insert(old.end(), was.added_tags.begin(), was.added_tags.end());
        std::size_t kept = 0;
        while (kept < tags.size() && kept < old.size() && tags[kept] == old[kept]) ++kept;
        change.tags_kept = kept;
        change.tags_dropped.assign(old.begin() + static_cast<std::ptrdiff_t>(kept), old.end());
        change.tags = std::move(tags);
    }
    return change;
}

// The whole number of pixels every point of `was` moved by to be at `now`'s
// place, if there is one.
std::optional<std::pair<double, double>> shift_of(const Item& was, const Item& now) {
    const auto& p = was.coords;
    const auto& q = now.coords;
    if (was.kind != now.kind || p.size() != q.size() || p.size() < 2) return std::nullopt;
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    if (!std::isfinite(dx) || !std::isfinite(dy) || dx != std::trunc(dx) || dy != std::trunc(dy)) return std::nullopt;
    for (std::size_t k = 0; k + 1 < p.size(); k += 2)
        if (q[k] != p[k] + dx || q[k + 1] != p[k + 1] + dy) return std::nullopt;
    return std::pair{dx, dy};
}

// Whether `now` stands where `was` stood moved by (dx, dy).
bool at_shifted(const Item& was, const Item& now, double dx, double dy) {
    const auto& p = was.coords;
    const auto& q = now.coords;
    if (p.size() != q.size()) return false;
    for (std::size_t k = 0; k + 1 < p.size(); k += 2)
        if (q[k] != p[k] + dx || q[k + 1] != p[k + 1] + dy) return false;
    return p.size() % 2 == 0 || p.back() == q.back();
}

long long create_item(CanvasOps& canvas, const Item& it) {
    const long long id = canvas.create(it.kind, it.coords, it.options);
    for (const std::string& tag : it.added_tags) canvas.add_tag(id, tag);
    return id;
}

std::vector<long long> draw_anew(CanvasOps& canvas, const std::string& tag, const std::vector<Item>& items,
                                 KeptItems* memo) {
    if (memo) {
        memo->items.clear();
        memo->ids.clear();
    }
    canvas.remove(tag);
    std::vector<long long> ids;
    ids.reserve(items.size());
    for (const Item& it : items) ids.push_back(create_item(canvas, it));
    if (memo) {
        memo->updated = 0;
        memo->drawn = items.size();
    }
    return ids;
}

}  // namespace

std::vector<long long> put_items(CanvasOps& canvas, const std::string& tag, std::vector<Item> items, KeptItems* memo) {
    const auto anew = [&] {
        std::vector<long long> ids = draw_anew(canvas, tag, items, memo);
        if (memo) {
            memo->canvas = &canvas;
            memo->items = std::move(items);
            memo->ids = ids;
        }
        return ids;
    };
    if (!memo || memo->canvas != &canvas || memo->items.empty() || items.empty()) return anew();
    const std::size_t n = items.size(), m = memo->items.size();
    const std::vector<Item>& was = memo->items;
    const bool can_update = canvas.can_update();
    // Each item matched to a last pass's item it can be made from, in
    // stacking order.  First the item of the same owner (its tags) and
    // kind, in turn, so that an item no longer drawn (a label left out) or
    // drawn besides (a label that found room) leaves the others matched to
    // their own; then, between those, the items whose owners changed (the
    // same loads under new ids) in turn, passing over a few.
    constexpr std::size_t LOOK_AHEAD = 16;
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> match(n, NONE);
    std::vector<std::optional<ItemChange>> changes(n);
    std::vector<bool> used(m, false);
    std::size_t matched = 0;
    const auto try_match = [&](std::size_t j, std::size_t i) {
        if (can_update) {
            changes[j] = change_of(was[i], items[j]);
            if (!changes[j]) return false;
        } else if (!(was[i] == items[j])) {
            return false;
        }
        match[j] = i;
        used[i] = true;
        ++matched;
        return true;
    };
    // The common start of both passes, item for item (what a pass that
    // changed nothing or moved everything has throughout), at no search.
    std::size_t start = 0;
    while (start < n && start < m && items[start].kind == was[start].kind &&
           items[start].options.tags == was[start].options.tags &&
           items[start].added_tags == was[start].added_tags && try_match(start, start))
        ++start;
    if (start < n && start < m) {
        const auto key = [](const Item& it) {
            std::string k(1, static_cast<char>('0' + static_cast<int>(it.kind)));
            for (const auto* list : {&it.options.tags, &it.added_tags})
                for (const std::string& t : *list) {
                    k += '\0';
                    k += t;
                }
            return k;
        };
        std::unordered_map<std::string, std::vector<std::size_t>> by_owner;
        for (std::size_t i = m; i-- > start;) by_owner[key(was[i])].push_back(i);  // each list's next at its back
        std::size_t last = start == 0 ? 0 : start - 1;
        bool any = start > 0;
        for (std::size_t j = start; j < n; ++j) {
            const auto found = by_owner.find(key(items[j]));
            if (found == by_owner.end()) continue;
            auto& left = found->second;
            while (!left.empty() && any && left.back() < last) left.pop_back();
            if (left.empty()) continue;
            const std::size_t i = left.back();
            if (!try_match(j, i)) continue;
            left.pop_back();
            last = i;
            any = true;
        }
    }
    for (std::size_t j = 0; j < n;) {
        if (match[j] != NONE) {
            ++j;
            continue;
        }
        // A run of unmatched items and the old items between the matched
        // ones around it.
        std::size_t end = j;
        while (end < n && match[end] == NONE) ++end;
        std::size_t i = j == 0 ? 0 : match[j - 1] + 1;
        const std::size_t hi = end == n ? m : match[end];
        for (; j < end && i < hi; ++j) {
            for (std::size_t d = 0; d < LOOK_AHEAD && i + d < hi; ++d) {
                if (used[i + d] || !try_match(j, i + d)) continue;
                i += d + 1;
                break;
            }
        }
        j = end;
    }
    // The new items go in their places either each lowered under the item
    // above it, or drawn on top from the first new item up with the
    // matched items above it raised in turn: whichever moves fewer.
    std::size_t first_new = n;
    for (std::size_t j = 0; j < n && first_new == n; ++j)
        if (match[j] == NONE) first_new = j;
    const std::size_t fresh = n - matched;
    std::size_t above = 0;  // matched items above the first new one
    for (std::size_t j = first_new; j < n; ++j) above += match[j] != NONE;
    const bool lower_each = fresh - (match[n - 1] == NONE ? 1 : 0) <= above;
    const std::size_t moves = lower_each ? fresh - (match[n - 1] == NONE ? 1 : 0) : above;
    const std::size_t dropped = m - std::count(used.begin(), used.end(), true);
    // A new item costs about two steps (a move or a deletion one): where
    // keeping the layer costs more, drawing it anew costs less.
    if (2 * fresh + moves + dropped > 2 * n || canvas.find_withtag(tag) != memo->ids) return anew();
    // The move most matched items made, when it is a whole number of
    // pixels and more items made it than stayed.
    double dx = 0.0, dy = 0.0;
    if (can_update) {
        std::map<std::pair<double, double>, std::size_t> moves;
        for (std::size_t j = 0; j < n; ++j)
            if (match[j] != NONE)
                if (const auto s = shift_of(was[match[j]], items[j])) ++moves[*s];
        std::pair<std::pair<double, double>, std::size_t> best{{0.0, 0.0}, 0};
        for (const auto& mv : moves)
            if (mv.second > best.second) best = mv;
        const auto still = moves.find({0.0, 0.0});
        const std::size_t stayed = still == moves.end() ? 0 : still->second;
        if (best.second > stayed && 2 * best.second >= matched) std::tie(dx, dy) = best.first;
    }
    const std::vector<long long> old_ids = memo->ids;
    std::vector<long long> ids(n, 0);
    canvas.raise(tag);
    for (std::size_t i = 0; i < m; ++i)
        if (!used[i]) canvas.remove(core::num::integer(old_ids[i]));
    if (dx != 0.0 || dy != 0.0) canvas.move(tag, dx, dy);
    std::size_t updates = 0, redraws = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (match[j] == NONE) continue;
        ids[j] = old_ids[match[j]];
        if (!can_update) continue;
        const bool placed = at_shifted(was[match[j]], items[j], dx, dy);
        if (placed && changes[j]->empty()) continue;
        canvas.update(ids[j], placed ? nullptr : &items[j].coords, *changes[j]);
        ++updates;
    }
    if (lower_each) {
        // From the top down, each new item drawn just under the one above
        // it, so that the stacking is the pass's own.
        for (std::size_t j = n; j-- > 0;) {
            if (match[j] != NONE) continue;
            const long long id = create_item(canvas, items[j]);
            if (j + 1 < n) canvas.tag_lower(core::num::integer(id), core::num::integer(ids[j + 1]));
            ids[j] = id;
            ++redraws;
        }
    } else {
        // From the first new item up, each item put on top in turn: the
        // new ones drawn, the matched ones raised.
        for (std::size_t j = first_new; j < n; ++j) {
            if (match[j] != NONE) {
                canvas.raise(core::num::integer(ids[j]));
                continue;
            }
            ids[j] = create_item(canvas, items[j]);
            ++redraws;
        }
    }
    ++memo->kept;
    memo->updated = updates;
    memo->drawn = redraws;
    memo->items = std::move(items);
    memo->ids = ids;
    return ids;
}

}  // namespace draw
