// Internal to the figure renderer (src/ui_tk/figure_render*.cpp alone):
// what a render finds before its passes, a pass as it is kept to be drawn
// on again, and the passes (figure_render.cpp) that the drawings again of
// render_at and render_on (figure_render_again.cpp) run.
#pragma once

#include "ui_tk/figure_pass.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

// What a render finds before its passes, which depends on the size it
// draws at and not on how it places its labels: the scene as drawn at that
// size and its marks (collect_marks), with what they were found for.
struct FoundMarks {
    const core::Value* scene_value = nullptr;
    int W = 0, H = 0, rows_w = 0, rows_h = 0;
    double s = 1.0;
    bool document = false, in_rows = false, lead_across = false, notes_below = false;
    std::vector<std::string> highlights;
    std::shared_ptr<const Scene> scene;
    bool scene_in_rows = false;
    std::shared_ptr<const View> view;
    draw::placement::Indexed<draw::placement::Seg> marks;
    draw::placement::Indexed<draw::placement::Box> discs;
    std::vector<std::pair<Pt, Pt>> reaction_shafts;
    bool same(const core::Value* value, int w, int h, int rw, int rh, double scale, const RenderOptions& o,
              const std::vector<std::string>& hl) const {
        return scene_value == value && W == w && H == h && rows_w == rw && rows_h == rh && s == scale &&
               document == o.document && in_rows == o.in_rows && lead_across == o.lead_across &&
               notes_below == o.notes_below && highlights == hl;
    }
};

namespace detail {

// What the layers after the reactions' read of a pass's own (draw_pass).
struct PassTail {
    std::vector<AxialLabel> axial_labels;
    std::vector<Box> letters;
    std::string letters_note_text;
    bool letters_in_legend = false;
    std::optional<std::string> title;
    Pt title_at{};
    std::string part;
    std::optional<Pt> part_at;
};

// A pass as it stood before its reactions were drawn: the context, the
// canvas and the pass itself, copies bound to one another, to draw the
// rest again from there (its reactions' values at another size).  Taken
// once, never moved.
struct PassCheckpoint {
    bool taken = false;
    RenderContext ctx;
    std::unique_ptr<Canvas> canvas;
    std::optional<pass::FaintBeyond> faint;
    std::set<std::string> hl;
    std::shared_ptr<const View> view;
    std::optional<pass::Pass> ps;
    PassTail tail;
    int W = 0, H = 0;
};

// draw_pass, keeping in `keep` (where given and the canvas can be copied)
// the pass as it stood before its reactions.
int run_pass(RenderContext& ctx, Canvas& d, const Scene& scene, double s, const std::set<std::string>& highlights,
             PassCheckpoint* keep);

// The pass kept at `cp` drawn on from there, its reactions' values at
// `size` (stopped as `stop_size` says: RenderContext::reaction_stop_size):
// the context, the canvas and the legend band a whole pass at that size
// draws.
std::tuple<RenderContext, std::unique_ptr<Canvas>, int> resume_pass(const PassCheckpoint& cp,
                                                                     std::optional<double> size, const Scene& scene,
                                                                     double s, double stop_size);

// How many labels a drawing left out for room.
std::int64_t labels_left_out(const RenderContext& c);

}  // namespace detail

}  // namespace ui_tk::figure_render
