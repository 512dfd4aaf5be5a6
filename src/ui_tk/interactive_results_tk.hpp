// The Interactive tab of the solution viewer: pick a quantity ("Show") and
// a member, then read the exact value under the pointer on its plot.
//
//     auto panel = std::make_unique<InteractiveResultsPanel>(viewer, viewer.interactive);
//     panel->refresh();   // after a change of the diagram colours
//
// `ResponsePlot` is the plot of one member response: grid, ticks, zero
// axis, a tinted area and the curve, drawn again at every size change; over
// it the pointer shows a crosshair, a dot on the curve and a value box, and
// the status strip repeats the reading.  The value comes from the
// response's exact evaluator, never from the samples.
//
// The panel owns its widgets (destroyed on every build) and its one plot;
// both die with the panel.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tk/bridge.hpp"
#include "post/member_response.hpp"
#include "ui_tk/interactive_results.hpp"

namespace ui_tk {

class SolutionViewer;

class ResponsePlot {
public:
    static constexpr std::array<int, 4> MARGINS{76, 28, 34, 58};  // left, right, top, bottom
    static constexpr const char* PROMPT = "Move the pointer over the diagram to inspect an exact value.";

    ResponsePlot(platform::tk::Interp& tk, const platform::tk::Widget& path, post::member_response::ResponseData data,
                 std::string colour);
    ~ResponsePlot();
    ResponsePlot(const ResponsePlot&) = delete;
    ResponsePlot& operator=(const ResponsePlot&) = delete;

    void redraw();
    double to_x(double local_x) const;
    double to_y(double value) const;
    void move(double pixel_x);
    void leave();

    struct Bounds {
        double left, right, top, bottom, y_min, y_max;
    };

    platform::tk::Interp& tk;
    platform::tk::Widget frame, canvas;
    post::member_response::ResponseData data;
    std::string colour;
    platform::tk::Var status;
    std::optional<Bounds> bounds;

private:
    std::vector<platform::tk::Binding> bindings_;
};

class InteractiveResultsPanel {
public:
    InteractiveResultsPanel(SolutionViewer& viewer, const platform::tk::Widget& parent);
    ~InteractiveResultsPanel();
    InteractiveResultsPanel(const InteractiveResultsPanel&) = delete;
    InteractiveResultsPanel& operator=(const InteractiveResultsPanel&) = delete;

    // Rebuilds the panel (responses included) for the held analysis; the
    // first quantity and its first member are shown again.
    void refresh();
    // Shows the plot of the chosen quantity and member.
    void show();
    // Whether the responses are worked out (on a worker thread, the panel
    // saying "Working out the diagrams…" meanwhile) and the panel shows
    // its pickers or its card.
    bool ready() const { return ready_; }
    static constexpr const char* WORKING = "Working out the diagrams\u2026";

    SolutionViewer& viewer;
    platform::tk::Widget parent;
    std::vector<std::unique_ptr<ResponsePlot>> plots;
    platform::tk::Var quantity_var, member_var;
    platform::tk::Widget quantity_box, member_box, holder;
    // The card shown instead of the pickers, when there is one.
    std::optional<std::string> message;
    std::vector<interactive_results::QuantityResponses> table;

private:
    struct Worked;
    void build();
    void poll(std::shared_ptr<Worked> worked, platform::tk::Widget outer);
    void finish(const platform::tk::Widget& outer);
    void card(const platform::tk::Widget& outer, const char* text);
    std::vector<platform::tk::Binding> bindings_;
    std::shared_ptr<std::atomic<int>> gen_ = std::make_shared<std::atomic<int>>(0);
    platform::tk::Timer poll_job_;
    bool ready_ = false;
};

}  // namespace ui_tk
