// The state one render shares between its layers: the palette, the
// legend, the diagram labels' records, the grid of covered cells, the
// render context (the label placement's stores and the rest) and the view
// of the figure (engineering coordinates to pixels).  figure_render.hpp
// tells the renderer's whole.
#pragma once

#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_scene.hpp"

#include <array>
#include <cmath>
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
// Palette and per-render state

struct Palette {
    Rgb ink{15, 23, 42};
    Rgb load{185, 28, 28};
    Rgb react{29, 78, 216};
    Rgb deform{124, 58, 237};
    Rgb tension{29, 78, 216};
    Rgb compression{185, 28, 28};
    Rgb hil{245, 158, 11};
    Rgb fade{203, 213, 225};
    Rgb dim{71, 85, 105};
    Rgb pos{22, 163, 74};
    Rgb neg{220, 38, 38};
    Rgb unknown{180, 83, 9};
};

inline constexpr Rgb MUTED_GREY{148, 163, 184};

struct LegendEntry {
    std::string text;
    Rgb color;
    bool operator==(const LegendEntry&) const = default;
};

// One value label of a force diagram, at its final place.
struct DiagramLabelRecord {
    std::string key;  // "<member>:<index in the member's labels>"
    std::string member;
    double x = 0.0;
    double y = 0.0;
    std::string text;
    double value = 0.0;
    double source_x = 0.0;  // end of the ordinate the label belongs to
    double source_y = 0.0;
    Rgb color;
    // The text's size as a fraction of the usual one: smaller where the
    // figure had no room for it by its ordinate.
    double size = 1.0;
    // Placed a short way off its ordinate: a leader joins the two, and
    // crosses no other label's leader.
    bool leader = false;
    // No place by its ordinate or on a leader is free of the others: the
    // figure leaves it out and says how many it leaves out.
    bool left_out = false;
    // Drawn on its white box over a band's fill, where no place beside the
    // bands was free: the last resort.
    bool over_fill = false;
    // An end value at a frame's knee set beside its own band's outline, off
    // the other members' bands: drawn without a leader (the outline leads
    // from it to its ordinate's end; a leader would run into the corner).
    bool beside_own_band = false;
    // Where its leader starts, if it has one: the ordinate's end, but for
    // an end value whose band is cut at its joint short of that end, a
    // point of its own band as washed.
    double lead_x = 0.0;
    double lead_y = 0.0;
    // Given again on a leader where, by its ordinate, it read as another
    // member's: a place so near its start that no leader is drawn is its
    // only where its text stands nearer its own band than any other's,
    // wherever along its member that start is.
    bool off_other_bands = false;
    // Drawn with its short leader (a value by its ordinate but more than
    // 14 px, times s, off it), once the figure is drawn.
    bool leader_drawn = false;
};

// Everything one render shares between its layers: the label placement's
// stores (placed, segments, marks, discs; draw/placement.hpp) and the rest.
class View;

