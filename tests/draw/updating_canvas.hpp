// A recording canvas that changes items in place, recolours a tag and (when
// asked to) adds a tag to an item, as the Tk canvas does, reads the one tag
// expression the render pass deletes by, and counts the items of a tag it
// is asked to draw, the moves and the changes of one item.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "support/recording_canvas.hpp"

namespace test_support {

class UpdatingCanvas : public RecordingCanvas {
public:
    std::string counted = draw::LOAD_TAG;  // the tag whose new items are counted
    std::size_t created = 0, moves = 0, updates = 0;
    bool adds_tags = false;  // whether add_tag works

    long long create(draw::ItemKind kind, const std::vector<double>& coords, const draw::ItemOptions& o) override {
        created += std::find(o.tags.begin(), o.tags.end(), counted) != o.tags.end();
        return RecordingCanvas::create(kind, coords, o);
    }
    void remove(const std::string& tag_or_id) override {
        if (tag_or_id != draw::UNKEPT_ENTITIES) return RecordingCanvas::remove(tag_or_id);
        std::erase_if(items, [](const RecordedItem& it) {
            return it.has_tag("entities") && !it.has_tag(std::string(draw::MEMBER_BAND_TAG)) &&
                   !it.has_tag(std::string(draw::JOINT_MARK_TAG));
        });
    }
    void move(const std::string& tag_or_id, double dx, double dy) override {
        ++moves;
        RecordingCanvas::move(tag_or_id, dx, dy);
    }
    bool update(long long id, const std::vector<double>* coords, const draw::ItemChange& c) override {
        ++updates;
        for (auto& it : items) {
            if (it.id != id) continue;
            if (coords) it.coords = *coords;
            if (c.fill) it.options.fill = c.fill;
            if (c.outline) it.options.outline = c.outline;
            if (c.text) it.options.text = *c.text;
            if (c.tags) it.options.tags = *c.tags;
            return true;
        }
        return false;
    }
    bool can_update() const override { return true; }
    bool add_tag(long long id, const std::string& tag) override {
        if (!adds_tags) return false;
        for (auto& it : items)
            if (it.id == id) it.options.tags.push_back(tag);
        return true;
    }
    bool can_add_tag() const override { return adds_tags; }
    bool recolor(const std::string& tag, const std::string& fill, const std::optional<std::string>& outline) override {
        for (auto& it : items) {
            if (!it.has_tag(tag)) continue;
            it.options.fill = fill;
            if (outline) it.options.outline = outline;
        }
        return true;
    }
};

}  // namespace test_support
