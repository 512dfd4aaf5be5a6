// Scrollable figure with movable response labels and pointer-centred zoom.
//
// One figure of the worked solution in the Diagrams tab: the image drawn by
// the figure renderer at the current zoom (never a scaled bitmap), and on
// top of it every value label of its force diagram as a canvas text on a
// white box that the left button drags.  A moved label keeps its offset in
// zoom-1 pixels and gets a dashed leader to its ordinate.  Ctrl+wheel zooms
// about the pointer (on X11 Ctrl+Button-4/5), "−", "+" and "Actual size"
// about the centre; the middle or right button pans.
//
//     auto view = std::make_unique<InteractiveDiagram>(tk, page, scene, highlights);
//     view->pack({"-fill", "both", "-expand", 1});
//
// The object owns its photo (replaced, and the old one deleted, at every
// render), its commands and bindings; destroy it before or after its
// widgets, either way is safe.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/tk/bridge.hpp"
#include "ui_tk/figure_render.hpp"

namespace ui_tk {

// Copies an opaque image into a photo (replacing its contents).
void put_image(platform::tk::Photo& photo, const platform::gfx::RgbImage& image);

class InteractiveDiagram {
public:
    static constexpr int WIDTH = 880;
    static constexpr int HEIGHT = 420;

    InteractiveDiagram(platform::tk::Interp& tk, const platform::tk::Widget& parent, core::Value scene,
                       std::vector<std::string> highlights = {});
    ~InteractiveDiagram();
    InteractiveDiagram(const InteractiveDiagram&) = delete;
    InteractiveDiagram& operator=(const InteractiveDiagram&) = delete;

    void pack(std::initializer_list<platform::tk::Obj> options);
    void render();
    void set_zoom(double value, std::optional<double> anchor_x = std::nullopt,
                  std::optional<double> anchor_y = std::nullopt);
    void reset_labels();
    // The value labels as last laid out (at the current zoom, before offsets).
    const std::vector<figure_render::DiagramLabelRecord>& layout() const { return labels_; }

    struct Drag {
        std::string key, tag;
        double x = 0.0, y = 0.0;
    };

    platform::tk::Interp& tk;
    core::Value scene;
    std::vector<std::string> highlights;
    double zoom = 1.0;
    std::map<std::string, std::pair<double, double>> label_offsets;
    std::map<std::string, std::pair<double, double>> label_sources;
    std::optional<Drag> drag;
    platform::tk::Widget frame, canvas;
    platform::tk::Var zoom_text;
    platform::tk::Photo photo;
    // The toolbar buttons: "−", "+", "Actual size", "Reset labels".
    platform::tk::Widget minus_btn, plus_btn, actual_btn, reset_btn;
    // Renders so far (a zoom request that changes nothing renders nothing).
    int renders = 0;

private:
    bool wheel_zoom(const platform::tk::Event& e);
    void create_label(std::size_t index, double x, double y);
    void label_start(std::size_t index, double x, double y);
    void label_move(double x, double y);
    void label_end();
    void update_leader(const std::string& key, const std::string& tag);

    std::vector<figure_render::DiagramLabelRecord> labels_;
    std::vector<platform::tk::Command> commands_;
    platform::tk::Command press_cmd_, motion_cmd_, release_cmd_, hover_cmd_;
    std::vector<platform::tk::Binding> bindings_;
};

}  // namespace ui_tk
