// The figure renderer: one `render` turns a figure scene (the core::Value
// record of solution/scenes, keys in solution/scene_keys.hpp) into an RGB
// image — members, supports, cuts, stacked loads with labels kept clear of
// each other, joint letters, reactions, force diagrams with their values,
// dimensions, the deformed shape, the joint free-body diagram, and a legend
// band when load values had to be shortened to their names.
//
//     RgbImage img = figure_render::render(scene);             // 620 x 330
//     RgbImage big = figure_render::render(scene, 620, 330, 2);  // 1240 x 660
//
// Threads: every render makes its own RenderContext (palette snapshot,
// placed label boxes, member segments, legend, load cases, short-label
// mode) and passes it to every layer, so renders may run at the same time
// on any thread and need no lock.  Shared between renders are only the last
// good palette read from the preferences (behind its own mutex) and the
// font cache.  A render either returns the whole image or throws: scene
// errors (a missing required key: core::KeyError, wrong kinds:
// core::TypeError) and a drawing context in an error state.
//
// The figure's pixel sizes are given for s = 1 and multiplied by s; the
// image is trunc(width·s) x trunc(height·s) and never resampled to
// width x height.
//
// The renderer's headers: this one, its entry points; figure_scene.hpp,
// what a figure holds (the scene as read); figure_render_state.hpp, what
// one render shares between its layers (the context, the view);
// figure_render_detail.hpp, the renderer's own internals (its passes,
// symbols, label placement, fits and leaders), for the figure sources and
// their tests.
#pragma once

#include "core/value.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_render_state.hpp"
#include "ui_tk/figure_scene.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

// ---------------------------------------------------------------------------
// Entry points

// How a figure is drawn.  `document`: for a document's page (the paged
// layout, so the PDF and the printed pages, and the DOCX pictures), which
// a reader cannot zoom or turn to a table beside it: a label that finds
// no free place by its mark takes one farther off on a leader, then
// outside the structure on a leader, rather than be left out for room.
// `max_width` × `max_height` (base px): a document figure that still
// leaves labels out at the size asked is drawn larger, up to that size,
// its texts at their size, and the one leaving the fewest out is kept
// (render_on); its image is then that much larger.  At most the size
// asked: never larger.  Where that room is not enough for a few labels,
// a document figure is drawn on a larger canvas still and brought back to
// its size, its texts a little smaller.
// The canvas and the interactive views (not documents) may leave labels
// out and say how many.
struct RenderOptions {
    bool document = false;
    int max_width = 0;
    int max_height = 0;
    // The canvas is this many times the figure's size on the page, to be
    // brought back to it (render_on's last tries): a deformed shape's
    // letters may stand as far off their joints, in the canvas's pixels,
    // as the page's pixels let them.
    double drawn_larger = 1.0;
    // A truss's member forces still left out on the drawing kept stand
    // turned along their own steep bars, else are led out across the bars
    // round theirs (render_on's last tries).
    bool lead_across = false;
    // The note of the joint letters left out stands in the legend below
    // the figure, never on its foot: a view that writes the diagram's
    // values over the image itself (the Diagrams tab) puts them anywhere
    // in it.
    bool notes_below = false;
    // A document figure of a crowded truss's member forces may be drawn in
    // rows (detail::drawn_rows); false: drawn whole, in one row, as a page
    // tries it before it gives the figure the room its rows take.
    bool in_rows = true;
};

// The figure image of `scene`: trunc(width·s) x trunc(height·s) pixels, or
// trunc(w·s) x trunc(h·s) where a document figure grew to w × h
// (RenderOptions::max_width, max_height).
platform::gfx::RgbImage render(const core::Value& scene, int width = 620, int height = 330, double s = 1.0,
                               const std::vector<std::string>& highlights = {}, RenderOptions options = {});

// A figure's image and the size (base px) it was drawn at: width ×
// height, or the larger size a document figure grew to (RenderOptions).
struct GrownImage {
    platform::gfx::RgbImage image;
    int width = 0;
    int height = 0;
};
GrownImage render_grown(const core::Value& scene, int width, int height, double s,
                        const std::vector<std::string>& highlights = {}, RenderOptions options = {});
// The same figure laid out as render_grown lays it out, its size known,
// its painting left for later: `paint` gives the image render_grown would
// (on any thread, as often as asked).  What is kept meanwhile is what was
// drawn, not its pixels.  The size and the labels left out are returned as
// soon as they are final: the rounds of the layout after that point, which
// only move labels (a diagram's letters taken off its bands), are left to
// `finish`, and run by the first of `finish` or `paint` asked, once, on
// whichever thread asks (another asking meanwhile waits for that run; one
// stopped, LayoutCancelled, leaves them to the next).  The scene is kept
// by the drawing for them.
struct GrownDrawing {
    int width = 0;
    int height = 0;
    std::function<platform::gfx::RgbImage()> paint;
    // How many labels the drawing still leaves out for room (as
    // document_labels_left_out counts them for the same figure).
    std::int64_t left_out = 0;
    // Whether a truss's member forces were drawn in rows
    // (RenderOptions::in_rows), and whether some were led out across the
    // bars round their own (RenderOptions::lead_across) in the drawing kept.
    bool in_rows = false;
    bool led_across = false;
    // Runs the rounds left (as above); empty where none were left.
    std::function<void()> finish;
};
GrownDrawing layout_grown(core::Value scene, int width, int height, double s,
                          const std::vector<std::string>& highlights = {}, RenderOptions options = {});

