// The drafting canvas as the drawing code sees it: items created with typed
// options, deleted and queried by tag or id.  Served by the Tk canvas
// (draw/canvas_tk) and, in tests, by a recording fake.  Tk-free.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace draw {

struct Font {
    std::string family = "Segoe UI";
    int size = 9;
    bool bold = false;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

// The options an item may carry; an absent option is not passed at all.
struct ItemOptions {
    std::optional<std::string> fill, outline;
    std::optional<double> width;
    std::vector<int> dash;                  // empty: solid
    std::optional<std::string> arrow;       // "first", "last", "both"
    std::optional<std::array<double, 3>> arrowshape;
    std::optional<Font> font;               // absent: the canvas's default font
    std::optional<std::string> anchor;      // text anchor ("e", "nw", ...)
    std::optional<double> angle;            // text rotation, degrees
    std::optional<double> text_width;       // text wrap width
    std::optional<bool> smooth;             // line: curved through its points
    std::optional<double> start, extent;    // arc: degrees, counter-clockwise on the screen
    std::optional<std::string> style;       // arc: "pieslice", "chord", "arc"
    std::optional<std::string> capstyle;    // line ends: "butt", "round", "projecting"
    std::optional<std::string> joinstyle;   // line corners: "bevel", "miter", "round"
    std::optional<int> splinesteps;         // smoothed line: segments per curve piece
    std::optional<std::string> justify;     // multi-line text: "left", "center", "right"
    std::optional<std::string> image;       // image item: the name of the photo shown (anchor: "anchor")
    std::string text;
    std::vector<std::string> tags;
    bool operator==(const ItemOptions&) const = default;
};

enum class ItemKind { Line, Polygon, Oval, Rectangle, Text, Arc, Image };

// The options of a text item: its text, colour, font (absent: the canvas's
// default) and anchor (absent: centred on its point).
inline ItemOptions text_item(std::string text, std::string fill, std::optional<Font> font = std::nullopt,
                             std::optional<std::string> anchor = std::nullopt) {
    ItemOptions o;
    o.text = std::move(text);
    o.fill = std::move(fill);
    o.font = std::move(font);
    o.anchor = std::move(anchor);
    return o;
}

// The options of a line item: colour, width, arrowheads and dash pattern.
inline ItemOptions line_item(std::string fill, std::optional<double> width = std::nullopt,
                             std::optional<std::string> arrow = std::nullopt, std::vector<int> dash = {}) {
    ItemOptions o;
    o.fill = std::move(fill);
    o.width = width;
    o.arrow = std::move(arrow);
    o.dash = std::move(dash);
    return o;
}

// The canvas's own name of an item kind ("line", "arc", ...).
inline const char* item_kind_name(ItemKind kind) {
    static const char* const names[] = {"line", "polygon", "oval", "rectangle", "text", "arc", "image"};
    return names[static_cast<int>(kind)];
}

using Box = std::array<double, 4>;

// The options an update of an item sets; an absent one stays as it is.
struct ItemChange {
    std::optional<std::string> fill, outline, text;
    std::optional<std::vector<std::string>> tags;  // the whole list
    // With tags: how many of the item's first tags stay, and the tags after
    // them that go (a canvas may drop those and add the rest of `tags`).
    std::size_t tags_kept = 0;
    std::vector<std::string> tags_dropped;
    bool empty() const { return !fill && !outline && !text && !tags; }
};

class CanvasOps {
public:
    virtual ~CanvasOps() = default;
    // Creates an item on the flat coordinate list; answers its id.
    virtual long long create(ItemKind kind, const std::vector<double>& coords, const ItemOptions& options) = 0;
    // Deletes the items with this tag (or the item with this id as text).
    virtual void remove(const std::string& tag_or_id) = 0;
    // The bounding box of the items with this tag or id; none without items.
    virtual std::optional<Box> bbox(const std::string& tag_or_id) = 0;
    // Ids of the items overlapping the rectangle, in stacking order.
    virtual std::vector<long long> find_overlapping(double x0, double y0, double x1, double y1) = 0;
    virtual std::vector<std::string> gettags(long long id) = 0;
    // Moves item(s) `tag_or_id` just below `below`.
    virtual void tag_lower(const std::string& tag_or_id, const std::string& below) = 0;
    // A canvas option, such as "-bg".
    virtual std::string cget(const std::string& option) = 0;
    // Current width and height in pixels.
    virtual std::array<int, 2> size() = 0;
    // Moves item(s) by (dx, dy) pixels.
    virtual void move(const std::string& tag_or_id, double dx, double dy) = 0;
    // Puts item(s) on top of the stacking order.
    virtual void raise(const std::string& tag_or_id) = 0;
    // Ids of the items with this tag, lowest in the stacking order first.
    virtual std::vector<long long> find_withtag(const std::string& tag) = 0;
    // The kind name of an item ("text", "line", ...); "" for no such item.
    virtual std::string type(long long id) = 0;
    // The coordinate list of an item; empty for no such item.
    virtual std::vector<double> coords(long long id) = 0;
    // Which ends of a line item carry an arrowhead, as Tk's -arrow names
    // them ("none", "first", "last", "both"); "both" where this canvas
    // cannot say, so that a reader keeps off either end.
    virtual std::string arrow(long long /*id*/) { return "both"; }
    // Gives every item with this tag the fill and outline colours ("" for
    // none; no outline keeps each item's own) in one step.  False when this
    // canvas cannot, and then nothing changed.
    virtual bool recolor(const std::string& /*tag*/, const std::string& /*fill*/,
                         const std::optional<std::string>& /*outline*/) {
        return false;
    }
    // Adds `tag` after the item's own tags, so that one item may stand for
    // the same mark of two owners.  False when this canvas cannot, and then
    // nothing changed.
    virtual bool add_tag(long long /*id*/, const std::string& /*tag*/) { return false; }
    // Whether add_tag works on this canvas (answered without an item).
    virtual bool can_add_tag() const { return false; }
    // Changes an item in place: its coordinates (none: kept) and the options
    // `change` sets.  False when this canvas cannot, and then nothing
    // changed.
    virtual bool update(long long /*id*/, const std::vector<double>* /*coords*/, const ItemChange& /*change*/) {
        return false;
    }
    // Whether update works on this canvas (answered without an item).
    virtual bool can_update() const { return false; }
};

// A text item at (x, y) (see text_item); its id.
inline long long create_text(CanvasOps& canvas, double x, double y, std::string text, std::string fill,
                             std::optional<Font> font = std::nullopt, std::optional<std::string> anchor = std::nullopt) {
    return canvas.create(ItemKind::Text, {x, y}, text_item(std::move(text), std::move(fill), std::move(font),
                                                           std::move(anchor)));
}

// A line item through `points` (see line_item); its id.
inline long long create_line(CanvasOps& canvas, const std::vector<double>& points, std::string fill,
                             std::optional<double> width = std::nullopt, std::optional<std::string> arrow = std::nullopt,
                             std::vector<int> dash = {}) {
    return canvas.create(ItemKind::Line, points, line_item(std::move(fill), width, std::move(arrow), std::move(dash)));
}

}  // namespace draw