// What a document figure's leader search asks first of each place it
// tries (detail::leader_place): whether anything drawn so far (a label's
// box, a mark, a member line, a diagram's band) covers a cell of a grid
// over the canvas, its cells 2 px (times s) a side, one bit each.  A place
// or a leader over a covered cell is refused without the exact tests, so
// that each place costs what its own box and leader cover, however many
// members the figure has; those it passes are tested exactly.  It takes
// what the stores gained since it last looked (they only grow).
class CoverGrid {
public:
    // Brings the grid up to the stores of `ctx` (a canvas W x H).
    void update(const draw::placement::Stores& ctx, double W, double H);
    // Marks the cells whose middles lie inside the convex quadrilateral
    // q[0..3] (a piece of a diagram's band).
    void cover_quad(const Pt (&q)[4]);
    // Whether any cell that `b` meets is covered.
    bool box_covered(const Box& b) const;
    // Whether any cell the segment a-b passes over is covered.  With
    // `by_rooms`, whether a and b lie in different closed sets of clear
    // cells (see label) is asked before the walk, the sets found where
    // they are not yet: worth it to a search that asks many segments from
    // one place.
    bool segment_covered(Pt a, Pt b, bool by_rooms = false) const;
    // Whether segment_covered(a, b) finds a's own cell covered, its first
    // test (true: the segment is covered; false: it may or may not be).
    // A search asks it of a place's leader before the place's box, which
    // costs more.
    bool start_covered(Pt a, Pt b) const {
        if (!ready_ || !(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x - a.x) && std::isfinite(b.y - a.y) &&
                         a.x >= 0.0 && a.y >= 0.0 && a.x < W_ && a.y < H_))
            return false;
        const auto cx = static_cast<std::int64_t>(a.x / cell_), cy = static_cast<std::int64_t>(a.y / cell_);
        return cx < cols_ && cy < rows_ && ((bits_[static_cast<std::size_t>(cy * words_ + cx / 64)] >> (cx % 64)) & 1U) != 0;
    }
    // Where a segment that starts `radius` from `c` (any way round) may end
    // for segment_covered to find it clear, as spans of distances from c
    // (ends included) in `spans`: within `radius` of c, or in one of the
    // closed sets of clear cells (see label) round c at that distance (a
    // walk from one leaves it only over a covered cell, and the canvas
    // only by the cells along its edge, which are in none).  False where
    // no such bound is known (some of those cells lie in an open set, or
    // too near the canvas's edge).
    bool ends_within(Pt c, double radius, std::vector<std::pair<double, double>>& spans) const;
    // Makes ahead what a search round `from` for boxes of half sides (hw,
    // hh) asks of the grid first: the grid grown for segment_covered's
    // walk, the middles of that size and the sets of clear cells round
    // `from` at `radius` (ends_within), from the second time it is asked
    // for them on.  A copy of the grid made after starts with them, and
    // brings them up to what it gains, rather than making its own: the
    // tries of a document diagram's values each search on a copy of the
    // figure's stores.  (What the searches find is the same either way.)
    void prepare(Pt from, double radius, double hw, double hh) const;

    // The cells where a box of half sides (hw, hh) centred at any point of
    // the cell certainly meets a covered cell (box_covered answers true for
    // it), as a grid of bits like the grid's own: a search that tries many
    // places for one box refuses most of them by one bit each.  Made for
    // each size asked, and kept while the grid gains few covered cells
    // since (a cell covered then still is: those it marks stay true; a box
    // by one covered since is refused by box_covered); then brought up to
    // date by the cells covered since, not made anew.
    class Middles {
    public:
        // Whether the box round `c` certainly meets a covered cell (false:
        // it may or may not).
        bool covered(Pt c) const {
            if (bits_.empty() || !(c.x >= 0.0 && c.y >= 0.0 && c.x < W_ && c.y < H_)) return false;
            const auto cx = static_cast<std::int64_t>(c.x / cell_), cy = static_cast<std::int64_t>(c.y / cell_);
            if (cx >= cols_ || cy >= rows_) return false;
            return ((bits_[static_cast<std::size_t>(cy * words_ + cx / 64)] >> (cx % 64)) & 1U) != 0;
        }
        // The grid's covered cells when it was made or last brought up to
        // date: it marks every cell that those cells' boxes reach.
        std::size_t made_at() const { return made_at_; }

    private:
        friend class CoverGrid;
        // The covered cells that count, as offsets from a middle's cell.
        std::int64_t lo_x_ = 0, hi_x_ = -1, lo_y_ = 0, hi_y_ = -1;
        double cell_ = 2.0, W_ = 0.0, H_ = 0.0;
        std::int64_t cols_ = 0, rows_ = 0, words_ = 0;
        std::size_t made_at_ = 0;  // the grid's covered cells when made
        std::size_t logged_at_ = 0;  // the grid's log of covered cells then (see log_)
        std::vector<std::uint64_t> bits_;
    };
    std::shared_ptr<const Middles> middles(double hw, double hh) const;

