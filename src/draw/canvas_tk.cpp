#include "draw/canvas_tk.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/numtext.hpp"
#include "platform/tk/fonts.hpp"

namespace draw {

namespace tk = platform::tk;

namespace {

constexpr std::size_t MAX_WORDS = 4096;

}  // namespace

const tk::Obj& TkCanvas::word(const std::string& text) {
    if (const auto it = words_.find(text); it != words_.end()) return it->second;
    if (words_.size() >= MAX_WORDS) words_.clear();
    return words_.emplace(text, tk::Obj(text)).first->second;
}

const tk::Obj& TkCanvas::tags_word(const std::vector<std::string>& tags) {
    if (last_tags_word_.raw() != nullptr && tags == last_tags_) return last_tags_word_;
    last_tags_ = tags;
    // Tk reads an item's tags from their text: tags that are plain words
    // go over as that text, made at once (an owner's tags are its own, so a
    // store of them would only push the other words out).
    const auto plain = [](const std::string& t) {
        return !t.empty() && std::none_of(t.begin(), t.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '\\' || c == '"' ||
                   c == '[' || c == ']' || c == '$' || c == ';' || c == '#';
        });
    };
    if (std::all_of(tags.begin(), tags.end(), plain)) {
        key_.clear();
        for (const std::string& t : tags) {
            if (!key_.empty()) key_ += ' ';
            key_ += t;
        }
        last_tags_word_ = tk::Obj(key_);
    } else {
        last_tags_word_ = tags_in_store(tags);
    }
    return last_tags_word_;
}

const tk::Obj& TkCanvas::tags_in_store(const std::vector<std::string>& tags) {
    // A key no single word can spell: the tags, each closed by a 0 byte.
    key_.assign("\x01tags");
    for (const std::string& t : tags) {
        key_ += t;
        key_ += '\0';
    }
    if (const auto it = words_.find(key_); it != words_.end()) return it->second;
    if (words_.size() >= MAX_WORDS) words_.clear();
    return words_.emplace(key_, tk::Obj(tags)).first->second;
}

tk::Obj TkCanvas::number(double v) {
    if (v == std::trunc(v) && std::abs(v) < 1e9) return tk::Obj(static_cast<long long>(v));
    return tk::Obj(v);
}

tk::Obj TkCanvas::coordinate(double v) {
    // Rounded to a hundredth of a pixel, below what Tk draws, and handed
    // over as a double: Tk's coordinate reader takes a double object's value
    // as it is, where text would be parsed number by number.  n / 100.0 is
    // the double nearest n hundredths, the value Tk would read from the text
    // of the rounded number.
    if (!std::isfinite(v) || std::abs(v) >= 1e9) return tk::Obj(v);
    return tk::Obj(static_cast<double>(std::llround(v * 100.0)) / 100.0);
}

