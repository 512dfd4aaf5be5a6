// Internal to the force diagram's files: what the tries that place a
// document figure's left-out values (figure_diagrams_document_tries.cpp)
// take from the search of one value's place on its leader
// (figure_diagrams_document.cpp).
#pragma once

#include "ui_tk/figure_diagrams_own_band.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

// An end value at a joint led to from its own band's outline instead of
// its ordinate's end (lead_at_cut, `from_band`).
struct BandLead {
    Pt lead, joint;      // where its leader starts; the joint its ordinate stands at
    std::string member;  // its diagram member
    // Farther along its band (farther_leads), tried where the
    // leader from `lead` runs over another fill too.
    std::vector<Pt> farther;
    // The leaders asked of (over_others), each with how far
    // it runs over other fills: the tries ask the same again.
    std::vector<std::pair<std::pair<Pt, Pt>, double>> asked;
};

// A leader given (its start and end) with its text's box, as drawn.
struct Led {
    Pt from, to;
    Box text;
};

// The figure and what the searches of place_left_out_on_leaders share
// with its tries: each a reference to the search's own, so that either
// side sees what the other changes.
struct LeftOutSearch {
    RenderContext& ctx;
    Canvas& d;
    const View& view;
    double s;
    std::vector<DiagramLabelRecord>& layout;
    const std::shared_ptr<LeaderAnswers>& answers;
    const std::map<std::string, std::pair<Pt, Pt>>& line_of;
    const box_grid::BoxGrid& line_grid;
    const std::vector<std::pair<Pt, Pt>>& member_lines;
    const bool& crowded;
    const double& reach;
    const double& touch;
    const FontSpec& font;
    std::vector<std::vector<Pt>>& alternatives;
    std::vector<bool>& keeps_end;
    std::vector<bool>& crossed_at;
    std::vector<bool>& refuse_far;
    std::vector<std::optional<BandLead>>& band_leads;
    const std::vector<bool>& shares_start;
    std::vector<Led>& given;
    std::vector<Led>& led;
    int& fine;
    std::vector<bool>& finer;
    std::vector<std::vector<Box>>& given_up;
    double& found_within;
    bool& strict;
    std::vector<bool>& strict_found_none;
    const std::vector<Pt>*& aim;
    // (The searches and tests of one value's place, as there.)
    std::function<bool(const Box&)> box_on_fill;
    std::function<double(std::size_t, const detail::LeaderFit&)> over_others;
    std::function<double(std::size_t, const detail::LeaderFit&)> over_fills;
    std::function<bool(const DiagramLabelRecord&, Pt)> nearer_far_end;
    std::function<const std::vector<Pt>&(std::size_t)> outline_for;
    std::function<bool(std::size_t, Pt)> outline_start;
    std::function<bool(Pt, Pt, const std::string&, const std::string&)> along_own_member;
    std::function<bool(const DiagramLabelRecord&)> nil_ordinate_of;
    std::function<bool(Pt, Pt)> crosses_led;
    std::function<bool(Pt, const Box&)> crosses_over_led;
    std::function<std::optional<detail::LeaderFit>(RenderContext&, const DiagramLabelRecord&, Pt)> find;
    const double& leaders_apart;
    std::vector<std::optional<std::vector<Pt>>>& near_outline_starts;
    bool& keep_apart;
    std::vector<bool>& yet_to_come;
    std::function<bool(Pt, Pt, Pt, Pt, bool)> run_together;
};

// The values taken in `order`, and again in other orders, each at the
// place `find` gives it on a copy of the figure's stores and a canvas kept
// aside: the best drawing replayed on the figure's canvas and its values'
// places written to the layout.
void place_by_tries(LeftOutSearch& search);

}  // namespace ui_tk::figure_render::diagram_parts