private:
    void cover_box(const Box& b);
    void cover_segment(Pt a, Pt b);
    void cover_cell(std::int64_t cx, std::int64_t cy);
    // Whether any cell of columns cx0…cx1 and rows cy0…cy1 (within the
    // grid, not empty) is covered.
    bool cells_covered(std::int64_t cx0, std::int64_t cy0, std::int64_t cx1, std::int64_t cy1) const;
    // The grid grown by 1, 2, 4, 8 and 16 cells each way (a cell is set
    // where a covered cell lies within that many of it, rows and columns
    // alike), one after another in `near_`, made again when first asked
    // after a cell was covered: a segment's walk passes over the points
    // that lie within the clear cells round the one it is at.
    // A grid grown so once and the cells covered since (`fresh_`) are
    // brought up to date by growing those cells alone: the same bits, at
    // the cost of the cells a label or leader covers, not of the canvas.
    static constexpr int NEAR_LEVELS = 5;
    void make_near() const;
    // The clear cells joined through their eight neighbours, each set of
    // them found when first asked, from one of its cells: a walk over the
    // points of a segment steps from a cell to one of its neighbours (or
    // off the canvas, by its edge), so that one from a set of cells to a
    // cell outside it meets a covered cell on the way.  Only sets closed
    // off by covered cells are kept (a set that reaches the cells by the
    // edge, or a cell of an open set, or grows past PART_MOST cells is
    // `OPEN`); label(c) is cell c's set, c clear.  A set once found is
    // kept while the grid only gains covered cells: the clear cells joined
    // to a cell then are among those found with it, so that a segment from
    // it to a cell not found with it still meets a covered cell.
    static constexpr std::uint32_t UNFOUND = 0, OPEN = 1;
    static constexpr std::size_t PART_MOST = std::size_t{1} << 12;
    std::uint32_t label(std::int64_t cx, std::int64_t cy) const;
    // Whether clear cells a and b (a's set closed) lie in different sets.
    bool parted(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) const;
    // Each cell's set, UNFOUND where not asked; shared by the copies of a
    // grid (with `extents_`) until one finds a set of its own.
    mutable std::shared_ptr<std::vector<std::uint32_t>> parts_;
    mutable std::uint32_t sets_ = OPEN;          // the last set found
    // A set's cells as found, in runs along a row: the row, its first and
    // last columns.
    struct Run {
        std::int64_t y, x0, x1;
    };
    mutable std::vector<Run> flood_;
    // Each closed set's cells' extent (columns, rows; ends included).
    struct Extent {
        std::int64_t x0, y0, x1, y1;
    };
    mutable std::shared_ptr<std::unordered_map<std::uint32_t, Extent>> extents_;
    // What prepare was asked for (a start, a radius and a size), and
    // whether it made them.
    mutable std::vector<std::pair<std::array<double, 5>, bool>> prepared_;
    // The boxes of cells covered since (each covered cell in one).
    mutable std::vector<Extent> fresh_;
    mutable std::size_t fresh_rows_ = 0;
    // Covers a cell: whether it was clear.
    bool set_cell(std::int64_t cx, std::int64_t cy);
    // Keeps a box of cells just covered for make_near.
    void note_fresh(const Extent& cells);
    // The boxes of cells covered, in order (each covered cell in one),
    // from the `log_from_`th on: a middles made before they were covered
    // is brought up to date by them alone (their cells' reach set), where
    // they are few.  A cell covered beside the last box's row or column
    // of cells, in line with it (a leader's cells, one after another),
    // lengthens that box.  (Past as many boxes as the grid has words, or
    // LOG_LEAST, the log starts again, and an older middles is made anew:
    // so many would mostly cost more than that.)
    void log_covered(const Extent& cells);
    // Middles `m` brought up to the grid as it stands (a copy where
    // another holds it), or none where the log no longer holds the boxes
    // covered since it was made, or they cost more than making it anew.
    std::shared_ptr<const Middles> brought_up(std::shared_ptr<const Middles> m) const;
    static constexpr std::size_t LOG_LEAST = 256;
    // (Its boxes in 32-bit cells: the grid's sides are far fewer.)
    struct Logged {
        std::int32_t x0, y0, x1, y1;
    };
    std::vector<Logged> log_;
    std::size_t log_from_ = 0;
    // The boxes a middles was made or brought up after (by their place
    // in the whole log): none of them is lengthened.
    mutable std::size_t log_sealed_ = 0;
    bool ready_ = false;
    mutable bool near_made_ = false;
    // near_ holds the grown grid as it stood before the cells in fresh_
    // were covered.
    mutable bool near_built_ = false;
    // The middles made for the last few sizes asked, oldest first (a copy
    // of the grid shares them: they never change).
    static constexpr std::size_t MIDDLES_KEPT = 12;
    mutable std::vector<std::shared_ptr<const Middles>> middles_;
    std::size_t covered_ = 0;  // cells covered
    mutable std::vector<std::uint64_t> near_;
    double cell_ = 2.0, W_ = 0.0, H_ = 0.0;
    std::int64_t cols_ = 0, rows_ = 0, words_ = 0;  // words_: 64-bit words per row
    std::vector<std::uint64_t> bits_;
    std::size_t placed_ = 0, segments_ = 0, marks_ = 0;
};

