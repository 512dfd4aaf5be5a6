#include "post/legacy_labels.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "utils/applog.hpp"

namespace post::scene::labels {

using draw::ItemKind;
using draw::ItemOptions;
using draw::line_item;
using draw::text_item;

namespace {

pl::Box grow(const pl::Box& b, double d) { return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d}; }

// The point of segment a–b nearest to the box, and its distance from it.
std::pair<pl::Pt, double> nearest_to_box(pl::Pt a, pl::Pt b, const pl::Box& box) {
    std::pair<pl::Pt, double> best{a, 1e300};
    for (int k = 0; k <= 32; ++k) {
        const double t = k / 32.0;
        const pl::Pt q{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        const double dx = std::max({box.x0 - q.x, 0.0, q.x - box.x1});
        const double dy = std::max({box.y0 - q.y, 0.0, q.y - box.y1});
        const double d = std::hypot(dx, dy);
        if (d < best.second) best = {q, d};
    }
    return best;
}

}  // namespace

long long Placer::line(const std::vector<double>& c, const ItemOptions& o, bool member) {
    const long long id = canvas_.create(ItemKind::Line, c, o);
    const double half = o.width.value_or(1.0) / 2.0;
    for (std::size_t k = 0; k + 3 < c.size(); k += 2) {
        const pl::Pt a{c[k], c[k + 1]}, b{c[k + 2], c[k + 3]};
        add_thick(a, b, half);
        if (member) st.segments.push_back({a, b});
    }
    // The canvas's arrowheads: 10 px long, 3 px beyond the shaft's edge.
    const auto head = [&](pl::Pt tip, pl::Pt from) {
        const double L = std::hypot(tip.x - from.x, tip.y - from.y);
        if (L <= 0.0) return;
        const pl::Pt u{(tip.x - from.x) / L, (tip.y - from.y) / L};
        const pl::Pt base{tip.x - 10.0 * u.x, tip.y - 10.0 * u.y};
        const double w = 3.0 + half;
        const pl::Pt l{base.x - w * u.y, base.y + w * u.x}, r{base.x + w * u.y, base.y - w * u.x};
        st.marks.push_back({tip, l});
        st.marks.push_back({tip, r});
        st.marks.push_back({l, r});
    };
    const std::string arrow = o.arrow.value_or("");
    if (c.size() >= 4 && (arrow == "last" || arrow == "both"))
        head({c[c.size() - 2], c[c.size() - 1]}, {c[c.size() - 4], c[c.size() - 3]});
    if (c.size() >= 4 && (arrow == "first" || arrow == "both")) head({c[0], c[1]}, {c[2], c[3]});
    return id;
}

long long Placer::polygon(const std::vector<double>& c, const ItemOptions& o) {
    const long long id = canvas_.create(ItemKind::Polygon, c, o);
    const std::size_t n = c.size() / 2;
    for (std::size_t k = 0; k < n; ++k)
        st.marks.push_back({{c[2 * k], c[2 * k + 1]}, {c[2 * ((k + 1) % n)], c[2 * ((k + 1) % n) + 1]}});
    return id;
}

long long Placer::oval(const std::vector<double>& c, const ItemOptions& o) {
    const long long id = canvas_.create(ItemKind::Oval, c, o);
    st.discs.push_back({c[0], c[1], c[2], c[3]});
    return id;
}

long long Placer::arc(const std::vector<double>& c, const ItemOptions& o) {
    const long long id = canvas_.create(ItemKind::Arc, c, o);
    const double cx = (c[0] + c[2]) / 2.0, cy = (c[1] + c[3]) / 2.0, r = (c[2] - c[0]) / 2.0;
    const double s = o.start.value_or(0.0), e = s + o.extent.value_or(90.0);
    pl::Pt last{};
    for (int k = 0; k <= 24; ++k) {
        const double a = (s + (e - s) * k / 24.0) * 3.14159265358979323846 / 180.0;
        const pl::Pt q{cx + r * std::cos(a), cy - r * std::sin(a)};
        if (k > 0) add_thick(last, q, o.width.value_or(1.0) / 2.0);
        last = q;
    }
    // Its arrowhead at the end of the sweep.
    const pl::Pt end = last;
    st.discs.push_back({end.x - 6.0, end.y - 6.0, end.x + 6.0, end.y + 6.0});
    return id;
}

void Placer::reserve(long long item) {
    if (const auto b = canvas_.bbox(std::to_string(item))) st.placed.push_back({(*b)[0], (*b)[1], (*b)[2], (*b)[3]});
}

void Placer::place_all() {
    std::stable_sort(pending_.begin(), pending_.end(), [](const auto& x, const auto& y) {
        const Pending &a = x.first, &b = y.first;
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
    for (const auto& [p, note] : pending_) {
        try {
            if (!place(p) && !note.empty()) dropped_notes.push_back(note);
        } catch (const std::exception& e) {
            utils::applog::debug(std::string("scene: ") + p.group + " not placed: " + e.what());
        }
    }
    pending_.clear();
}

void Placer::add_thick(pl::Pt a, pl::Pt b, double half) {
    st.marks.push_back({a, b});
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (half <= 1.0 || L <= 0.0) return;
    const pl::Pt n{-(b.y - a.y) / L * half, (b.x - a.x) / L * half};
    st.marks.push_back({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}});
    st.marks.push_back({{a.x - n.x, a.y - n.y}, {b.x - n.x, b.y - n.y}});
}

bool Placer::place(const Pending& p) {
    std::optional<std::pair<long long, pl::Found>> chosen;
    const int lowest = p.min_size > 0 ? std::min(p.min_size, p.font.size) : p.font.size;
    for (int size = p.font.size; size >= lowest; --size) {
        draw::Font font = p.font;
        font.size = size;
        const long long id = canvas_.create(ItemKind::Text, {0.0, 0.0}, text_item(p.text, p.fill, font, p.anchor));
        const auto measured = canvas_.bbox(std::to_string(id));
        const std::vector<pl::Pt> places = p.places(measured ? (*measured)[2] - (*measured)[0] : 0.0,
                                                    measured ? (*measured)[3] - (*measured)[1] : 0.0);
        if (places.empty()) {
            canvas_.remove(std::to_string(id));
            return true;
        }
        if (!measured) {
            canvas_.move(std::to_string(id), places.front().x, places.front().y);
            return true;
        }
        // The text's box about its anchor point, a pixel wider all
        // round for its ink.
        const pl::Box rel{(*measured)[0] - 1.0, (*measured)[1] - 1.0, (*measured)[2] + 1.0, (*measured)[3] + 1.0};
        const auto box_at = [&](pl::Pt q) {
            return pl::Box{rel.x0 + q.x, rel.y0 + q.y, rel.x1 + q.x, rel.y1 + q.y};
        };
        // The first free place whose leader, where it needs one, is
        // short and crosses no other label; else the least covered.
        std::optional<pl::Found> pick;
        for (const pl::Pt& c : places) {
            const pl::Found g = pl::fit_box(st, width_, height_, {c}, box_at);
            if (g.free && leader_clear(p, g.box)) {
                pick = g;
                break;
            }
        }
        pl::Found f = pick ? *pick : pl::fit_box(st, width_, height_, places, box_at);
        // A label that may be left out is, rather than stand far from
        // its mark with no leader.
        if (!pick && p.may_drop) f.free = false;
        if (!chosen || f.free) {
            if (chosen) canvas_.remove(std::to_string(chosen->first));
            chosen = {id, f};
        } else {
            canvas_.remove(std::to_string(id));
        }
        if (f.free) break;
    }
    const auto& [id, f] = *chosen;
    if (!f.free && p.may_drop) {
        canvas_.remove(std::to_string(id));
        ++dropped[p.group];
        return false;
    }
    canvas_.move(std::to_string(id), f.point.x, f.point.y);
    const auto [from, off] = nearest_to_box(p.a, p.b, f.box);
    const bool leader = off > LEADER_FROM && leader_clear(p, f.box);
    st.placed.push_back(f.box);
    if (!leader) return true;
    const pl::Pt to{std::clamp(from.x, f.box.x0, f.box.x1), std::clamp(from.y, f.box.y0, f.box.y1)};
    canvas_.create(ItemKind::Line, {from.x, from.y, to.x, to.y}, line_item(p.fill, 1.0));
    st.marks.push_back({from, to});
    return true;
}

bool Placer::leader_clear(const Pending& p, const pl::Box& box) const {
    const auto [from, off] = nearest_to_box(p.a, p.b, box);
    if (off <= LEADER_FROM) return true;
    if (off > LEADER_MAX) return false;
    const pl::Pt to{std::clamp(from.x, box.x0, box.x1), std::clamp(from.y, box.y0, box.y1)};
    std::vector<std::uint32_t> near;
    st.placed.near({std::min(from.x, to.x) - 2.0, std::min(from.y, to.y) - 2.0, std::max(from.x, to.x) + 2.0,
                    std::max(from.y, to.y) + 2.0},
                   near);
    for (const std::uint32_t k : near)
        if (pl::seg_hits_box(from, to, grow(st.placed[k], 1.0))) return false;
    return true;
}

std::vector<pl::Pt> ring_about(pl::Pt c, double step, int rings, const std::vector<pl::Pt>& extra) {
    std::vector<pl::Pt> out{c};
    out.insert(out.end(), extra.begin(), extra.end());
    for (int r = 1; r <= rings; ++r) {
        const double d = step * r;
        for (const pl::Pt o : {pl::Pt{0, -d}, pl::Pt{0, d}, pl::Pt{-2 * d, 0}, pl::Pt{2 * d, 0}, pl::Pt{-2 * d, -d},
                               pl::Pt{2 * d, -d}, pl::Pt{-2 * d, d}, pl::Pt{2 * d, d}})
            out.push_back({c.x + o.x, c.y + o.y});
    }
    return out;
}

}  // namespace post::scene::labels