long long TkCanvas::create(ItemKind kind, const std::vector<double>& coords, const ItemOptions& o) {
    static const std::string CREATE = "create";
    std::vector<tk::Obj> words;
    words.reserve(coords.size() + 24);
    words.push_back(path_);
    words.push_back(word(CREATE));
    words.push_back(word(item_kind_name(kind)));
    if (!coords.empty()) {
        // The coordinates as one list of doubles: an item type reads the
        // words after its first coordinate as text to find where its
        // options begin, which would print every coordinate given as a
        // word of its own.
        std::vector<tk::Obj> xy;
        xy.reserve(coords.size());
        for (double c : coords) xy.push_back(coordinate(c));
        words.push_back(tk::Obj(xy));
    }
    auto opt = [&](const char* name, tk::Obj value) {
        words.push_back(word(name));
        words.push_back(std::move(value));
    };
    auto text_opt = [&](const char* name, const std::string& value) {
        words.push_back(word(name));
        words.push_back(word(value));
    };
    if (o.fill) text_opt("-fill", *o.fill);
    if (o.outline) text_opt("-outline", *o.outline);
    if (o.width) opt("-width", number(*o.width));
    if (!o.dash.empty()) {
        std::vector<tk::Obj> d(o.dash.begin(), o.dash.end());
        opt("-dash", tk::Obj(d));
    }
    // Tk's arcs take no arrowhead: an arc's is a short arrowed segment
    // along the sweep at its end (added below).
    const bool arc_arrow = kind == ItemKind::Arc && o.arrow;
    if (o.arrow && !arc_arrow) text_opt("-arrow", *o.arrow);
    if (o.arrowshape)
        opt("-arrowshape", tk::Obj::list({number((*o.arrowshape)[0]), number((*o.arrowshape)[1]),
                                          number((*o.arrowshape)[2])}));
    if (o.smooth) opt("-smooth", tk::Obj(*o.smooth ? 1 : 0));
    if (o.start) opt("-start", number(*o.start));
    if (o.extent) opt("-extent", number(*o.extent));
    if (o.style) text_opt("-style", *o.style);
    if (o.capstyle) text_opt("-capstyle", *o.capstyle);
    if (o.joinstyle) text_opt("-joinstyle", *o.joinstyle);
    if (o.splinesteps) opt("-splinesteps", tk::Obj(*o.splinesteps));
    if (kind == ItemKind::Text) {
        opt("-text", o.text);
        if (o.font) {
            const bool bold = o.font->bold, italic = o.font->italic;
            const char* style = bold && italic ? "bold italic" : bold ? "bold" : italic ? "italic" : "";
            // One word per font, made once.
            key_.assign("\x01font");
            key_ += o.font->family;
            key_ += '\0';
            key_ += core::num::integer(o.font->size);
            key_ += style;
            const auto found = words_.find(key_);
            const tk::Obj spec = found != words_.end() ? found->second : tk::font_spec(o.font->family, o.font->size, style);
            if (found == words_.end()) {
                if (words_.size() >= MAX_WORDS) words_.clear();
                words_.emplace(key_, spec);
            }
            opt("-font", spec);
        }
        if (o.anchor) text_opt("-anchor", *o.anchor);
        if (o.angle) opt("-angle", number(*o.angle));
        if (o.text_width) opt("-width", number(*o.text_width));
        if (o.justify) text_opt("-justify", *o.justify);
    }
    if (kind == ItemKind::Image) {
        if (o.image) opt("-image", *o.image);
        if (o.anchor) text_opt("-anchor", *o.anchor);
    }
    words.push_back(word("-tags"));
    words.push_back(tags_word(o.tags));
    const long long id = tk_.call(std::span<const tk::Obj>(words)).as_int();
    if (arc_arrow && coords.size() >= 4) {
        const double cx = (coords[0] + coords[2]) / 2.0, cy = (coords[1] + coords[3]) / 2.0;
        const double rx = std::abs(coords[2] - coords[0]) / 2.0, ry = std::abs(coords[3] - coords[1]) / 2.0;
        const double start = o.start.value_or(0.0), extent = o.extent.value_or(90.0);
        const double sense = extent >= 0.0 ? 1.0 : -1.0;
        const auto head = [&](double deg, double along) {
            // The point at `deg` (counter-clockwise on the screen) and the
            // sweep's direction there, `along` = +1 forward, -1 backward.
            const double t = deg * 3.14159265358979323846 / 180.0;
            const double px = cx + rx * std::cos(t), py = cy - ry * std::sin(t);
            double dx = -rx * std::sin(t) * sense * along, dy = -ry * std::cos(t) * sense * along;
            const double len = std::hypot(dx, dy);
            if (len <= 0.0) return;
            dx /= len;
            dy /= len;
            ItemOptions line;
            line.fill = o.outline ? o.outline : o.fill;
            line.width = o.width;
            line.arrow = "last";
            line.tags = o.tags;
            create(ItemKind::Line, {px - 10.0 * dx, py - 10.0 * dy, px, py}, line);
        };
        if (*o.arrow == "last" || *o.arrow == "both") head(start + extent, 1.0);
        if (*o.arrow == "first" || *o.arrow == "both") head(start, -1.0);
    }
    return id;
}