// Threads a document figure's drawing may hand work to: the larger sizes
// it is likely to try next, drawn there side by side with the size it
// draws now, so that a crowded figure's growth (render_grown) takes about
// as long as its longest try rather than all of them one after another.
// The drawing takes each such try's result when it comes to that size, or
// draws the size itself where no thread has begun it; a try it does not
// come to is given up (one under way stops at its next stop point, and the
// drawing ends only once it has).  Each try is drawn as the drawing would
// draw it, on a canvas of its own: the figure is the same either way.
class SpareThreads {
public:
    virtual ~SpareThreads() = default;
    // Queues `job`, to be run once by one of the threads, or never.
    virtual void offer(std::function<void()> job) = 0;
};
// While one lives on a thread, the document figures drawn there hand
// tries to `spare` (null: to none).  `spare` outlives it, and runs or
// drops every job queued meanwhile.
class TriesAhead {
public:
    explicit TriesAhead(SpareThreads* spare);
    ~TriesAhead();
    TriesAhead(const TriesAhead&) = delete;
    TriesAhead& operator=(const TriesAhead&) = delete;
    static SpareThreads* current();

private:
    SpareThreads* outer_;
};

// Whether a structure whose joints span `across` and `high` (in one unit)
// is drawn flat, as a beam: its joints within 2 % of its length in height,
// level or sloping a little.  The view fits such a structure in a band of
// height (a whole beam within narrower side margins), its document figure
// grows by its legend's band rather than being brought back into the
// height asked, and a page's estimate of a figure's size asks the same of
// the scene's joints.
bool drawn_flat(double across, double high);

// The height a figure of `scene` drawn width × height (times s) wants
// added for the second row of its reaction values (0 when it needs none
// or has the room).
int reaction_rows_height(const core::Value& scene, int width, int height, double s = 1.0);

// The height a figure of `scene` drawn width × height (times s) wants
// added for the lines under its row of lengths that its short lengths'
// labels take, so that the structure keeps its size (0 when it needs none).
int chain_rows_height(const core::Value& scene, int width, int height, double s = 1.0);

// The size (base px) a document figure of `scene` drawn width × height
// (times s) is drawn at given room up to max_width × max_height: width ×
// height when it leaves nothing out there, else the larger size that
// leaves the fewest out (RenderOptions).  Measured with the real fonts,
// nothing drawn: a render at that size without room to grow draws the
// same figure.
std::pair<int, int> document_size(const core::Value& scene, int width, int height, double s,
                                  const std::vector<std::string>& highlights, int max_width, int max_height);

// How many labels (values, reactions, joint letters, load labels, member
// forces) a document figure of `scene` drawn width × height (times s),
// given room up to max_width × max_height, still leaves out; measured
// with the real fonts, nothing drawn.
std::int64_t document_labels_left_out(const core::Value& scene, int width, int height, double s,
                                      const std::vector<std::string>& highlights, int max_width, int max_height);
// Whether a document figure of `scene` drawn whole (a truss's member
// forces in one row, never in rows) width × height (times s), given room up
// to max_width × max_height, holds every label, each member force beside
// its own bar: none left out, none led out across the bars round its own.
bool document_whole_holds(const core::Value& scene, int width, int height, double s,
                          const std::vector<std::string>& highlights, int max_width, int max_height);

// How many member forces a render of `scene` at width × height (times s)
// leaves out for want of room; measured with the real fonts, nothing drawn.
std::int64_t member_forces_left_out(const core::Value& scene, int width = 620, int height = 330, double s = 1.0,
                                    const std::vector<std::string>& highlights = {});

// The x-extent (in the scene's units) of the part of a member-force
// figure's truss drawn `width` px wide, where only its left end is drawn
// (detail::drawn_part); none where the whole is.  The same at every scale.
std::optional<double> drawn_span(const core::Value& scene, int width);

// The width and height (in the scene's units) of a page's member-force
// figure drawn `width` px wide in rows (detail::drawn_rows); none where it
// is drawn in one row.  The same at every scale.
std::optional<std::pair<double, double>> drawn_rows_extent(const core::Value& scene, int width);
// How many parts on following figures a page draws a long truss's
// member-force figure `width` px wide in (detail::parts_of); 1 for any
// other figure.
int drawn_parts(const core::Value& scene, int width);
// Whether the part of a truss a scene draws (its "drawn_part" of the
// parts on following figures) holds a member the scene highlights (a
// zero-force member's figure); none where it highlights no member.
std::optional<bool> part_holds_highlight(const core::Value& scene);


// Where the diagram's value labels go, spread so that none sits on
// another; a label of a value not practically zero is kept where it has a
// place by its ordinate or on a leader, else marked left out.  Without
// a view, the view of a trunc(width·s) x trunc(height·s) render is used.
std::vector<DiagramLabelRecord> diagram_label_layout(const core::Value& scene, int width = 620, int height = 330,
                                                     double s = 1.0, const View* view = nullptr);
std::vector<DiagramLabelRecord> diagram_label_layout(const Scene& scene, const View& view, double s,
                                                     const RenderContext* marks = nullptr);

}  // namespace ui_tk::figure_render
