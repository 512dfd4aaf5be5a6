// The Tk drafting canvas behind draw::CanvasOps: every value goes to Tk as
// an object argument (names and tags from files are never parsed as Tcl).
#pragma once

#include "draw/canvas_ops.hpp"
#include "platform/tk/bridge.hpp"

namespace draw {

class TkCanvas : public CanvasOps {
public:
    TkCanvas(platform::tk::Interp& tk, platform::tk::Widget canvas) : tk_(tk), canvas_(std::move(canvas)) {}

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
    bool recolor(const std::string& tag, const std::string& fill, const std::optional<std::string>& outline) override;

private:
    platform::tk::Interp& tk_;
    platform::tk::Widget canvas_;
};

}  // namespace draw