void TkCanvas::remove(const std::string& tag_or_id) { tk_.call({path_, "delete", tag_or_id}); }

std::optional<Box> TkCanvas::bbox(const std::string& tag_or_id) {
    const auto v = tk_.call({path_, "bbox", tag_or_id}).as_doubles();
    if (v.size() != 4) return std::nullopt;
    return Box{v[0], v[1], v[2], v[3]};
}

std::vector<long long> TkCanvas::find_overlapping(double x0, double y0, double x1, double y1) {
    return tk_.call({canvas_, "find", "overlapping", x0, y0, x1, y1}).as_ints();
}

std::vector<std::string> TkCanvas::gettags(long long id) { return tk_.call({canvas_, "gettags", id}).as_strings(); }

void TkCanvas::tag_lower(const std::string& tag_or_id, const std::string& below) {
    tk_.call({canvas_, "lower", tag_or_id, below});
}

std::string TkCanvas::cget(const std::string& option) { return tk_.call({canvas_, "cget", option}).str(); }

std::array<int, 2> TkCanvas::size() {
    return {static_cast<int>(tk_.call({"winfo", "width", canvas_}).as_int()),
            static_cast<int>(tk_.call({"winfo", "height", canvas_}).as_int())};
}

void TkCanvas::move(const std::string& tag_or_id, double dx, double dy) { tk_.call({canvas_, "move", tag_or_id, dx, dy}); }

void TkCanvas::raise(const std::string& tag_or_id) { tk_.call({canvas_, "raise", tag_or_id}); }

bool TkCanvas::add_tag(long long id, const std::string& tag) {
    tk_.call({canvas_, "addtag", tag, "withtag", id});
    return true;
}

bool TkCanvas::update(long long id, const std::vector<double>* coords, const ItemChange& change) {
    const tk::Obj item(id);
    if (coords) {
        std::vector<tk::Obj> words;
        words.reserve(coords->size() + 3);
        words.push_back(path_);
        words.push_back(word("coords"));
        words.push_back(item);
        for (double c : *coords) words.push_back(coordinate(c));
        tk_.call(std::span<const tk::Obj>(words));
    }
    if (change.empty()) return true;
    if (change.tags && !change.fill && !change.outline && !change.text) {
        // Tags alone: dropped and added one by one, which leaves the item
        // as it is (a configure lays a text out again).
        for (const std::string& t : change.tags_dropped) tk_.call({path_, word("dtag"), item, word(t)});
        for (std::size_t k = change.tags_kept; k < change.tags->size(); ++k)
            tk_.call({path_, word("addtag"), word((*change.tags)[k]), word("withtag"), item});
        return true;
    }
    std::vector<tk::Obj> words{path_, word("itemconfigure"), item};
    if (change.fill) words.insert(words.end(), {word("-fill"), word(*change.fill)});
    if (change.outline) words.insert(words.end(), {word("-outline"), word(*change.outline)});
    if (change.text) words.insert(words.end(), {word("-text"), tk::Obj(*change.text)});
    if (change.tags) words.insert(words.end(), {word("-tags"), tags_word(*change.tags)});
    tk_.call(std::span<const tk::Obj>(words));
    return true;
}

std::vector<long long> TkCanvas::find_withtag(const std::string& tag) {
    return tk_.call({canvas_, "find", "withtag", tag}).as_ints();
}

std::string TkCanvas::type(long long id) { return tk_.call({canvas_, "type", id}).str(); }

std::vector<double> TkCanvas::coords(long long id) { return tk_.call({canvas_, "coords", id}).as_doubles(); }

std::string TkCanvas::arrow(long long id) { return tk_.call({canvas_, "itemcget", id, "-arrow"}).str(); }

bool TkCanvas::recolor(const std::string& tag, const std::string& fill, const std::optional<std::string>& outline) {
    if (outline) {
        tk_.call({canvas_, "itemconfigure", tag, "-fill", fill, "-outline", *outline});
    } else {
        tk_.call({canvas_, "itemconfigure", tag, "-fill", fill});
    }
    return true;
}

}  // namespace draw
