// A canvas for large drawings in tests and benchmarks: the text metrics and
// boxes of RecordingCanvas (7 px per character, 12 px high, placed by the
// anchor), but an item is found by its id through a hash map, so a query or
// move of one item costs what it costs on the Tk canvas rather than a scan
// of every item.  A query by tag scans the items in stacking order, as Tk's
// does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/numtext.hpp"
#include "draw/canvas_ops.hpp"
#include "support/recording_canvas.hpp"

namespace test_support {

class IndexedCanvas : public draw::CanvasOps {
public:
    struct Item {
        long long id = 0;
        draw::ItemKind kind{};
        std::vector<double> coords;
        draw::ItemOptions options;
        bool has_tag(const std::string& tag) const {
            return std::find(options.tags.begin(), options.tags.end(), tag) != options.tags.end();
        }
    };

    std::string background = "#0b1220";
    std::array<int, 2> canvas_size{1400, 900};

    long long create(draw::ItemKind kind, const std::vector<double>& coords, const draw::ItemOptions& o) override {
        const long long id = ++next_;
        items_[id] = Item{id, kind, coords, o};
        order_[++next_order_] = id;
        position_[id] = next_order_;
        return id;
    }
    void remove(const std::string& tag_or_id) override {
        for (const long long id : ids_of(tag_or_id)) {
            order_.erase(position_.at(id));
            position_.erase(id);
            items_.erase(id);
        }
    }
    std::optional<draw::Box> bbox(const std::string& tag_or_id) override {
        std::optional<draw::Box> out;
        for (const long long id : ids_of(tag_or_id)) {
            const draw::Box b = box_of(items_.at(id));
            out = out ? draw::Box{std::min((*out)[0], b[0]), std::min((*out)[1], b[1]), std::max((*out)[2], b[2]),
                                  std::max((*out)[3], b[3])}
                      : b;
        }
        return out;
    }
    std::vector<long long> find_overlapping(double x0, double y0, double x1, double y1) override {
        std::vector<long long> out;
        for (const auto& [pos, id] : order_) {
            const auto b = box_of(items_.at(id));
            if (b[0] <= x1 && b[2] >= x0 && b[1] <= y1 && b[3] >= y0) out.push_back(id);
        }
        return out;
    }
    std::vector<std::string> gettags(long long id) override {
        const auto it = items_.find(id);
        return it == items_.end() ? std::vector<std::string>{} : it->second.options.tags;
    }
    void tag_lower(const std::string& tag_or_id, const std::string& below) override {
        const auto target = ids_of(below);
        if (target.empty()) return;
        // Renumbers the stacking order with the moved items just below the
        // first target, in one walk of the items as Tk's relinking takes.
        const long long below_id = target.front();
        const auto moving = ids_of(tag_or_id);
        const std::unordered_set<long long> moved(moving.begin(), moving.end());
        std::vector<long long> sequence;
        sequence.reserve(order_.size());
        for (const auto& [pos, id] : order_) {
            if (id == below_id) {
                for (const long long m : moving)
                    if (m != below_id) sequence.push_back(m);
            }
            if (!moved.count(id) || id == below_id) sequence.push_back(id);
        }
        order_.clear();
        position_.clear();
        next_order_ = 0;
        for (const long long id : sequence) {
            order_[++next_order_] = id;
            position_[id] = next_order_;
        }
    }
    std::string cget(const std::string&) override { return background; }
    std::array<int, 2> size() override { return canvas_size; }
    void move(const std::string& tag_or_id, double dx, double dy) override {
        for (const long long id : ids_of(tag_or_id)) {
            auto& c = items_.at(id).coords;
            for (std::size_t k = 0; k + 1 < c.size(); k += 2) {
                c[k] += dx;
                c[k + 1] += dy;
            }
        }
    }
    void raise(const std::string& tag_or_id) override {
        for (const long long id : ids_of(tag_or_id)) {
            order_.erase(position_.at(id));
            order_[++next_order_] = id;
            position_[id] = next_order_;
        }
    }
    std::vector<long long> find_withtag(const std::string& tag) override { return ids_of(tag); }
    std::string type(long long id) override {
        const auto it = items_.find(id);
        return it == items_.end() ? "" : draw::item_kind_name(it->second.kind);
    }
    std::vector<double> coords(long long id) override {
        const auto it = items_.find(id);
        return it == items_.end() ? std::vector<double>{} : it->second.coords;
    }
    std::string arrow(long long id) override {
        const auto it = items_.find(id);
        return it == items_.end() ? "none" : it->second.options.arrow.value_or("none");
    }

    const Item* by_id(long long id) const {
        const auto it = items_.find(id);
        return it == items_.end() ? nullptr : &it->second;
    }
    // The items with this tag, in stacking order.
    std::vector<const Item*> with_tag(const std::string& tag) const {
        std::vector<const Item*> out;
        for (const auto& [pos, id] : order_) {
            const Item& it = items_.at(id);
            if (it.has_tag(tag)) out.push_back(&it);
        }
        return out;
    }
    std::size_t item_count() const { return items_.size(); }
    static draw::Box box_of(const Item& it) { return item_box(it.kind, it.coords, it.options); }

private:
    std::vector<long long> ids_of(const std::string& tag_or_id) const {
        std::vector<long long> out;
        if (!tag_or_id.empty() && tag_or_id.find_first_not_of("0123456789") == std::string::npos) {
            const auto id = core::num::parse_integer(tag_or_id);
            if (id && items_.count(*id)) out.push_back(*id);
            return out;
        }
        for (const auto& [pos, id] : order_) {
            if (tag_or_id == "all" || items_.at(id).has_tag(tag_or_id)) out.push_back(id);
        }
        return out;
    }

    std::unordered_map<long long, Item> items_;
    std::map<std::int64_t, long long> order_;          // stacking position → id
    std::unordered_map<long long, std::int64_t> position_;  // id → stacking position
    long long next_ = 0;
    std::int64_t next_order_ = 0;
};

}  // namespace test_support
