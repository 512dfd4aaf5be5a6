// What a document diagram's leader searches share over the tries of one
// drawing (figure_diagrams_document.cpp): the store of their answers, the
// drawing's bands as they see them and the places round their starts.
// Internal, for figure_diagrams*.cpp alone.
#pragma once

#include "ui_tk/figure_diagrams_parts.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

namespace diagram_parts {

// The rings' places round an ordinate's end (offsets from it, nearest
// first) for a text w by h (px), kept by its width: a figure's values take
// a few widths.
struct Rings {
    std::map<std::pair<double, double>, std::vector<std::pair<double, Pt>>> by_size;
    const std::vector<std::pair<double, Pt>>& of(double w, double h, double s, double reach) {
        auto [it, added] = by_size.try_emplace({w, h});
        if (added)
            for (double r = 20.0 * s; r <= std::min(200.0 * s, reach); r += std::max(h, 6.0 * s)) {
                const int count = std::clamp(
                    static_cast<int>(std::ceil(2.0 * std::numbers::pi * r / std::max(0.5 * w, 16.0 * s))), 8, 48);
                for (int k = 0; k < count; ++k) {
                    const double a = 2.0 * std::numbers::pi * k / count;
                    it->second.push_back({r, {r * std::cos(a), -r * std::sin(a)}});
                }
            }
        return it->second;
    }
    // The places round a start made so far (see places_round), by what
    // they were made from, bit for bit: the tries search from the same
    // starts again, and so do the drawing's tries with other neighbours
    // freed, which share them (LeaderAnswers::rings).  (A few dozen, each
    // some thousand places: past them it starts again.)
    static constexpr std::size_t PLACES_KEPT = 96;
    struct PlacesHash {
        std::size_t operator()(const std::array<double, 10>& k) const {
            std::uint64_t h = 1469598103934665603ull;
            for (const double v : k) h = (h ^ std::bit_cast<std::uint64_t>(v)) * 1099511628211ull;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    struct PlacesSame {
        bool operator()(const std::array<double, 10>& a, const std::array<double, 10>& b) const {
            for (std::size_t k = 0; k < a.size(); ++k)
                if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
            return true;
        }
    };
    std::unordered_map<std::array<double, 10>, std::vector<std::pair<double, Pt>>, PlacesHash, PlacesSame> places;
    // Whether a value's place reads as another member's (the search's
    // nearer_other), by the value (its layout index, where its leader
    // starts and its ordinate ends, and whether that end stays where it is
    // led to from along its band), its start, whether its own band counts
    // and the place's box, bit for bit: that depends on the figure's bands
    // alone, which the tries share (the drawing's tries with other
    // neighbours freed too), not on what they took.  (Some tens of
    // thousands: past them it starts again.)
    static constexpr std::size_t MISREAD_KEPT = std::size_t{1} << 17;
    using MisreadKey = std::array<std::uint64_t, 13>;
    struct MisreadHash {
        std::size_t operator()(const MisreadKey& k) const {
            std::uint64_t h = 1469598103934665603ull;
            for (const std::uint64_t w : k) h = (h ^ w) * 1099511628211ull;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<MisreadKey, bool, MisreadHash> misread;
    static MisreadKey misread_key(std::size_t n, Pt lead, Pt source, bool keeps_end, Pt at, bool own, const Box& b) {
        return {static_cast<std::uint64_t>(n),         std::bit_cast<std::uint64_t>(lead.x),
                std::bit_cast<std::uint64_t>(lead.y),  std::bit_cast<std::uint64_t>(source.x),
                std::bit_cast<std::uint64_t>(source.y), keeps_end ? 1u : 0u,
                std::bit_cast<std::uint64_t>(at.x),    std::bit_cast<std::uint64_t>(at.y),
                own ? 1u : 0u,                         std::bit_cast<std::uint64_t>(b.x0),
                std::bit_cast<std::uint64_t>(b.y0),    std::bit_cast<std::uint64_t>(b.x1),
                std::bit_cast<std::uint64_t>(b.y1)};
    }
};

}  // namespace diagram_parts

// The leader searches of a document diagram's values and what each found,
// over the tries of one drawing (its values' neighbours freed in turn, its
// values taken in other orders): see place_left_out_on_leaders.
struct LeaderAnswers {
    // A value a try took: its place, the background its label took and the
    // box of all it drew.
    struct Took {
        std::size_t n;  // by layout index
        detail::LeaderFit fit;
        std::optional<Box> placed;
        Box around;
    };
    // A search: of which value (as the layout gives it), from where, how
    // finely, with which places given up, with what drawn before it (the
    // stores as its try began, by `bases` index, and the values the try had
    // taken), what it found, and how far off what differs leaves it as it
    // was.
    struct Asked {
        std::size_t n;
        std::string key, member, text;
        Pt lead, source, at;
        bool keeps_end, crowded;
        int fine;
        std::vector<Box> given_up;
        double apart;
        std::size_t base;
        std::vector<Took> before;
        std::optional<detail::LeaderFit> found;
        // (Found on the rings round its start by its first look: the
        // nearest place there that nothing refused.)
        bool on_rings = false;
        // (Made keeping its leader apart from the others': see
        // place_left_out_on_leaders.)
        bool leaders_apart = false;
        std::vector<bool> yet_to_come;  // (so, the values placed after it)
    };
    // The drawing they belong to.
    const void* diagram = nullptr;
    const void* view = nullptr;
    int width = 0, height = 0;
    double s = 0.0;
    bool lines_apart = false;
    // The stores each try began with (each item a kind and a box, sorted).
    std::vector<std::vector<std::array<double, 5>>> bases;
    std::vector<Asked> asked;
    // (Each value's searches, by its layout index: their places in
    // `asked`, in the order asked.)
    std::vector<std::vector<std::size_t>> asked_of;
    // A drawing is of use only where it leaves out fewer values than this
    // (answers_of_use_below).
    std::int64_t of_use_below = std::numeric_limits<std::int64_t>::max();
    // The keys of the values that drawing left out.
    std::vector<std::string> missed_before;
    // The drawing's bands as the searches see them (the pieces that cover
    // the cover grid's cells, the outlines each cut at its joints, and
    // the cuts leaders start beyond), made by its first search.
    struct Bands {
        struct Piece {
            Pt q[4];
        };
        double amp = 0.0;
        diagram_parts::CutSides leads;
        std::vector<Piece> pieces;
        std::vector<std::vector<Pt>> fills;
        std::vector<std::string> fill_member;
        // (And the grids the searches find them and the members' lines
        // through, the structure's box grown over the bands.)
        box_grid::BoxGrid fill_grid{40.0}, line_grid{40.0};
        std::vector<Box> fill_boxes;
        Box structure;
        std::vector<std::pair<Pt, Pt>> member_lines;
        std::vector<std::string> line_member;
        std::map<std::string, std::pair<Pt, Pt>> line_of;
        std::map<std::string, std::vector<std::size_t>> fills_of;
    };
    std::shared_ptr<const Bands> bands;
    // The places round the searches' starts and whether a place reads as
    // another member's, each made once for the drawing.
    diagram_parts::Rings rings;
    // Whether their pieces cover their cells on the cover grid of every
    // copy of the stores drawn with this store (cover_bands).
    bool bands_covered = false;
};

namespace diagram_parts {

// A value's places, nearest first, as leader_place tries them (rings round
// its ordinate's end, then rows beyond the structure), within `reach` of it.
// (Made once for each start and text: the same each time asked.)
const std::vector<std::pair<double, Pt>>& places_round(Pt from, double w, double h, const Box& structure, double s,
                                                       double reach, Rings& rings);

// The store of what the leader searches of the drawing on `d` find, shared
// with its tries where `ctx` holds one for that drawing, else a fresh one.
std::shared_ptr<LeaderAnswers> answers_for(const RenderContext& ctx, const Canvas& d, const View& view,
                                           const Scene& scene, double s);

// The drawing's bands as its leader searches see them (see
// LeaderAnswers::Bands), made once for the store `answers`.
const LeaderAnswers::Bands& bands_of(LeaderAnswers& answers, const View& view, const Scene& scene, double s);

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
