// A canvas that records the items drawn on it, for table tests of the
// drawing code: fixed text metrics (7 px per character, 12 px high, placed
// by their anchor, centred without one), boxes from the recorded
// coordinates, stacking order by creation with tag_lower and raise honoured,
// move shifting coordinates.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "draw/canvas_ops.hpp"

namespace test_support {

// The box a stand-in canvas gives an item: a text 7 px a character and
// 12 px high about its anchor, any other item its coordinates' bounds.
inline draw::Box item_box(draw::ItemKind kind, const std::vector<double>& coords, const draw::ItemOptions& options) {
    if (kind == draw::ItemKind::Text) {
        const double w = 7.0 * double(options.text.size()), h = 12.0;
        const double x = coords[0], y = coords[1];
        const std::string a = options.anchor.value_or("");
        const double left = a.find('e') != std::string::npos   ? x - w
                            : a.find('w') != std::string::npos ? x
                                                               : x - w / 2;
        const double top = a.find('s') != std::string::npos   ? y - h
                           : a.find('n') != std::string::npos ? y
                                                              : y - h / 2;
        return {left, top, left + w, top + h};
    }
    draw::Box b{coords[0], coords[1], coords[0], coords[1]};
    for (std::size_t k = 0; k + 1 < coords.size(); k += 2) {
        b = {std::min(b[0], coords[k]), std::min(b[1], coords[k + 1]), std::max(b[2], coords[k]),
             std::max(b[3], coords[k + 1])};
    }
    return b;
}

struct RecordedItem {
    long long id = 0;
    draw::ItemKind kind{};
    std::vector<double> coords;
    draw::ItemOptions options;
    bool has_tag(const std::string& tag) const {
        return std::find(options.tags.begin(), options.tags.end(), tag) != options.tags.end();
    }
};

class RecordingCanvas : public draw::CanvasOps {
public:
    std::vector<RecordedItem> items;  // stacking order, bottom first
    std::string background = "#0b1220";
    std::array<int, 2> canvas_size{1000, 600};

    long long create(draw::ItemKind kind, const std::vector<double>& coords, const draw::ItemOptions& o) override {
        items.push_back({++next_, kind, coords, o});
        return next_;
    }
    void remove(const std::string& tag_or_id) override {
        std::erase_if(items, [&](const RecordedItem& it) { return matches(it, tag_or_id); });
    }
    std::optional<draw::Box> bbox(const std::string& tag_or_id) override {
        std::optional<draw::Box> out;
        for (const auto& it : items) {
            if (!matches(it, tag_or_id)) continue;
            const draw::Box b = box_of(it);
            if (!out) {
                out = b;
            } else {
                out = draw::Box{std::min((*out)[0], b[0]), std::min((*out)[1], b[1]), std::max((*out)[2], b[2]),
                                std::max((*out)[3], b[3])};
            }
        }
        return out;
    }
    std::vector<long long> find_overlapping(double x0, double y0, double x1, double y1) override {
        std::vector<long long> out;
        for (const auto& it : items) {
            const auto b = box_of(it);
            if (b[0] <= x1 && b[2] >= x0 && b[1] <= y1 && b[3] >= y0) out.push_back(it.id);
        }
        return out;
    }
    std::vector<std::string> gettags(long long id) override {
        for (const auto& it : items) {
            if (it.id == id) return it.options.tags;
        }
        return {};
    }
    void tag_lower(const std::string& tag_or_id, const std::string& below) override {
        auto target = std::find_if(items.begin(), items.end(), [&](const RecordedItem& i) { return matches(i, below); });
        if (target == items.end()) return;
        const long long below_id = target->id;
        std::vector<RecordedItem> moving;
        std::erase_if(items, [&](const RecordedItem& i) {
            if (i.id != below_id && matches(i, tag_or_id)) {
                moving.push_back(i);
                return true;
            }
            return false;
        });
        auto pos = std::find_if(items.begin(), items.end(), [&](const RecordedItem& i) { return i.id == below_id; });
        items.insert(pos, moving.begin(), moving.end());
    }
    std::string cget(const std::string&) override { return background; }
    std::array<int, 2> size() override { return canvas_size; }
    void move(const std::string& tag_or_id, double dx, double dy) override {
        for (auto& it : items) {
            if (!matches(it, tag_or_id)) continue;
            for (std::size_t k = 0; k + 1 < it.coords.size(); k += 2) {
                it.coords[k] += dx;
                it.coords[k + 1] += dy;
            }
        }
    }
    void raise(const std::string& tag_or_id) override {
        std::vector<RecordedItem> moving;
        std::erase_if(items, [&](const RecordedItem& i) {
            if (!matches(i, tag_or_id)) return false;
            moving.push_back(i);
            return true;
        });
        items.insert(items.end(), moving.begin(), moving.end());
    }
    std::vector<long long> find_withtag(const std::string& tag) override {
        std::vector<long long> out;
        for (const auto& it : items) {
            if (matches(it, tag)) out.push_back(it.id);
        }
        return out;
    }
    std::string type(long long id) override {
        for (const auto& it : items) {
            if (it.id == id) return draw::item_kind_name(it.kind);
        }
        return "";
    }
    std::vector<double> coords(long long id) override {
        for (const auto& it : items) {
            if (it.id == id) return it.coords;
        }
        return {};
    }
    std::string arrow(long long id) override {
        for (const auto& it : items) {
            if (it.id == id) return it.options.arrow.value_or("none");
        }
        return "none";
    }
    const RecordedItem* by_id(long long id) const {
        for (const auto& it : items) {
            if (it.id == id) return &it;
        }
        return nullptr;
    }

    std::vector<RecordedItem> with_tag(const std::string& tag) const {
        std::vector<RecordedItem> out;
        for (const auto& it : items) {
            if (it.has_tag(tag)) out.push_back(it);
        }
        return out;
    }
    std::vector<RecordedItem> texts() const {
        std::vector<RecordedItem> out;
        for (const auto& it : items) {
            if (it.kind == draw::ItemKind::Text) out.push_back(it);
        }
        return out;
    }

private:
    static bool matches(const RecordedItem& it, const std::string& tag_or_id) {
        return tag_or_id == "all" || std::to_string(it.id) == tag_or_id || it.has_tag(tag_or_id);
    }
    static draw::Box box_of(const RecordedItem& it) { return item_box(it.kind, it.coords, it.options); }
    long long next_ = 0;
};

}  // namespace test_support