// What a document diagram's leader searches found in one drawing, kept
// for its later tries (figure_diagrams_document.cpp).
struct LeaderAnswers;
struct FoundMarks;

struct RenderContext : draw::placement::Stores {
    Palette palette;
    // A figure of a document (a page of the PDF, a DOCX picture): it leaves
    // no label out for room (see RenderOptions).
    bool document = false;
    // How many times larger than on the page a document figure is drawn,
    // to be brought back to its size (RenderOptions::drawn_larger).
    double drawn_larger = 1.0;
    // RenderOptions::lead_across.
    bool lead_across = false;
    // RenderOptions::notes_below.
    bool notes_below = false;
    // The cells a document figure's leader search finds covered.
    CoverGrid cover;
    // A document figure's last tries for the joint letters it still leaves
    // out (render_on): each letter with no place by its joint takes one
    // farther off on a leader from it; and the letters of `letters_first`
    // take their places before a diagram's values, which then keep off
    // them.
    bool letters_on_leaders = false;
    std::set<std::string> letters_first;
    // Where the letters of `letters_first` keep off, as off a label: the
    // values of the drawing they are drawn again from (but those to be
    // moved), so that a letter placed first takes another place beside
    // its joint rather than a value's.
    std::vector<Box> letters_keep_off;
    // The joints whose letters this pass left out, in the scene's order.
    std::vector<std::string> letters_missed;
    // The joints whose letters a document figure's pass put over a force
    // diagram's band where a place by the joint off the bands was taken
    // only by a label placed before the letter, in the scene's order.
    std::vector<std::string> letters_on_bands;
    // A document figure's end values whose leaders start nearer their
    // members' other ends' ordinates than their own, and the joints whose
    // letters' room alone kept such a value from a place by its own end
    // (the letter, placed after the values, would be pushed from its
    // joint): render_on draws the figure again with those letters placed
    // before the values.
    std::set<std::string> ends_far_tied;  // by their keys
    std::set<std::string> letters_for_ends;
    // The size (base px) the figure was drawn at: the size asked, or more
    // where a document figure grew to leave nothing out (render_on).
    int drawn_width = 0;
    int drawn_height = 0;
    // Whether the scene drawn is a beam's: its joints level or sloping a
    // little (drawn_flat).
    bool flat = false;
    // Whether a document figure of a truss's member forces was drawn in
    // rows (detail::drawn_rows).
    bool in_rows = false;
    bool collecting = false;  // the pass that finds the marks: no labels
    // Three or more point loads, all of one value: one whose name finds no
    // free place is left out (the legend gives the value and says how many
    // names are left out).
    bool uniform_point_loads = false;
    std::vector<LegendEntry> legend;                  // full texts of shortened labels
    std::map<std::string, std::string> cases;         // load name -> load case
    bool short_all = false;
    bool needs_short = false;
    // A pass whose drawing is thrown away once it needs the short labels
    // stops there (detail::ShortLabelsNeeded) instead of drawing the rest.
    bool stop_when_short = false;
    // The values of the distributed loads given once in the legend for all
    // the members they load, instead of a label on each ("w1–w6 = 15.00
    // kN/m on every beam"): a label's text after its name and " = ", or
    // the whole of one without a name.
    std::set<std::string> loads_in_legend;
    // Where the figure is crowded (its loads drawn on their members), a
    // label that finds no place off every other label and mark is left
    // out, and the legend says how many of each kind.
    bool leave_out = false;
    std::int64_t load_labels_left_out = 0;
    // The load labels written with their values ("P1 = 20.00 kN"): another
    // keeps off their lines, where the two would read as one text.
    std::vector<Box> load_values;
    // Every load label placed, by its name or with its value: another
    // keeps a gap of a few pixels off each, where two names side by side
    // would read as one ("P9P11").
    std::vector<Box> load_names;
    // The joint letters this pass placed: a reaction's value keeps off
    // their lines as well ("Ax = 2.68 kip A").
    std::vector<Box> letter_boxes;
    // The moment reactions' rings this pass drew (as chords), and those a
    // pass drawn before it drew, which its joint letters keep off: a ring
    // turned to leave a couple's name its room may come round where the
    // marks' pass, which writes no names, left a letter its place.
    std::vector<std::pair<Pt, Pt>> moment_rings;
    std::vector<std::pair<Pt, Pt>> rings_before;
    // The lever arms' lines this pass drew broken round a joint's letter
    // or a load's name (the moment point's letter by an arm's start
    // aside): each such line reads as two lines, two arms.  And the rows
    // (their lines, ticks and extension lines at the forces) the arms
    // would take were those letters and names off them, the nearest first
    // (each a choice of rows for the broken arms), for a pass drawn again
    // to keep its letters and names off: `arm_rows_before`, entered among
    // the marks from `arm_rows_from` on while those are placed.
    int arms_broken = 0;
    std::vector<std::vector<std::pair<Pt, Pt>>> arm_rows;
    std::vector<std::pair<Pt, Pt>> arm_rows_before;
    std::size_t arm_rows_from = 0;
    std::int64_t reactions_left_out = 0;
    // Reaction values this pass led, for want of any other place, to one
    // nearer another support's joint than their own.
    std::int64_t reactions_by_other = 0;
    // The shafts of the reaction arrows drawn (tail, tip): a member's value
    // keeps nearer its member than any of them.
    std::vector<std::pair<Pt, Pt>> reaction_arrows;
    // Those the marks' pass drew: the load labels, placed before the
    // reactions, keep off them.
    std::vector<std::pair<Pt, Pt>> reaction_shafts;
    // The size every reaction value is written at (a smaller one only
    // where it finds no place), and the smallest one this pass wrote.
    std::optional<double> reaction_size;
    double smallest_reaction_size = 0.0;
    // A pass whose drawing is thrown away once a reaction value is written
    // smaller than its size stops once one is written smaller at this size
    // or below (detail::ReactionWrittenSmaller; 0: never): one drawn again
    // with every value at the smallest one stops at the least size any
    // value takes, as no later value can make the smallest smaller; one
    // passed over outright at its own size.  The rest of it would be drawn
    // for nothing.
    double reaction_stop_size = 0.0;
    // The joint letters' places (point, box, font), in the order of the
    // scene's joints, kept by the first drawing pass for the second.
    std::shared_ptr<std::vector<std::tuple<Pt, Box, FontSpec>>> letters;
    // Labels this pass left out for room: member forces of a crowded force
    // diagram, joint letters of a crowded deformed shape.
    std::int64_t forces_left_out = 0;
    std::int64_t letters_left_out = 0;
    std::int64_t values_left_out = 0;  // of a force diagram
    // A document figure's force-diagram values given on leaders over
    // another member's fill, having no place whose leader runs over none.
    std::int64_t values_over_fills = 0;
    // Joint letters this pass wrote smaller than the figure's others, for
    // want of a free place at their size by their joints.
    std::int64_t letters_shrunk = 0;
    // How many joint letters this pass put on leaders from their joints
    // (letters_on_leaders).
    std::int64_t letters_led = 0;
    // The places the force diagram's values were given (for tests).
    std::vector<DiagramLabelRecord> diagram_layout;
    // The room the upright supports' symbols take below their joints
    // (their triangles or rollers and the hatching), which the members'
    // values keep off.
    std::vector<Box> support_symbols;
    // The view of the scene at `view_scene` kept from one pass to the next
    // of one render (the passes of a figure share its size and scale).
    const Scene* view_scene = nullptr;
    std::shared_ptr<const View> view;
    // Shared by the copies a diagram's tries draw on: see LeaderAnswers.
    std::shared_ptr<LeaderAnswers> leader_answers;
    // What the render that drew this found before its passes (the scene
    // as drawn and its marks), for a drawing of it again at its size.
    std::shared_ptr<const FoundMarks> found_marks;
};

