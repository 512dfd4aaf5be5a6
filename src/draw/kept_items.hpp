// A layer of canvas items a pass draws again and again (the load marks, the
// members' bands, the joints' marks) put on the canvas so that the items of
// the last pass are used again: an item that looks the same is kept, one
// that moved or changed colour, text or tags is changed in place, and only
// what differs otherwise is drawn anew.  The canvas ends as the pass
// drawing every item anew on top of what is there would leave it.
// Tk-free: through draw::CanvasOps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "draw/canvas_ops.hpp"

namespace draw {

// The items a layer last put on a canvas, as the pass asked for them, with
// the canvas's ids.
struct KeptItems {
    struct Item {
        ItemKind kind{};
        std::vector<double> coords;
        ItemOptions options;
        std::vector<std::string> added_tags;  // tags of later owners that share the item
        bool operator==(const Item&) const = default;
    };
    const CanvasOps* canvas = nullptr;
    std::vector<Item> items;
    std::vector<long long> ids;  // the canvas's id of each item, stacking order
    // How many passes used the last pass's items (for tests and benchmarks).
    std::size_t kept = 0;
    // How many items the last pass changed in place, and how many it drew
    // anew (for tests and benchmarks).
    std::size_t updated = 0, drawn = 0;
};

// Puts `items` (each tagged `tag`, the only items with that tag) on top of
// the canvas in their order and answers their ids.  With a memo of the
// last pass on this canvas whose items are all still there, each item is
// matched in stacking order to one of the last pass's that it can be made
// from (one the same but for its place, colour, text or tags where the
// canvas can change items in place, else the same), passing over a few
// that are no longer drawn or new; where most items moved by the same
// whole number of pixels the layer is moved in one step; each matched
// item that then differs is changed in place, the rest are drawn anew at
// their places in the stacking and the unmatched old ones deleted (when
// few are; else the layer is drawn anew).  Without a usable memo every
// item is drawn anew.  The memo then holds this pass.
std::vector<long long> put_items(CanvasOps& canvas, const std::string& tag, std::vector<KeptItems::Item> items,
                                 KeptItems* memo);

}  // namespace draw
