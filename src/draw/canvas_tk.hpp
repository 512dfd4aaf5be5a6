// The Tk drafting canvas behind draw::CanvasOps: every value goes to Tk as
// an object argument (names and tags from files are never parsed as Tcl).
// The words a drawing repeats (the canvas, option names, colours, tag
// lists, fonts) are made once and handed to Tk again, so that a pass of
// thousands of items spends its time drawing rather than making words.
#pragma once

#include <string>
#include <unordered_map>

#include "draw/canvas_ops.hpp"
#include "platform/tk/bridge.hpp"

namespace draw {

class TkCanvas : public CanvasOps {
public:
    TkCanvas(platform::tk::Interp& tk, platform::tk::Widget canvas)
        : tk_(tk), canvas_(std::move(canvas)), path_(canvas_) {}

    long long create(ItemKind kind, const std::vector<double>& coords, const ItemOptions& options) override;
    void remove(const std::string& tag_or_id) override;
    std::optional<Box> bbox(const std::string& tag_or_id) override;
    std::vector<long long> find_overlapping(double x0, double y0, double x1, double y1) override;
    std::vector<std::string> gettags(long long id) override;
    void tag_lower(const std::string& tag_or_id, const std::string& below) override;
    std::string cget(const std::string& option) override;
    std::array<int, 2> size() override;
    void move(const std::string& tag_or_id, double dx, double dy) override;
    void raise(const std::string& tag_or_id) override;
    std::vector<long long> find_withtag(const std::string& tag) override;
    std::string type(long long id) override;
    std::vector<double> coords(long long id) override;
    std::string arrow(long long id) override;
    bool recolor(const std::string& tag, const std::string& fill, const std::optional<std::string>& outline) override;
    bool add_tag(long long id, const std::string& tag) override;
    bool can_add_tag() const override { return true; }
    bool update(long long id, const std::vector<double>* coords, const ItemChange& change) override;
    bool can_update() const override { return true; }

private:
    // The word for `text`, made once (the store is emptied when it grows
    // past a few thousand words).
    const platform::tk::Obj& word(const std::string& text);
    // The word for a list of tags.
    const platform::tk::Obj& tags_word(const std::vector<std::string>& tags);
    const platform::tk::Obj& tags_in_store(const std::vector<std::string>& tags);
    // A number as Tk reads it: a whole number as an integer (Tk reads an
    // option's number from its text, and a whole number's text is short).
    static platform::tk::Obj number(double v);
    // A coordinate as Tk reads it: a double, rounded to a hundredth of a
    // pixel.
    static platform::tk::Obj coordinate(double v);

    platform::tk::Interp& tk_;
    platform::tk::Widget canvas_;
    platform::tk::Obj path_;
    std::unordered_map<std::string, platform::tk::Obj> words_;
    std::string key_;
    // The tags asked for last and their word: the items of one owner come
    // one after another.
    std::vector<std::string> last_tags_;
    platform::tk::Obj last_tags_word_;
};

}  // namespace draw