// ---------------------------------------------------------------------------
// The view of one figure: engineering coordinates (y up) to pixels (y down).

class View {
public:
    View(const Scene& scene, int width, int height, double s = 1.0);
    Pt p(double x, double y) const { return Pt{ox + x * scale, oy - y * scale}; }
    Pt p(Pt q) const { return p(q.x, q.y); }
    // The joint's engineering point; core::KeyError for an unknown key.
    Pt at_node(const std::string& key) const;

    double s = 1.0;
    int width = 0, height = 0;  // of the figure, pixels
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    double stack_k = 1.0;
    double scale = 1.0;
    double ox = 0.0, oy = 0.0;
    std::map<std::string, Pt> node;
    // The first member of each key: its place in the scene's members.
    std::unordered_map<std::string, std::size_t> member;
    // The members at each joint key (their places in the scene's members,
    // in order): a joint's members are found without a scan of them all.
    std::unordered_map<std::string, std::vector<std::size_t>> joint_members;
    // Where a load on a member has not the room for its lanes and label
    // above it (the next member along the load's line is nearer), every
    // load is drawn on its member or joint: no lanes above the structure,
    // which then takes the figure's height, and the arrows no taller than
    // part of the room each one has.
    bool loads_on_members = false;
    // The room in pixels along the load's line, from the middle of each
    // loaded member to the next member it meets (absent: none).
    std::unordered_map<std::string, double> room;
    // A beam's vertical reactions (a flat structure with no row of
    // dimensions and its loads above it): their values keep to places that
    // read as their own support's, else take a row below the arrows, each
    // on a leader from its arrow.
    bool beam_reactions = false;
    // Those too close together for their values beside the arrows and in
    // one row below them: a second row is kept in the figure's height
    // where it fits.
    bool crowded_reactions = false;
    // How far that second row runs off the figure at this height (0: it
    // fits).
    double reaction_rows_short = 0.0;
    // The room (px) the bottom margin gained for the lines under the row of
    // lengths that its short lengths' labels take (0 where they need none).
    double chain_rows_room = 0.0;
    // Forces hang from the lowest joints: the row of dimensions keeps below
    // them as below vertical reaction arrows.
    bool hanging_below = false;
};

}  // namespace ui_tk::figure_render
