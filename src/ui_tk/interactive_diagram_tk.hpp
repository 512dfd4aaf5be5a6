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
// Threads.  The figure and its label layout are made on a display worker
// (solution_viewer::start_display_worker), which shares with the view only
// the scene (immutable) and its own result slot; the UI thread polls the
// slot and, once it is filled, shows the image and puts the labels on the
// canvas, LABELS_PER_EVENT of them an event, so a crowded diagram of a large
// frame never holds the window.  Until the first figure is ready the canvas
// says "Drawing…"; a zoom keeps the figure on show until the new one is
// ready.  A newer render, stop() and the view's end make an older drawing
// give up at its next stop point (paged_layout::PaintStop), its result
// unused.
//
// The object owns its photo (replaced, and the old one deleted, at every
// figure shown), its commands and bindings; destroy it before or after its
// widgets, either way is safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/tk/bridge.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_render.hpp"

namespace ui_tk {

// Copies an opaque image into a photo (replacing its contents).
void put_image(platform::tk::Photo& photo, const platform::gfx::RgbImage& image);

// Called on the thread that draws a view's figure, as it starts drawing;
// an empty function (the default) calls nothing.  Tests record the
// thread.  Set it while no view is drawing.
void set_diagram_draw_observer(std::function<void()> observer);
// The same for the figure of "Export PNG…": called on the thread that
// draws it, as it starts (tests record the thread, or hold the export).
void set_png_export_observer(std::function<void()> observer);

class InteractiveDiagram {
public:
    static constexpr int WIDTH = 880;
    static constexpr int HEIGHT = 420;
    // Labels put on the canvas in one event once a figure is ready.
    static constexpr std::size_t LABELS_PER_EVENT = 200;
    // How often the UI thread looks whether the worker is through (ms).
    static constexpr int POLL_MS = 30;
    static constexpr const char* DRAWING = "Drawing\u2026";
    static constexpr const char* FAILED = "The figure could not be drawn.";

    // `scene` may be a figure's own (its entries shared, never written) or
    // a record made for the view (core::Value converts).
    InteractiveDiagram(platform::tk::Interp& tk, const platform::tk::Widget& parent,
                       solution::schema::FigureScene scene, std::vector<std::string> highlights = {});
    ~InteractiveDiagram();
    InteractiveDiagram(const InteractiveDiagram&) = delete;
    InteractiveDiagram& operator=(const InteractiveDiagram&) = delete;

    void pack(std::initializer_list<platform::tk::Obj> options);
    // Starts the figure drawn anew at the current zoom (on a worker).
    void render();
    void set_zoom(double value, std::optional<double> anchor_x = std::nullopt,
                  std::optional<double> anchor_y = std::nullopt);
    // Every label back at its place in the layout; the figure is kept.
    void reset_labels();
    // Ends a drawing under way (its result is not shown) and the placing of
    // labels; the figure on show stays.
    void stop();
    // The figure at the current zoom is on show with all its labels (or
    // could not be drawn); false while one is being drawn or placed.
    bool drawn() const { return !drawing_; }
    // The value labels as last laid out (at the zoom of the figure on show,
    // before offsets).
    // The labels drawn at the zoom on show (those left out for room are not).
    const std::vector<figure_render::DiagramLabelRecord>& layout() const { return labels_; }
    // The note a view shows when `n` values are left out for room.
    static std::string left_out_note(std::int64_t n);
    // The scene drawn, shared read-only with the workers.
    const solution::schema::FigureScene& scene() const { return scene_; }

    struct Drag {
        std::string key, tag;
        double x = 0.0, y = 0.0;
    };

    platform::tk::Interp& tk;
    std::vector<std::string> highlights;
    // The zoom asked for; the figure on show may still be at an earlier one
    // while the new one is drawn.
    double zoom = 1.0;
    std::map<std::string, std::pair<double, double>> label_offsets;
    std::map<std::string, std::pair<double, double>> label_sources;
    std::optional<Drag> drag;
    platform::tk::Widget frame, canvas;
    platform::tk::Var zoom_text;
    platform::tk::Photo photo;
    // The toolbar buttons: "−", "+", "Actual size", "Reset labels".
    platform::tk::Widget minus_btn, plus_btn, actual_btn, reset_btn;
    // "N values left out for room: see the tables.", shown only then.
    platform::tk::Widget note;
    // Figures shown so far (a zoom request that changes nothing renders
    // nothing).
    int renders = 0;
    // Labels put on the canvas in one event (tests lower it).
    std::size_t labels_per_event = LABELS_PER_EVENT;

private:
    struct Drawn;
    // Where the view goes once the figure of a zoom is shown: the figure
    // point (zoom-1 pixels) that comes under the widget point.
    struct Anchor {
        double world_x, world_y, x, y;
    };
    // The worker's part: the figure at the job's zoom and its labels'
    // layout, given up (nothing filled but `done`) once `current` moves on.
    static void draw(const std::shared_ptr<Drawn>& job, const std::atomic<int>& current,
                     const solution::schema::FigureScene& scene,
                     const std::vector<std::string>& highlights, const std::function<void()>& observer);
    void poll(std::shared_ptr<Drawn> job);
    void show(Drawn& job);
    void place_labels();
    void show_message(const char* text);
    bool wheel_zoom(const platform::tk::Event& e);
    void create_label(std::size_t index, double x, double y);
    void label_start(std::size_t index, double x, double y);
    void label_move(double x, double y);
    void label_end();
    void update_leader(const std::string& key, const std::string& tag);

    solution::schema::FigureScene scene_;
    // This view's drawing generation: a drawing whose number is no longer
    // current gives up.
    std::shared_ptr<std::atomic<int>> gen_ = std::make_shared<std::atomic<int>>(0);
    bool drawing_ = false;
    // The zoom of the figure and labels on show.
    double shown_zoom_ = 1.0;
    std::optional<Anchor> anchor_;
    // The labels placed so far, and each placed item's label.
    std::size_t placed_ = 0;
    std::unordered_map<long long, std::size_t> item_labels_;
    platform::tk::Timer poll_job_, label_job_;
    std::vector<figure_render::DiagramLabelRecord> labels_;
    std::vector<platform::tk::Command> commands_;
    platform::tk::Command press_cmd_, motion_cmd_, release_cmd_, hover_cmd_;
    std::vector<platform::tk::Binding> bindings_;
};

}  // namespace ui_tk
