// What a document diagram's leader searches share over the tries of one
// drawing: the store of their answers and its switch for the tests, the
// drawing's bands as the searches see them, and the places round a start.
#include "ui_tk/figure_diagrams_answers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui_tk::figure_render {

namespace diagram_parts {

using namespace detail;

std::shared_ptr<LeaderAnswers> new_leader_answers() { return std::make_shared<LeaderAnswers>(); }

namespace {

std::atomic<bool> short_cuts_on{true};

}  // namespace

void set_leader_short_cuts(bool on) { short_cuts_on = on; }

bool leader_short_cuts() { return short_cuts_on; }

void answers_of_use_below(LeaderAnswers& answers, std::int64_t fewer_than, std::vector<std::string> missed) {
    answers.of_use_below = fewer_than;
    answers.missed_before = std::move(missed);
}

// (Made once for each start and text: the same each time asked.)
const std::vector<std::pair<double, Pt>>& places_round(Pt from, double w, double h, const Box& structure, double s,
                                                       double reach, Rings& rings) {
    const std::array<double, 10> key{from.x,       from.y,       w, h, structure.x0, structure.y0,
                                     structure.x1, structure.y1, s, reach};
    if (const auto kept = rings.places.find(key); kept != rings.places.end()) return kept->second;
    if (rings.places.size() >= Rings::PLACES_KEPT) rings.places.clear();
    std::vector<std::pair<double, Pt>> out;
    for (const auto& [r, o] : rings.of(w, h, s, reach)) out.push_back({r, {from.x + o.x, from.y + o.y}});
    std::vector<std::pair<double, Pt>> beyond;
    const double gap = 10.0 * s, step = std::max(0.5 * w, 8.0 * s);
    const double far = std::min(400.0 * s, reach);
    for (int row = 0; row < 4; ++row) {
        const double out_by = gap + row * (h + 4.0 * s);
        // (A row farther off than `far` across has no place within it.)
        const double above = structure.y0 - out_by - 0.5 * h, below = structure.y1 + out_by + 0.5 * h;
        const double left = structure.x0 - out_by - 0.5 * w, right = structure.x1 + out_by + 0.5 * w;
        for (int k = -24; k <= 24; ++k) {
            const double along = k * step;
            for (const Pt c : {Pt{from.x + along, above}, Pt{from.x + along, below}, Pt{left, from.y + along * h / w},
                               Pt{right, from.y + along * h / w}}) {
                if (std::fabs(c.x - from.x) > far || std::fabs(c.y - from.y) > far) continue;
                if (const double dist = std::hypot(c.x - from.x, c.y - from.y); dist <= far) beyond.push_back({dist, c});
            }
        }
    }
    std::stable_sort(beyond.begin(), beyond.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.insert(out.end(), beyond.begin(), beyond.end());
    return rings.places.emplace(key, std::move(out)).first->second;
}

// The store of what the leader searches of the drawing on `d` find, shared
// with its tries where `ctx` holds one for that drawing, else a fresh one.
std::shared_ptr<LeaderAnswers> answers_for(const RenderContext& ctx, const Canvas& d, const View& view,
                                           const Scene& scene, double s) {
    std::shared_ptr<LeaderAnswers> answers = ctx.leader_answers;
    if (!answers || (answers->diagram != nullptr &&
                     (answers->diagram != &*scene.diagram || answers->view != &view ||
                      answers->width != d.width() || answers->height != d.height() || answers->s != s ||
                      answers->lines_apart != ctx.lines_apart)))
        answers = new_leader_answers();
    if (answers->diagram == nullptr) {
        answers->diagram = &*scene.diagram, answers->view = &view;
        answers->width = d.width(), answers->height = d.height(), answers->s = s;
        answers->lines_apart = ctx.lines_apart;
    }
    return answers;
}


// The drawing's bands as its leader searches see them (see
// LeaderAnswers::Bands), made once for the store `answers`.
const LeaderAnswers::Bands& bands_of(LeaderAnswers& answers, const View& view, const Scene& scene, double s) {
    // The bands as drawn, which neither such a value nor its leader
    // crosses (found through a grid: a large frame has many).
    // (The same for every try of the drawing: made once.)
    if (!answers.bands) {
        LeaderAnswers::Bands made;
        // (Their cells over the figure in an array, found without hashing.)
        made.fill_grid = made.line_grid =
            box_grid::BoxGrid(40.0 * std::max(s, 0.25), Box{0.0, 0.0, static_cast<double>(view.width),
                                                             static_cast<double>(view.height)});
        double peak = 0.0;
        for (const DiagramMember* m : unique_members(*scene.diagram))
            for (const auto& [x, v] : m->points) peak = std::max(peak, std::fabs(v));
        const double amp = made.amp = peak > 0.0 ? ordinate_scale(view, *scene.diagram, s) : 0.0;
        // (Each cut at its joints as washed.)
        made.leads = lead_sides(view, *scene.diagram, amp, s);
        const CutSides cuts = cuts_of(made.leads);
        for (const DiagramMember* m : unique_members(*scene.diagram)) {
            if (view.node.count(m->i) == 0 || view.node.count(m->j) == 0 || m->points.empty()) continue;
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            if (L <= 0.0) continue;
            const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
            std::vector<Pt> poly, ords;
            for (const auto& [x, v] : m->points) {
                const Pt base = view.p(A.x + tx * x, A.y + ty * x);
                poly.push_back(base);
                ords.push_back({base.x - ty * v * amp, base.y - tx * v * amp});
            }
            // (The band's pieces, station to station, cover their cells.)
            for (std::size_t k = 1; k < poly.size(); ++k)
                made.pieces.push_back({{poly[k - 1], poly[k], ords[k], ords[k - 1]}});
            poly.insert(poly.end(), ords.rbegin(), ords.rend());
            if (const auto cut = cuts.find(m->member); cut != cuts.end())
                poly = clip_to(std::move(poly), cut->second);
            if (poly.size() < 3) continue;
            made.fills.push_back(std::move(poly));
            made.fill_member.push_back(m->member);
        }
        const std::vector<std::vector<Pt>>& fills = made.fills;
        box_grid::BoxGrid& fill_grid = made.fill_grid;
        made.structure = structure_box(view);
        for (std::size_t k = 0; k < fills.size(); ++k) {
            Box b{1e300, 1e300, -1e300, -1e300};
            for (const Pt& p : fills[k])
                b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
            fill_grid.insert(static_cast<std::uint32_t>(k), b);
            made.fill_boxes.push_back(b);
            // (The rows beyond the structure stand beyond its bands too.)
            Box& structure = made.structure;
            structure = {std::min(structure.x0, b.x0), std::min(structure.y0, b.y0),
                         std::max(structure.x1, b.x1), std::max(structure.y1, b.y1)};
        }
        // The members' lines and their own bands by member, found through
        // grids: each value's search costs what it passes.
        for (const DiagramMember* m : unique_members(*scene.diagram))
            if (view.node.count(m->i) != 0 && view.node.count(m->j) != 0) {
                const Pt A = view.p(view.at_node(m->i)), B = view.p(view.at_node(m->j));
                made.line_grid.insert(static_cast<std::uint32_t>(made.member_lines.size()), box_grid::span(A, B));
                made.member_lines.emplace_back(A, B);
                made.line_member.push_back(m->member);
                made.line_of[m->member] = {A, B};
            }
        for (std::size_t k = 0; k < fills.size(); ++k) made.fills_of[made.fill_member[k]].push_back(k);
        answers.bands = std::make_shared<const LeaderAnswers::Bands>(std::move(made));
    }
    return *answers.bands;
}

void cover_bands(RenderContext& ctx, const Canvas& d, const View& view, const Scene& scene, double s) {
    const std::shared_ptr<LeaderAnswers> answers = answers_for(ctx, d, view, scene, s);
    if (answers != ctx.leader_answers) return;
    ctx.cover.update(ctx, d.width(), d.height());
    for (const LeaderAnswers::Bands::Piece& piece : bands_of(*answers, view, scene, s).pieces)
        ctx.cover.cover_quad(piece.q);
    answers->bands_covered = true;
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
