// Labels of the older path's canvas scenes placed among their marks by the
// figures' label placement (draw::placement): every line, polygon, oval and
// arc is drawn through a Placer and kept as a mark; labels wait until the
// marks are down, then each takes the first of its places that meets no
// other label and no mark (inside the canvas), with a thin leader to its
// mark where it stands more than 14 px off.
//
//     post::scene::labels::Placer place(canvas, 620, 300);
//     place.line({84, 150, 556, 150}, draw::line_item("#1e293b", 6.0), true);
//     place.later({"member name", 0, "AB", "#334155", font, std::nullopt, {84, 150}, {556, 150},
//                  [](double w, double h) { return std::vector<draw::placement::Pt>{{320, 136}, {320, 164}}; }});
//     place.place_all();
//
// A label that may be left out (`may_drop`) is, where no place is free down
// to its smallest size; `dropped` counts them by group.  UI thread (any
// canvas).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/canvas_ops.hpp"
#include "draw/placement.hpp"

namespace post::scene::labels {

namespace pl = draw::placement;

// One label waiting for its place: its text and look, the mark it belongs
// to (a point, or a stretch of line from `a` to `b`), and its places
// (anchor points of the text, nearest first) for a text of the measured
// width and height.
struct Pending {
    const char* group = "label";
    int rank = 0;  // lower ranks choose their places first
    std::string text, fill;
    draw::Font font;
    std::optional<std::string> anchor;
    pl::Pt a, b;
    std::function<std::vector<pl::Pt>(double width, double height)> places;
    // Where no place is free: the smallest size (points) tried before a
    // covered place is taken, and whether the label is then left out.
    int min_size = 0;
    bool may_drop = false;
    double order = 0.0;  // within a rank, lower first
};

class Placer {
public:
    Placer(draw::CanvasOps& canvas, double width, double height) : canvas_(canvas), width_(width), height_(height) {}

    // Drawn and kept as marks (a member line also as a member segment).
    long long line(const std::vector<double>& coords, const draw::ItemOptions& o, bool member = false);
    long long polygon(const std::vector<double>& coords, const draw::ItemOptions& o);
    long long oval(const std::vector<double>& coords, const draw::ItemOptions& o);
    long long arc(const std::vector<double>& coords, const draw::ItemOptions& o);
    // A drawn item no label may cover (a title).
    void reserve(long long item);

    // `note_when_dropped`: said in the scene's note when the label is left
    // out (the value it would have shown, with what it belongs to).
    void later(Pending p, std::string note_when_dropped = {}) {
        pending_.emplace_back(std::move(p), std::move(note_when_dropped));
    }
    // Places every waiting label, rank by rank (by `order` within a rank,
    // else in the order they were handed in); a failure drops that label
    // alone.
    void place_all();

    pl::Stores st;
    std::map<std::string, int> dropped;  // labels left out for room, by group
    std::vector<std::string> dropped_notes;  // the notes of left-out labels that have one

    // A label this far from its mark (px) is joined to it by a leader, of
    // at most LEADER_MAX px.
    static constexpr double LEADER_FROM = 14.0, LEADER_MAX = 76.0;

private:
    void add_thick(pl::Pt a, pl::Pt b, double half);
    // False when the label was left out.
    bool place(const Pending& p);
    bool leader_clear(const Pending& p, const pl::Box& box) const;

    draw::CanvasOps& canvas_;
    double width_, height_;
    std::vector<std::pair<Pending, std::string>> pending_;
};

// The places of a label about a point: the point itself, then its
// `extra` places, then a ring of 8 places at each of `rings` steps of
// `step` px (above, below, left, right and the corners; sideways twice as
// far).
std::vector<pl::Pt> ring_about(pl::Pt c, double step, int rings, const std::vector<pl::Pt>& extra = {});

}  // namespace post::scene::labels
