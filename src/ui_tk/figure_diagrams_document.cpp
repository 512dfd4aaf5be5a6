// The values of a document figure's force diagram that the layout left
// out for room (figure_diagrams_layout.cpp), given on longer leaders: the
// search of each one's place, as any label's (leader_place), else through
// its own band, on its own side of its member, or last across its own
// member, and the tests its leader meets; the tries that take the values
// in turn are in figure_diagrams_document_tries.cpp.
#include "ui_tk/figure_diagrams_document.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

namespace diagram_parts {

using namespace detail;
using pass::DrawnAside;
using pass::grow;

namespace {

// How much of segment a-b runs along the outline of `poly` (on one of its
// edges, to a millionth of a pixel), its runs (band_runs) telling which
// edges lie near: drawn there, a leader lies half over the fill, which
// length_inside, counting what lies strictly inside, leaves out.
double length_along_outline(Pt a, Pt b, const std::vector<Pt>& poly, const std::vector<Box>& runs) {
    const std::size_t n = poly.size();
    const double dx = b.x - a.x, dy = b.y - a.y, L = std::hypot(dx, dy);
    if (n < 3 || !(L > 0.0)) return 0.0;
    const Box span = box_grid::span(a, b);
    const auto off_line = [&](Pt p) { return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / L; };
    double along = 0.0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box& e = runs[r];
        if (e.x1 < span.x0 || e.x0 > span.x1 || e.y1 < span.y0 || e.y0 > span.y1) continue;
        for (std::size_t k = r * BAND_RUN; k < std::min(n, (r + 1) * BAND_RUN); ++k) {
            const Pt p = poly[k], q = poly[k == 0 ? n - 1 : k - 1];
            if (off_line(p) > 1e-6 || off_line(q) > 1e-6) continue;
            const double tp = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (L * L);
            const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / (L * L);
            along += std::max(0.0, std::min(1.0, std::max(tp, tq)) - std::max(0.0, std::min(tp, tq))) * L;
        }
    }
    return along;
}

}  // namespace

void place_left_out_on_leaders(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s,
                               std::vector<DiagramLabelRecord>& layout) {
    // A document figure leaves no value out: each with no place by its
    // ordinate takes the nearest free place a leader from its ordinate's
    // end reaches over no mark, label or leader, farther out or beyond the
    // structure; only where the figure has none is it left out.
    const auto left_out =
        std::count_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) { return r.left_out; });
    if (left_out == 0) return;
    ctx.cover.update(ctx, d.width(), d.height());
    {
        Box structure = structure_box(view);
        // (Kept for the drawing's later tries where the stores are shared,
        // else for this one's.)
        const std::shared_ptr<LeaderAnswers> answers = answers_for(ctx, d, view, scene, s);
        const LeaderAnswers::Bands& bands = bands_of(*answers, view, scene, s);
        // (Where the drawing's tries share them, the stores they copy
        // have their cells covered already: see cover_bands.)
        if (!(answers == ctx.leader_answers && answers->bands_covered))
            for (const LeaderAnswers::Bands::Piece& piece : bands.pieces) ctx.cover.cover_quad(piece.q);
        const std::vector<std::vector<Pt>>& fills = bands.fills;
        const std::vector<std::string>& fill_member = bands.fill_member;  // each fill's member
        const double amp = bands.amp;
        const CutSides& leads = bands.leads;
        const box_grid::BoxGrid& fill_grid = bands.fill_grid;
        const std::vector<Box>& fill_boxes = bands.fill_boxes;
        structure = bands.structure;
        const std::vector<std::pair<Pt, Pt>>& member_lines = bands.member_lines;
        const std::vector<std::string>& line_member = bands.line_member;  // each line's member
        const std::map<std::string, std::pair<Pt, Pt>>& line_of = bands.line_of;
        const box_grid::BoxGrid& line_grid = bands.line_grid;
        const std::map<std::string, std::vector<std::size_t>>& fills_of = bands.fills_of;
        // The distance from box b to fill k (0 where they meet), as
        // box_to_band tells it: exact within `within`, else beyond it.
        std::vector<std::vector<Box>> fill_runs;
        for (const std::vector<Pt>& f : fills) fill_runs.push_back(band_runs(f));
        const auto box_to_fill = [&](const Box& b, std::size_t k, double within) {
            return box_to_band(b, fills[k], fill_runs[k], within);
        };
        // Whether a leader from a to b runs over a fill, each asked
        // exactly: over its own member's past its first 4 px (times s: it
        // starts on its ordinate's end), over others' anywhere (but that
        // its start on its own band's edge at a cut may touch the band
        // beyond the cut, by half a pixel in all: see through_own_band).
        const auto leader_through_fill = [&](Pt a, Pt b, const std::string& own, const std::string& own_too) {
            const double L = std::hypot(b.x - a.x, b.y - a.y), start = 4.0 * s, touch = 0.5 * std::max(1.0, s);
            const Pt past{a.x + (b.x - a.x) * start / L, a.y + (b.y - a.y) * start / L};
            const Box span = box_grid::span(a, b);
            double over = 0.0;
            return fill_grid.visit(span, [&](std::uint32_t k) {
                const Box& e = fill_boxes[k];
                if (e.x0 > span.x1 || span.x0 > e.x1 || e.y0 > span.y1 || span.y0 > e.y1) return false;
                if (fill_member[k] == own || fill_member[k] == own_too)
                    return L > start && runs_inside(past, b, fills[k], fill_runs[k]);
                over += length_inside(a, b, fills[k], fill_runs[k], touch - over);
                return over > touch;
            });
        };
        // (The whole box: a band's corner where it is cut at a joint may
        // reach into the box between any points sampled along its edges.)
        // (Each box's answer kept, bit for bit, for the tries, which ask
        // the same places again: up to a few tens of thousands of boxes.)
        struct BoxBits {
            std::size_t operator()(const std::array<std::uint64_t, 4>& k) const {
                std::uint64_t h = 1469598103934665603ull;
                for (const std::uint64_t w : k) h = (h ^ w) * 1099511628211ull;
                return static_cast<std::size_t>(h ^ (h >> 29));
            }
        };
        const auto box_on_fill = [&, kept = std::make_shared<std::unordered_map<std::array<std::uint64_t, 4>, bool, BoxBits>>()](
                                     const Box& b) {
            // (Whether it meets a fill is asked within no distance, the short
            // cuts on: box_to_band finds it so as within any.)
            const auto exact = [&] {
                const double within = leader_short_cuts() ? 0.0 : 1.0;
                return fill_grid.visit(b, [&](std::uint32_t k) { return box_to_fill(b, k, within) <= 0.0; });
            };
            if (!leader_short_cuts()) return exact();
            if (kept->size() >= (std::size_t{1} << 15)) kept->clear();
            const auto [it, fresh] = kept->try_emplace({std::bit_cast<std::uint64_t>(b.x0), std::bit_cast<std::uint64_t>(b.y0),
                                                        std::bit_cast<std::uint64_t>(b.x1), std::bit_cast<std::uint64_t>(b.y1)});
            if (fresh) it->second = exact();
            return it->second;
        };
        // Whether member `name` gives the value `text` at joint J too.
        std::map<std::string, const DiagramMember*> member_of;
        for (const DiagramMember* d : unique_members(*scene.diagram)) member_of.try_emplace(d->member, d);
        // Member `name` as drawn: its ends and length, none where it is not
        // drawn or has no length.
        struct DrawnMember {
            const DiagramMember* m;
            Pt A, B;
            double L;
        };
        const auto drawn_member = [&](const std::string& name) -> std::optional<DrawnMember> {
            const auto found = member_of.find(name);
            const DiagramMember* m = found == member_of.end() ? nullptr : found->second;
            if (m == nullptr || view.node.count(m->i) == 0 || view.node.count(m->j) == 0) return std::nullopt;
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            if (L <= 0.0) return std::nullopt;
            return DrawnMember{m, A, B, L};
        };
        const auto same_at = [&](const std::string& name, Pt J, const std::string& text) {
            const auto d = drawn_member(name);
            if (!d) return false;
            const DiagramMember* m = d->m;
            const Pt A = d->A, B = d->B;
            const double L = d->L;
            return std::any_of(m->labels.begin(), m->labels.end(), [&](const DiagramLabel& l) {
                const Pt p = view.p(A.x + (B.x - A.x) * l.x / L, A.y + (B.y - A.y) * l.x / L);
                return l.text == text && std::hypot(p.x - J.x, p.y - J.y) < 0.5;
            });
        };
        // Whether member `name` gives the value `text` at joint J for a
        // value whose ordinate ends at `tip` too, as the eye reads it: its
        // ordinate ends there too (a member in line), or goes within 60
        // degrees of its way (a ridge).  At a knee each stands by its own.
        const auto gives_too = [&](const std::string& name, Pt J, const std::string& text, Pt tip) {
            const auto d = drawn_member(name);
            if (!d) return false;
            const DiagramMember* m = d->m;
            const Pt A = d->A, B = d->B;
            const double L = d->L;
            const double own = std::hypot(tip.x - J.x, tip.y - J.y);
            return std::any_of(m->labels.begin(), m->labels.end(), [&](const DiagramLabel& l) {
                const Pt p = view.p(A.x + (B.x - A.x) * l.x / L, A.y + (B.y - A.y) * l.x / L);
                if (l.text != text || std::hypot(p.x - J.x, p.y - J.y) >= 0.5) return false;
                const Pt e{p.x - (B.y - A.y) / L * l.value * amp, p.y - (B.x - A.x) / L * l.value * amp};
                if (std::hypot(e.x - tip.x, e.y - tip.y) < 3.0 * s) return true;
                const double theirs = std::hypot(e.x - p.x, e.y - p.y);
                return own < 0.5 || theirs < 0.5 || ((e.x - p.x) * (tip.x - J.x) + (e.y - p.y) * (tip.y - J.y)) / (own * theirs) > 0.5;
            });
        };
        std::vector<Pt> joint_points;
        box_grid::BoxGrid joint_grid(40.0 * std::max(s, 0.25),
                                     Box{0.0, 0.0, static_cast<double>(view.width), static_cast<double>(view.height)});
        for (const auto& [key, q] : view.node) {
            const Pt J = view.p(q);
            joint_grid.insert(static_cast<std::uint32_t>(joint_points.size()), {J.x, J.y, J.x, J.y});
            joint_points.push_back(J);
        }
        std::vector<Pt> supported;  // the supported joints
        for (const SceneSupport& sup : scene.supports)
            if (const auto it = view.node.find(sup.node); it != view.node.end()) supported.push_back(view.p(it->second));
        // A leader longer than this leads the eye too far from its value's
        // ordinate to read as its (and a longer search costs more).
        const double reach = LEADER_REACH * s;
        const FontSpec font{std::trunc(FIGURE_LABEL_SIZE * s), "sans", "bold"};
        // A value the same all along its member (an axial force) reads as
        // its own from an ordinate anywhere along it: one with no place
        // from the ordinate it was given at (buried under the bands of the
        // members crossing or meeting it there) is tried from others along
        // its member, nearest the middle first, once every value has been
        // tried from its own (`alternatives`, by layout index).
        // (Only a value of a member that another crosses without a joint,
        // or whose ordinate's end lies in another member's band, from the
        // first two ordinates along it that lie in none: one left out for
        // the crowd of a large frame's values finds no more room elsewhere
        // along its member, and would cost the search again at each.)
        std::vector<std::vector<Pt>> alternatives(layout.size());
        std::vector<bool> keeps_end(layout.size(), false);  // led to from along its band: its ordinate's end stays
        std::vector<bool> crossed_at(layout.size(), false);  // given all along a member another crosses
        // (A large frame's crowd, whose values mostly find no place on
        // leaders either, leads each from its ordinate's end as drawn, in
        // one search: see CROWDED_LEFT_OUT.)
        const bool crowded =
            static_cast<std::size_t>(std::count_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) {
                return r.left_out;
            })) > CROWDED_LEFT_OUT;
        if (crowded)
            for (DiagramLabelRecord& r : layout)
                if (r.left_out) r.lead_x = r.source_x, r.lead_y = r.source_y;
        std::map<std::string, const DiagramMember*> diagram_member;
        for (const DiagramMember* m : unique_members(*scene.diagram)) diagram_member[m->member] = m;
        for (std::size_t n = 0; n < layout.size(); ++n) {
            const DiagramLabelRecord& r = layout[n];
            if (!r.left_out) continue;
            const Pt at{r.lead_x, r.lead_y};
            const std::string member = r.key.substr(0, r.key.rfind(':'));
            const auto dm = diagram_member.find(member);
            if (dm == diagram_member.end()) continue;
            const auto own = line_of.find(member);
            const bool crossed = own != line_of.end() && [&] {
                const Pt A = own->second.first, B = own->second.second;
                return line_grid.visit(box_grid::span(A, B), [&](std::uint32_t k) {
                    const auto& [P, Q] = member_lines[k];
                    for (const Pt& e : {P, Q})
                        for (const Pt& o : {A, B})
                            if (std::hypot(e.x - o.x, e.y - o.y) < 1.0 * s) return false;
                    return draw::placement::segments_cross(A, B, P, Q);
                });
            }();
            const auto buried = [&](Pt p) {
                return fill_grid.visit({p.x, p.y, p.x, p.y}, [&](std::uint32_t k) {
                    return fill_member[k] != member && fill_member[k] != r.member &&
                           inside_band(p, fills[k], fill_runs[k]);
                });
            };
            if (crossed) {
                alternatives[n] = constant_ordinates(view, *dm->second, r, amp);
                crossed_at[n] = !alternatives[n].empty();
            } else if (buried(at)) {
                std::vector<Pt>& open = alternatives[n];
                for (const Pt& p : constant_ordinates(view, *dm->second, r, amp))
                    if (open.size() < 2 && !buried(p)) open.push_back(p);
            }
            // An end value led to from inside its own band, cut at its
            // joint short of its ordinate's end, is tried from farther
            // along that band too; it is that end's still.
            if (alternatives[n].empty() && (r.lead_x != r.source_x || r.lead_y != r.source_y))
                if (const auto cut = leads.find(member); cut != leads.end()) {
                    alternatives[n] =
                        farther_leads(*dm->second, r.value, {r.source_x, r.source_y}, at, view, cut->second, amp, s);
                    keeps_end[n] = !alternatives[n].empty();
                }
        }
        // An end value at a joint whose leader from its ordinate's end
        // runs over another member's fill is led to from its own band's
        // outline instead (lead_at_cut, `from_band`), where a place from
        // there runs over none (but by its start, as a place's leader may):
        // `band_leads`, by layout index; it is that end's still.
        std::vector<std::optional<BandLead>> band_leads(layout.size());
        for (std::size_t n = 0; n < layout.size(); ++n) {
            const DiagramLabelRecord& r = layout[n];
            if (!r.left_out || !alternatives[n].empty() || r.lead_x != r.source_x || r.lead_y != r.source_y) continue;
            const std::string member = r.key.substr(0, r.key.rfind(':'));
            const auto dm = diagram_member.find(member);
            const auto cut = leads.find(member);
            const auto own = line_of.find(member);
            if (dm == diagram_member.end() || own == line_of.end() || r.value == 0.0) continue;
            const auto [A, B] = own->second;
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            if (L <= 0.0) continue;
            // (A positive ordinate's way on the figure, square to its member.)
            const double sign = r.value > 0.0 ? 1.0 : -1.0;
            const Pt out_dir{sign * (B.y - A.y) / L, -sign * (B.x - A.x) / L};
            const Pt end{r.source_x, r.source_y};
            const double ordinate = std::fabs(r.value) * amp;
            const Pt foot{end.x - out_dir.x * ordinate, end.y - out_dir.y * ordinate};
            const Pt J = std::hypot(foot.x - A.x, foot.y - A.y) < std::hypot(foot.x - B.x, foot.y - B.y) ? A : B;
            // (At a joint where no cut meets its band, a beam's over a
            // support or a hinge, whose neighbour meets it straight on, its
            // side is that of the line through the joint square to its
            // member: its band's outline is led to from just inside it.)
            std::vector<KneeSide> square;
            const bool cut_here = cut != leads.end() && std::any_of(cut->second.begin(), cut->second.end(), [&](const KneeSide& h) {
                                      return std::hypot(h.J.x - J.x, h.J.y - J.y) < 0.5;
                                  });
            // (Only where another member meets it there: elsewhere no
            // other fill is near its end.)
            const bool met = !cut_here && line_grid.visit({J.x, J.y, J.x, J.y}, [&](std::uint32_t k) {
                const auto& [P, Q] = member_lines[k];
                return line_member[k] != member &&
                       (std::hypot(P.x - J.x, P.y - J.y) < 0.5 || std::hypot(Q.x - J.x, Q.y - J.y) < 0.5);
            });
            if (!cut_here && !met) continue;
            if (!cut_here) {
                const Pt in{(J.x == A.x && J.y == A.y ? 1.0 : -1.0) * (B.x - A.x) / L,
                            (J.x == A.x && J.y == A.y ? 1.0 : -1.0) * (B.y - A.y) / L};
                square.push_back(KneeSide{J, {in.y, -in.x}, 1.0, false});
            }
            if (const auto p = lead_at_cut(*dm->second, r.value, end, out_dir, view, cut_here ? cut->second : square, amp, s, true);
                p && std::hypot(p->x - end.x, p->y - end.y) > 0.5) {
                band_leads[n] = BandLead{*p, J, member,
                                         farther_leads(*dm->second, r.value, end, *p, view, cut_here ? cut->second : square, amp, s), {}};
                keeps_end[n] = true;
            }
        }
        // An end value whose ordinate's end, where its leader would start,
        // lies within 2 px (times s) of another member's value's there
        // (two small end moments under a knee's dot) reads as neither
        // member's: it is led to from its band lead first, inside its own
        // band and apart from the other's start (`shares_start`, by
        // layout index).
        std::vector<bool> shares_start(layout.size(), false);
        for (std::size_t n = 0; n < layout.size(); ++n) {
            if (!band_leads[n]) continue;
            const DiagramLabelRecord& r = layout[n];
            const std::string_view member = std::string_view(r.key).substr(0, r.key.rfind(':'));
            shares_start[n] = std::any_of(layout.begin(), layout.end(), [&](const DiagramLabelRecord& o) {
                return &o != &r && (o.left_out || o.leader) &&
                       std::string_view(o.key).substr(0, o.key.rfind(':')) != member &&
                       std::hypot(o.lead_x - r.lead_x, o.lead_y - r.lead_y) < 2.0 * s;
            });
        }
        // How far value n's leader f runs over the fills of the members
        // that give no such value at its joint (more than `touch` at most).
        const double touch = 0.5 * std::max(1.0, s);
        const auto over_others = [&](std::size_t n, const LeaderFit& f) {
            BandLead& b = *band_leads[n];
            for (const auto& [leader, over] : b.asked)
                if (leader.first == f.from && leader.second == f.to) return over;
            const DiagramLabelRecord& r = layout[n];
            const Box span = box_grid::span(f.from, f.to);
            double over = 0.0;
            fill_grid.visit(span, [&](std::uint32_t k) {
                const Box& e = fill_boxes[k];
                if (e.x0 > span.x1 || span.x0 > e.x1 || e.y0 > span.y1 || span.y0 > e.y1 || fill_member[k] == b.member ||
                    fill_member[k] == r.member || same_at(fill_member[k], b.joint, r.text))
                    return false;
                over += length_inside(f.from, f.to, fills[k], fill_runs[k], touch - over);
                return over > touch;
            });
            b.asked.push_back({{f.from, f.to}, over});
            return over;
        };
        // Any value's leader is measured so too (its joint: the one its
        // ordinate's foot stands at, if any), where it has no band lead;
        // one that runs over another member's fill is led to from a point
        // of its own band's outline near its ordinate's end instead
        // (`outline_starts`, nearest first), where a place from there runs
        // over none: its ordinate's end stays.
        const auto over_fills = [&](std::size_t n, const LeaderFit& f) {
            const DiagramLabelRecord& r = layout[n];
            const std::string member = r.key.substr(0, r.key.rfind(':'));
            Pt J{std::numeric_limits<double>::quiet_NaN(), 0.0};
            if (const auto own = line_of.find(member); own != line_of.end()) {
                const auto [A, B] = own->second;
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const double ts = L > 0.0 ? ((r.source_x - A.x) * (B.x - A.x) + (r.source_y - A.y) * (B.y - A.y)) / L : -1.0;
                if (L > 0.0 && std::fabs(ts) <= 2.0 * s) J = A;
                if (L > 0.0 && std::fabs(ts - L) <= 2.0 * s) J = B;
            }
            const auto over_from = [&](Pt a, Pt b) {
                const Box span = grow(box_grid::span(a, b), 1.0, 1.0);
                double over = 0.0;
                fill_grid.visit(span, [&](std::uint32_t k) {
                    const Box& e = fill_boxes[k];
                    if (e.x0 > span.x1 || span.x0 > e.x1 || e.y0 > span.y1 || span.y0 > e.y1 || fill_member[k] == member ||
                        fill_member[k] == r.member || (std::isfinite(J.x) && same_at(fill_member[k], J, r.text)))
                        return false;
                    over += length_inside(a, b, fills[k], fill_runs[k], touch - over);
                    // (And along its outline: see length_along_outline.)
                    if (over <= touch) over += length_along_outline(a, b, fills[k], fill_runs[k]);
                    return over > touch;
                });
                return over;
            };
            double over = over_from(f.from, f.to);
            // (Nor along another fill's edge, past its first 4 px, times
            // s: drawn a pixel wide, it runs over that fill as much as
            // beside it.)
            const double L = std::hypot(f.to.x - f.from.x, f.to.y - f.from.y);
            if (over <= touch && L > 4.0 * s) {
                const Pt u{(f.to.x - f.from.x) / L, (f.to.y - f.from.y) / L};
                const Pt a{f.from.x + u.x * 4.0 * s, f.from.y + u.y * 4.0 * s};
                for (const double side : {-0.75, 0.75}) {
                    const Pt off{-u.y * side, u.x * side};
                    over = std::max(over, over_from({a.x + off.x, a.y + off.y}, {f.to.x + off.x, f.to.y + off.y}));
                }
            }
            return over;
        };
        // Whether a leader from p would tie end value r to the other end of
        // its member: p stands as near that end's ordinate (from its joint
        // out to its end) as its own, or nearer, where the two ends' values
        // differ.  A student checking the joint reads the value at the end
        // its leader starts by.
        const auto nearer_far_end = [&](const DiagramLabelRecord& r, Pt p) {
            const auto dm = diagram_member.find(r.key.substr(0, r.key.rfind(':')));
            if (dm == diagram_member.end() || dm->second->points.size() < 2 || r.value == 0.0) return false;
            const DiagramMember& m = *dm->second;
            if (view.node.count(m.i) == 0 || view.node.count(m.j) == 0) return false;
            const Pt A = view.at_node(m.i), B = view.at_node(m.j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            if (L <= 0.0) return false;
            const Pt up{-(B.y - A.y) / L, -(B.x - A.x) / L};  // a positive ordinate's way, pixels
            const Pt end{r.source_x, r.source_y};
            const Pt foot{end.x - up.x * r.value * amp, end.y - up.y * r.value * amp};
            const Pt pa = view.p(A), pb = view.p(B);
            const bool at_i = std::hypot(pa.x - foot.x, pa.y - foot.y) < 0.5;
            if (!at_i && std::hypot(pb.x - foot.x, pb.y - foot.y) >= 0.5) return false;
            const double far_value = at_i ? m.points.back().second : m.points.front().second;
            if (std::fabs(far_value - r.value) <= 1e-9 * std::fabs(r.value)) return false;
            const Pt far_foot = at_i ? pb : pa;
            const Pt far_tip{far_foot.x + up.x * far_value * amp, far_foot.y + up.y * far_value * amp};
            return seg_distance(p, far_foot, far_tip) <= seg_distance(p, foot, end);
        };
        std::vector<std::optional<std::vector<Pt>>> outline_starts(layout.size());
        const auto outline_of = [&](std::size_t n) -> const std::vector<Pt>& {
            if (outline_starts[n]) return *outline_starts[n];
            std::vector<Pt>& out = outline_starts[n].emplace();
            const DiagramLabelRecord& r = layout[n];
            const std::string member = r.key.substr(0, r.key.rfind(':'));
            const Pt end{r.source_x, r.source_y};
            // (Clear of the other members' fills by 2 px, times s: a
            // start by one reads as that band's.)
            const double by = 2.0 * s;
            const auto by_other = [&](Pt p) {
                return fill_grid.visit({p.x - by, p.y - by, p.x + by, p.y + by}, [&](std::uint32_t k) {
                    return fill_member[k] != member && fill_member[k] != r.member &&
                           (inside_band(p, fills[k], fill_runs[k]) || near_outline(p, fills[k], by));
                });
            };
            std::vector<const std::vector<Pt>*> own;
            if (const auto it = fills_of.find(member); it != fills_of.end())
                for (const std::size_t k : it->second) own.push_back(&fills[k]);
            out = outline_leads(own, end, by_other, s);
            return out;
        };
        // (The same without those nearer its member's other end, for a
        // value given again with none such: see below.)
        std::vector<bool> refuse_far(layout.size(), false);
        std::vector<std::optional<std::vector<Pt>>> near_outline_starts(layout.size());
        const auto outline_for = [&](std::size_t n) -> const std::vector<Pt>& {
            if (!refuse_far[n]) return outline_of(n);
            if (near_outline_starts[n]) return *near_outline_starts[n];
            std::vector<Pt>& out = near_outline_starts[n].emplace();
            for (const Pt& p : outline_of(n))
                if (!nearer_far_end(layout[n], p)) out.push_back(p);
            return out;
        };
        const auto outline_start = [&](std::size_t n, Pt at) {
            return outline_starts[n] && std::any_of(outline_starts[n]->begin(), outline_starts[n]->end(),
                                                    [&](Pt p) { return p.x == at.x && p.y == at.y; });
        };
        // The leaders the values taken so far were given (those of one
        // try): no other crosses one (two values' ends on either side of a
        // cut at a joint stand a few pixels apart, where the searches let
        // a leader's first pixels cross what lies by its start).
        // (And those of the values the layout placed, as drawn: from the
        // start of each to the nearest point of its label's background,
        // where that is more than 14 px.)
        // (Each with its text's box, as drawn.)
        std::vector<Led> given;
        for (const DiagramLabelRecord& r : layout) {
            if (r.left_out || r.beside_own_band) continue;
            const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * r.size), "sans", "bold"};
            const Box text = place_text(d.measurer().metrics(f, r.text), {r.x, r.y}, "mm").box;
            const Box bg = grow(text, 3.0, 2.0);
            const Pt near{std::clamp(r.lead_x, bg.x0, bg.x1), std::clamp(r.lead_y, bg.y0, bg.y1)};
            if (std::hypot(near.x - r.lead_x, near.y - r.lead_y) > 14.0 * s) given.push_back({{r.lead_x, r.lead_y}, near, text});
        }
        std::vector<Led> led;
        // (The value being placed looks among finer places round its
        // ordinate's end: see below.)
        int fine = 1;
        std::vector<bool> finer(layout.size(), false);
        // (The places a value gives up for a neighbour, by layout index,
        // and every place overlapping one: see below.)
        std::vector<std::vector<Box>> given_up(layout.size());
        const auto gave_up = [&](const DiagramLabelRecord& r, const Box& b) {
            const std::vector<Box>& up = given_up[static_cast<std::size_t>(&r - layout.data())];
            return std::any_of(up.begin(), up.end(), [&](const Box& o) {
                return o.x0 < b.x1 && b.x0 < o.x1 && o.y0 < b.y1 && b.y0 < o.y1;
            });
        };
        // Whether a leader from a to b runs along its own member's line
        // (`own` or `own_too`), where it reads as part of the member: past
        // its first 4 px (times s above scale 1) it lies within a pixel of
        // the line over more than 8 px (times s so too).  One leaving the
        // line at a slant, or crossing it, lies so near it over a few
        // pixels only.  (Asked of a value whose ordinate is shorter than a
        // pixel, its leader starting on its member's line: one practically
        // nil at a joint, led straight up its column from the support.)
        const auto along_own_member = [&](Pt a, Pt b, const std::string& own, const std::string& own_too) {
            const double L = std::hypot(b.x - a.x, b.y - a.y), skip = 4.0 * std::max(1.0, s);
            const double run = 8.0 * std::max(1.0, s);
            if (L <= skip + run) return false;
            const Pt p{a.x + (b.x - a.x) * skip / L, a.y + (b.y - a.y) * skip / L};
            const double len = L - skip;
            return line_grid.visit(grow(box_grid::span(p, b), 1.0, 1.0), [&](std::uint32_t k) {
                if (line_member[k] != own && line_member[k] != own_too) return false;
                const auto& [P, Q] = member_lines[k];
                const double M = std::hypot(Q.x - P.x, Q.y - P.y);
                if (M <= 0.0) return false;
                const Pt u{(Q.x - P.x) / M, (Q.y - P.y) / M};
                // (Across the line and along it, at the two ends of the
                // leader's part looked at: each changes linearly along it.)
                const double g0 = (p.x - P.x) * -u.y + (p.y - P.y) * u.x, g1 = (b.x - P.x) * -u.y + (b.y - P.y) * u.x;
                const double h0 = (p.x - P.x) * u.x + (p.y - P.y) * u.y, h1 = (b.x - P.x) * u.x + (b.y - P.y) * u.y;
                double lo = 0.0, hi = 1.0;
                const auto within = [&](double v0, double v1, double from, double to) {
                    if (v1 == v0) {
                        if (v0 < from || v0 > to) hi = -1.0;
                        return;
                    }
                    const double t0 = (from - v0) / (v1 - v0), t1 = (to - v0) / (v1 - v0);
                    lo = std::max(lo, std::min(t0, t1)), hi = std::min(hi, std::max(t0, t1));
                };
                within(g0, g1, -1.0, 1.0);
                within(h0, h1, 0.0, M);
                return (hi - lo) * len > run;
            });
        };
        const auto nil_ordinate_of = [&](const DiagramLabelRecord& r) {
            return std::fabs(r.value) * amp < 1.0 * std::max(1.0, s);
        };
        // Nor, where the values of leaders that run together are placed
        // again (see below), does one run beside another, within 4 px
        // (times s) of it over more than 10 px, nor pass within 4 px of
        // another's start 4 px or more from its own, nor start within 2 px
        // of another's start: the eye cannot tell which ordinate's end each
        // leads from.
        const double leaders_apart = 4.0 * s;
        const auto beside_length = [&](Pt p, Pt q, Pt u, Pt v) {
            const Box near = grow(box_grid::span(u, v), leaders_apart, leaders_apart), span = box_grid::span(p, q);
            if (near.x0 > span.x1 || span.x0 > near.x1 || near.y0 > span.y1 || span.y0 > near.y1) return 0.0;
            const double L = std::hypot(q.x - p.x, q.y - p.y);
            const int steps = std::max(1, static_cast<int>(std::ceil(L / (0.5 * s))));
            double beside = 0.0;
            for (int k = 0; k < steps; ++k) {
                const double t = (k + 0.5) / steps;
                if (seg_distance({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}, u, v) <= leaders_apart) beside += L / steps;
            }
            return beside;
        };
        const auto passes_start = [&](Pt a, Pt b, Pt start) {
            return std::hypot(start.x - a.x, start.y - a.y) >= leaders_apart && seg_distance(start, a, b) < leaders_apart;
        };
        // (Without `one_point`, two from one point only where they run
        // side by side too.)
        const auto run_together = [&](Pt a, Pt b, Pt u, Pt v, bool one_point) {
            const Box near = grow(box_grid::span(u, v), leaders_apart, leaders_apart), span = box_grid::span(a, b);
            if (near.x0 > span.x1 || span.x0 > near.x1 || near.y0 > span.y1 || span.y0 > near.y1) return false;
            return passes_start(a, b, u) || passes_start(u, v, a) ||
                   (one_point && std::hypot(u.x - a.x, u.y - a.y) < 2.0 * s) ||
                   std::max(beside_length(a, b, u, v), beside_length(u, v, a, b)) > 10.0 * s;
        };
        bool keep_apart = false;
        const auto crosses_led = [&](Pt a, Pt b) {
            return std::any_of(led.begin(), led.end(), [&](const Led& l) {
                return draw::placement::segments_cross(a, b, l.from, l.to) || (keep_apart && run_together(a, b, l.from, l.to, true));
            });
        };
        static const std::function<bool(Pt, Pt)> no_leader_refused;
        // (Nor, so, does it pass by the start of a value yet to be placed
        // again: by layout index, those still to come.)
        std::vector<bool> yet_to_come(layout.size(), false);
        const auto passes_unplaced = [&](std::size_t n, Pt a, Pt b) {
            if (!keep_apart) return false;
            for (std::size_t o = 0; o < layout.size(); ++o)
                if (o != n && yet_to_come[o] && passes_start(a, b, {layout[o].lead_x, layout[o].lead_y})) return true;
            return false;
        };
        // Nor, along a beam (its members' lines all on one line), does a
        // value led to from `from` with its text at box b cross over a
        // leader given before: each text nearer the other's start than its
        // own, where a reader pairs each value with the other's ordinate,
        // however far apart the two leaders run.
        const bool one_line = [&] {
            if (member_lines.empty()) return false;
            const auto [P, Q] = member_lines.front();
            const double L = std::hypot(Q.x - P.x, Q.y - P.y);
            return L > 0.0 && std::all_of(member_lines.begin(), member_lines.end(), [&](const std::pair<Pt, Pt>& m) {
                       for (const Pt& e : {m.first, m.second})
                           if (std::fabs((Q.x - P.x) * (e.y - P.y) - (Q.y - P.y) * (e.x - P.x)) / L > 0.5) return false;
                       return true;
                   });
        }();
        // (A frame's, whose leaders run every way, only while values are
        // placed again apart, and where each text stands plainly nearer
        // the other's start, by more than a seventh of the way to its
        // own: see place_by_tries.)
        const auto crosses_over_led = [&](Pt from, const Box& b) {
            if (!one_line && !keep_apart) return false;
            const auto off = [](const Box& t, Pt p) {
                return std::hypot(std::max({t.x0 - p.x, 0.0, p.x - t.x1}), std::max({t.y0 - p.y, 0.0, p.y - t.y1}));
            };
            const double plainly = one_line ? 1.0 : 0.85;
            return std::any_of(led.begin(), led.end(), [&](const Led& l) {
                return off(b, l.from) < plainly * off(b, from) && off(l.text, from) < plainly * off(l.text, l.from);
            });
        };
        // (How near `at` the places the last search tried lay, where its
        // first look found one on the rings round it: see find_again.)
        double found_within = std::numeric_limits<double>::infinity();
        // (With `strict`, a search refuses every leader over another
        // member's fill, as over_fills measures it: see take.)
        bool strict = false;
        // (Each value's strict search made once a call: where it finds
        // none in one try, the others, taking more or other values first,
        // are not asked again.)
        std::vector<bool> strict_found_none(layout.size(), false);
        // (With `aim`, a search tries these places too once its rings find
        // none: see panel_places.)
        const std::vector<Pt>* aim = nullptr;
        // The place of value r from its ordinate's end `at`, given what `c`
        // holds.
        const auto find = [&](RenderContext& c, const DiagramLabelRecord& r, Pt at) -> std::optional<LeaderFit> {
            found_within = std::numeric_limits<double>::infinity();
            const std::string member = r.key.substr(0, r.key.rfind(':'));
            std::optional<std::pair<Pt, Pt>> line;
            for (const std::string& name : {r.member, member})
                if (const auto it = line_of.find(name); !line && it != line_of.end()) line = it->second;
            // Its ordinate's end: where it is led to from its own band, cut
            // at the joint short of that end (at its member's line, it may
            // be), the end's still.
            const bool own_end = (at.x == r.lead_x && at.y == r.lead_y) || keeps_end[static_cast<std::size_t>(&r - layout.data())] ||
                                 outline_start(static_cast<std::size_t>(&r - layout.data()), at);
            const Pt tip = own_end ? Pt{r.source_x, r.source_y} : at;
            const bool moved = own_end && (tip.x != at.x || tip.y != at.y);
            // The joint its ordinate's foot stands at, where other members
            // of the diagram meet there.
            std::optional<Pt> end_joint;
            if (line) {
                const Pt A = line->first, B = line->second;
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                if (L > 0.0) {
                    const double ts = ((tip.x - A.x) * (B.x - A.x) + (tip.y - A.y) * (B.y - A.y)) / L;
                    const std::optional<Pt> J = std::fabs(ts) <= 2.0 * s       ? std::optional<Pt>(A)
                                                : std::fabs(ts - L) <= 2.0 * s ? std::optional<Pt>(B)
                                                                               : std::nullopt;
                    if (J && line_grid.visit({J->x - 1.0, J->y - 1.0, J->x + 1.0, J->y + 1.0}, [&](std::uint32_t k) {
                            const auto& [P, Q] = member_lines[k];
                            if (std::hypot(P.x - A.x, P.y - A.y) < 0.5 && std::hypot(Q.x - B.x, Q.y - B.y) < 0.5)
                                return false;
                            return std::hypot(P.x - J->x, P.y - J->y) < 0.5 || std::hypot(Q.x - J->x, Q.y - J->y) < 0.5;
                        }))
                        end_joint = J;
                }
            }
            // A value stands on the side of its member that its ordinate
            // goes to, where it stands over the member's length (give or
            // take half the label and 8 px): across the member it would
            // read as a value of the other sign.
            const std::function<bool(const Box&)> off_side = [&](const Box& b) {
                if (!line) return false;
                const auto [A, B] = *line;
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                if (L <= 0.0) return false;
                const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
                const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                const double t = (c.x - A.x) * u.x + (c.y - A.y) * u.y;
                const double half = 0.5 * (std::fabs(u.x) * (b.x1 - b.x0) + std::fabs(u.y) * (b.y1 - b.y0));
                if (t < -half - 8.0 * s || t > L + half + 8.0 * s) return false;
                const double ts = (tip.x - A.x) * u.x + (tip.y - A.y) * u.y;
                const Pt foot{A.x + ts * u.x, A.y + ts * u.y}, cf{A.x + t * u.x, A.y + t * u.y};
                return (c.x - cf.x) * (tip.x - foot.x) + (c.y - cf.y) * (tip.y - foot.y) < 0.0;
            };
            // So near its ordinate's end that no leader joins them (within
            // 14 px, times s, of its background: draw_leader), a value reads
            // as the member's it stands nearest: not one that crosses its
            // own without a joint (the other brace of an X-braced panel).
            const auto crossing_nearer = [&](const Box& b) {
                if (!line) return false;
                const Box bg = grow(b, 3.0, 2.0);
                if (std::hypot(std::clamp(at.x, bg.x0, bg.x1) - at.x, std::clamp(at.y, bg.y0, bg.y1) - at.y) > 14.0 * s)
                    return false;
                const Pt A = line->first, B = line->second;
                const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                const double own = seg_distance(c, A, B);
                return line_grid.visit(grow(b, own, own), [&](std::uint32_t k) {
                    const auto& [P, Q] = member_lines[k];
                    const double end = 1.0 * s;
                    for (const Pt& e : {P, Q})
                        for (const Pt& o : {A, B})
                            if (std::hypot(e.x - o.x, e.y - o.y) < end) return false;
                    return draw::placement::segments_cross(A, B, P, Q) && seg_distance(c, P, Q) < own;
                });
            };
            // An end value at a joint other members meet reads as the
            // member's whose band (as filled) its text stands nearest: its
            // own, or one with the same value at that joint (given once for
            // both).
            // (Where a value finds no such place, it takes the nearest free
            // one still, off every other band: its leader tells whose it is;
            // but one so near its start that no leader is drawn to it reads
            // by its text alone.)
            bool nearest_own = true, turned_down = false;
            std::vector<double> others;  // (nearer_other's, one list for every place)
            // Whether text box t (grown as nearer_other_of grows it) reads
            // as another band's, as nearer_other_of tells it, asking each
            // band no more than that needs: a band other than its own
            // reaches no nearer than a box's gap from it, so only those
            // whose boxes lie within reach (and a pixel, times s) are
            // asked at all, and where none but those with its value at
            // that joint do, it reads as no other's whatever its own
            // band's distance; and whether another lies within the
            // distance that tells (its own band's or a same band's, and
            // the margin) is asked within that distance alone, as
            // box_to_band finds every distance within its `within` as it
            // finds it within a longer one, and one beyond it beyond it
            // too; the first that does answers.
            // (Which band each fill is, asked once in the search: its own
            // (0), one with its value at that joint (1) or another (2).)
            std::vector<std::size_t> near_others, near_same;
            std::vector<std::int8_t> band_kind;
            const auto kind_of = [&](std::size_t k) {
                if (band_kind.empty()) band_kind.assign(fills.size(), -1);
                if (band_kind[k] < 0)
                    band_kind[k] = fill_member[k] == member || fill_member[k] == r.member   ? 0
                                   : gives_too(fill_member[k], *end_joint, r.text, tip) ? 1
                                                                                 : 2;
                return band_kind[k];
            };
            // How near text box t stands to its own band (its member's
            // fills, once where it gives that member's value), at most
            // `reach`; infinite where it has none.
            const auto own_distance = [&](const Box& t) {
                double mine = std::numeric_limits<double>::infinity();
                for (const std::string* name : {&member, r.member == member ? nullptr : &r.member})
                    if (const auto it = name ? fills_of.find(*name) : fills_of.end(); it != fills_of.end())
                        for (const std::size_t k : it->second) mine = std::min(mine, box_to_fill(t, k, reach));
                return std::isfinite(mine) ? std::min(mine, reach) : mine;
            };
            const auto misread_by_others = [&](const Box& t, bool by_own) {
                const double margin = 1.0 * s;
                const auto box_within = [&](std::size_t k, double by) {
                    const Box& e = fill_boxes[k];
                    return !(e.x0 > t.x1 + by || e.x1 < t.x0 - by || e.y0 > t.y1 + by || e.y1 < t.y0 - by);
                };
                near_others.clear(), near_same.clear();
                const double widest = (by_own ? reach : 0.0) + margin;
                fill_grid.visit(grow(t, widest, widest), [&](std::uint32_t k) {
                    if (!box_within(k, widest)) return false;
                    if (const std::int8_t kind = kind_of(k); kind > 0) (kind == 1 ? near_same : near_others).push_back(k);
                    return false;
                });
                if (near_others.empty()) return false;
                double mine = 0.0;
                if (by_own && !std::isfinite(mine = own_distance(t))) return false;
                const double within = mine + margin;
                double nearest = mine;
                if (by_own)
                    for (const std::size_t k : near_same)
                        if (box_within(k, within))
                            if (const double d = box_to_fill(t, k, within); d <= within) nearest = std::min(nearest, d);
                // (By its own band, one within the nearest and the margin
                // tells, one nearer than the margin among them; else one
                // nearer than the margin alone.)
                const double tells = by_own ? nearest + margin : margin;
                return std::any_of(near_others.begin(), near_others.end(), [&](std::size_t k) {
                    if (!box_within(k, tells)) return false;
                    const double d = box_to_fill(t, k, tells);
                    return by_own ? d <= tells : d < margin;
                });
            };
            const auto nearer_other_of = [&](const Box& b) {
                const Box t = grow(b, 0.5 * s, 0.5 * s);
                const Box bg = grow(b, 3.0, 2.0);
                const bool unled =
                    std::hypot(std::clamp(at.x, bg.x0, bg.x1) - at.x, std::clamp(at.y, bg.y0, bg.y1) - at.y) <= 14.0 * s;
                // (Led to from inside its own band, where that is cut at the
                // joint short of its ordinate's end, it is told by its leader
                // wherever one is drawn.)
                if (moved && !unled) return false;
                const bool by_own = nearest_own || (unled && !crowded);
                // (The short cuts on, the other bands are asked the least
                // they must be: see misread_by_others.)
                if (leader_short_cuts()) return misread_by_others(t, by_own);
                double mine = 0.0;
                if (by_own && !std::isfinite(mine = own_distance(t))) return false;
                // (A band with the same value at that joint is its own too:
                // the nearer of them counts.)
                const double margin = 1.0 * s, within = mine + margin;
                double nearest = mine;
                others.clear();
                fill_grid.visit(grow(t, within, within), [&](std::uint32_t k) {
                    if (fill_member[k] == member || fill_member[k] == r.member) return false;
                    const Box& e = fill_boxes[k];
                    if (e.x0 > t.x1 + within || e.x1 < t.x0 - within || e.y0 > t.y1 + within || e.y1 < t.y0 - within)
                        return false;
                    const double d = box_to_fill(t, k, within);
                    if (d > within) return false;
                    if (gives_too(fill_member[k], *end_joint, r.text, tip)) nearest = std::min(nearest, d);
                    else others.push_back(d);
                    return false;
                });
                return std::any_of(others.begin(), others.end(), [&](double d) {
                    return d < margin || (by_own && d <= nearest + margin);
                });
            };
            // So near its ordinate's end that no leader joins them, a value
            // given once for its whole member (the same all along it, or its
            // member's only value) reads as the member's whose band its text
            // stands nearest, wherever along it it stands, and so does an
            // end value at a joint others meet, crowded or not; and an end
            // value reads as the end's whose ordinate it stands nearest,
            // where its member's two ends differ.
            const DiagramMember* own_member = nullptr;
            const DiagramLabel* own_label = nullptr;
            if (const auto it = member_of.find(member); it != member_of.end() && view.node.count(it->second->i) != 0 &&
                                                        view.node.count(it->second->j) != 0) {
                own_member = it->second;
                const auto idx = core::num::parse_real(r.key.substr(r.key.rfind(':') + 1));
                if (idx && *idx >= 0.0 && static_cast<std::size_t>(*idx) < own_member->labels.size())
                    own_label = &own_member->labels[static_cast<std::size_t>(*idx)];
            }
            // (An end value led to from its own band's outline, or given
            // once for the flat run from its end, stands at that end's
            // joint still, its station the end's; but for one whose
            // ordinate's end stands in or on another member's band, in a
            // knee's corner, which has the last resorts across that band.)
            const auto tip_in_other = [&] {
                const double by = 1.0 * s;
                const Box at_tip{tip.x - by, tip.y - by, tip.x + by, tip.y + by};
                return fill_grid.visit(at_tip, [&](std::uint32_t k) {
                    return fill_member[k] != member && fill_member[k] != r.member && box_to_fill(at_tip, k, 0.0) <= 0.0;
                });
            };
            if (!end_joint && line && own_label != nullptr && !tip_in_other()) {
                const Pt A = view.at_node(own_member->i), B = view.at_node(own_member->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const bool i_end = std::fabs(own_label->x) <= 1e-6 * L, j_end = std::fabs(own_label->x - L) <= 1e-6 * L;
                const Pt J = view.p(i_end ? A : B);
                const auto [P0, Q0] = *line;
                if (L > 0.0 && i_end != j_end &&
                    (std::hypot(P0.x - J.x, P0.y - J.y) < 0.5 || std::hypot(Q0.x - J.x, Q0.y - J.y) < 0.5) &&
                    line_grid.visit({J.x - 1.0, J.y - 1.0, J.x + 1.0, J.y + 1.0}, [&](std::uint32_t k) {
                        const auto& [P, Q] = member_lines[k];
                        if (std::hypot(P.x - P0.x, P.y - P0.y) < 0.5 && std::hypot(Q.x - Q0.x, Q.y - Q0.y) < 0.5) return false;
                        return std::hypot(P.x - J.x, P.y - J.y) < 0.5 || std::hypot(Q.x - J.x, Q.y - J.y) < 0.5;
                    }))
                    end_joint = J;
            }
            const bool given_once =
                own_label != nullptr && std::all_of(own_member->labels.begin(), own_member->labels.end(),
                                                    [&](const DiagramLabel& l) { return l.text == r.text; });
            // (The other end's ordinate, foot to end, where it differs.)
            std::optional<std::pair<Pt, Pt>> other_end;
            if (own_label != nullptr && !given_once) {
                const Pt A = view.at_node(own_member->i), B = view.at_node(own_member->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const auto at_x = [&](double x) { return std::fabs(x) <= 1e-6 * L; };
                const bool i_end = at_x(own_label->x), j_end = at_x(own_label->x - L);
                if (L > 0.0 && i_end != j_end)
                    for (const DiagramLabel& l : own_member->labels)
                        if ((i_end ? at_x(l.x - L) : at_x(l.x)) && l.text != r.text) {
                            const Pt foot = view.p(A.x + (B.x - A.x) * l.x / L, A.y + (B.y - A.y) * l.x / L);
                            other_end = {foot, {foot.x - (B.y - A.y) / L * l.value * amp, foot.y - (B.x - A.x) / L * l.value * amp}};
                        }
            }
            const auto misread_unled = [&](const Box& b) {
                if (!given_once && !other_end && !end_joint) return false;
                const Box bg = grow(b, 3.0, 2.0);
                if (std::hypot(std::clamp(at.x, bg.x0, bg.x1) - at.x, std::clamp(at.y, bg.y0, bg.y1) - at.y) > 14.0 * s)
                    return false;
                const Box t = grow(b, 0.5 * s, 0.5 * s);
                const double margin = 1.0 * s;
                const auto to_segment = [&](Pt p, Pt q) {
                    if (seg_hits_box(p, q, t)) return 0.0;
                    double d = std::min(std::hypot(std::clamp(p.x, t.x0, t.x1) - p.x, std::clamp(p.y, t.y0, t.y1) - p.y),
                                        std::hypot(std::clamp(q.x, t.x0, t.x1) - q.x, std::clamp(q.y, t.y0, t.y1) - q.y));
                    for (const Pt& k : {Pt{t.x0, t.y0}, Pt{t.x1, t.y0}, Pt{t.x0, t.y1}, Pt{t.x1, t.y1}})
                        d = std::min(d, seg_distance(k, p, q));
                    return d;
                };
                if (other_end) {
                    // (Its own ordinate: from the member's line out to its end.)
                    const Pt A = view.p(view.at_node(own_member->i)), B = view.p(view.at_node(own_member->j));
                    const double L = std::hypot(B.x - A.x, B.y - A.y);
                    const double ts = L > 0.0 ? ((tip.x - A.x) * (B.x - A.x) + (tip.y - A.y) * (B.y - A.y)) / L : 0.0;
                    const Pt own_foot{A.x + (B.x - A.x) * ts / std::max(L, 1e-12), A.y + (B.y - A.y) * ts / std::max(L, 1e-12)};
                    if (to_segment(other_end->first, other_end->second) <= to_segment(own_foot, tip) + margin) return true;
                }
                // (So too an end value given for the flat run from a knee,
                // its ordinate's end in the next member's band, which has
                // no joint of its own to stand by: it reads as its member's
                // where its text stands nearer that member's band than any
                // other's, asked without the margin, as the band of a
                // column under its beam, across the beam's line from it,
                // lies all but as near as its own all along the beam.)
                const bool flat_run = !given_once && !end_joint && !r.off_other_bands && other_end && tip_in_other();
                if (!given_once && !end_joint && !r.off_other_bands && !flat_run) return false;
                // (Its own band lies no farther than its ordinate's end, on
                // that band, within 14 px (times s) of its background: only
                // the other bands that near are asked, and its own band's
                // distance only where one is.)
                const double bound = 16.0 * s + 3.0 + margin;
                std::vector<double> theirs;
                fill_grid.visit(grow(t, bound, bound), [&](std::uint32_t k) {
                    if (fill_member[k] == member || fill_member[k] == r.member) return false;
                    // (Nor a band with its value all along, which it is given
                    // for too, once for the run.)
                    if (const auto o = member_of.find(fill_member[k]); given_once && o != member_of.end() &&
                        std::all_of(o->second->labels.begin(), o->second->labels.end(),
                                    [&](const DiagramLabel& l) { return l.text == r.text; }))
                        return false;
                    // (Nor, for an end value, one with its value at that
                    // joint, given once for both.)
                    if (!given_once && end_joint && gives_too(fill_member[k], *end_joint, r.text, tip)) return false;
                    if (const double d = box_to_fill(t, k, bound); d <= bound) theirs.push_back(d);
                    return false;
                });
                if (theirs.empty()) return false;
                double mine = bound;
                for (const std::string* name : {&member, r.member == member ? nullptr : &r.member})
                    if (const auto it = name ? fills_of.find(*name) : fills_of.end(); it != fills_of.end())
                        for (const std::size_t k : it->second) mine = std::min(mine, box_to_fill(t, k, bound));
                return std::any_of(theirs.begin(), theirs.end(), [&](double d) { return flat_run ? d < mine : d <= mine + margin; });
            };
            // (Each place's answer made once in the drawing, but for a
            // crowded figure's, whose tries are few.)
            const bool keep_misread = !crowded && leader_short_cuts() && !r.off_other_bands;
            const std::size_t n_at = static_cast<std::size_t>(&r - layout.data());
            const auto nearer_other = [&](const Box& b) {
                if (!end_joint && !given_once && !other_end) return false;
                const auto answer = [&] { return misread_unled(b) || (end_joint && nearer_other_of(b)); };
                bool another = false;
                if (keep_misread) {
                    std::unordered_map<Rings::MisreadKey, bool, Rings::MisreadHash>& kept = answers->rings.misread;
                    if (kept.size() >= Rings::MISREAD_KEPT) kept.clear();
                    const auto [it, fresh] = kept.try_emplace(Rings::misread_key(
                        n_at, {r.lead_x, r.lead_y}, {r.source_x, r.source_y}, keeps_end[n_at], at, nearest_own, b));
                    if (fresh) it->second = answer();
                    another = it->second;
                } else {
                    another = answer();
                }
                turned_down = turned_down || (another && !moved);
                return another;
            };
            const std::function<bool(const Box&)> off_side_or_misread = [&](const Box& b) {
                return off_side(b) || crossing_nearer(b) || nearer_other(b) || gave_up(r, b);
            };
            // (Placed again with its leader kept apart, it is refused the
            // places given up among the last resorts across its own
            // member's line too, whatever their side: there they are a
            // joint's room for its letter, see place_by_tries.)
            const std::function<bool(const Box&)> misread = [&](const Box& b) {
                return nearer_other(b) || (keep_apart && gave_up(r, b));
            };
            // (Whether asking nearer_other of more places may yet change
            // what the search does: not where it answers no to all, nor
            // once it turned one down or never will.)
            const std::function<bool()> quiet = [&] { return !end_joint || moved || turned_down; };
            // (Too far off first: a leader ends on its text's background.)
            const std::function<bool(const Box&)> refuse = [&](const Box& b) {
                const Box bg = grow(b, 3.0, 2.0);
                const double dx = std::max({bg.x0 - at.x, 0.0, at.x - bg.x1}), dy = std::max({bg.y0 - at.y, 0.0, at.y - bg.y1});
                return dx * dx + dy * dy > reach * reach || off_side(b) || crossing_nearer(b) || box_on_fill(b) ||
                       nearer_other(b) || gave_up(r, b) || crosses_over_led(at, b);
            };
            const bool nil_ordinate = nil_ordinate_of(r);
            const std::function<bool(Pt, Pt)> refuse_leader = [&](Pt a, Pt b) {
                return std::hypot(b.x - a.x, b.y - a.y) > reach || leader_through_fill(a, b, member, r.member) ||
                       crosses_led(a, b) || passes_unplaced(n_at, a, b) ||
                       (nil_ordinate && along_own_member(a, b, member, r.member)) ||
                       (strict && over_fills(n_at, LeaderFit{{}, a, b}) > touch);
            };
            const auto apart_leader = [&](Pt a, Pt b) { return crosses_led(a, b) || passes_unplaced(n_at, a, b); };
            const auto search = [&]() -> std::optional<LeaderFit> {
                std::vector<Pt> aimed;
                if (aim != nullptr) {
                    // (Those nearest its start first: the shortest leaders.)
                    const TextMetrics tm = d.measurer().metrics(font, r.text);
                    std::vector<std::pair<double, Pt>> by;
                    for (const Pt& p : *aim) {
                        const Box bg = grow(place_text(tm, p, "mm").box, 3.0, 2.0);
                        by.push_back({std::hypot(std::clamp(at.x, bg.x0, bg.x1) - at.x, std::clamp(at.y, bg.y0, bg.y1) - at.y), p});
                    }
                    std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (const auto& [dist, p] : by) aimed.push_back(p);
                }
                if (std::optional<LeaderFit> f =
                        leader_place(c, d, at, r.text, font, structure, refuse, refuse_leader, false, false, fine,
                                     leader_short_cuts() ? reach : std::numeric_limits<double>::infinity(),
                                     aim != nullptr ? &aimed : nullptr)) {
                    if (nearest_own) found_within = f->tried_within;
                    return f;
                }
                // (What a search that found none asks of the cover grid
                // first, made in the figure's own grid, which the tries
                // after this one copy: the searches made again.)
                if (&c != &ctx && leader_short_cuts()) {
                    const TextMetrics tm = d.measurer().metrics(font, r.text);
                    ctx.cover.prepare(at, 8.0 * c.s, 0.5 * tm.advance + 2.0 * c.s,
                                      0.5 * (tm.ascent + tm.descent) + 2.0 * c.s);
                }
                // Else its leader may run through its own band (from its
                // ordinate's end across the band it belongs to), where the
                // others keep its way out closed (a small value at a support,
                // its band between the glyph and a neighbour's band).
                OwnBand band{fills,       fill_boxes,   fill_runs, {},           {},        fill_grid, box_on_fill,
                             supported,   member_lines, line_grid, joint_points, joint_grid};
                for (const std::string& name : {member, r.member})
                    if (const auto it = fills_of.find(name); it != fills_of.end())
                        for (const std::size_t k : it->second)
                            if (std::find(band.own.begin(), band.own.end(), k) == band.own.end()) band.own.push_back(k);
                std::sort(band.own.begin(), band.own.end());
                if (band.own.empty()) return std::nullopt;
                if (end_joint) {
                    const Pt J = *end_joint;
                    std::vector<std::string> meeting;  // (no grid visited inside another's visit)
                    line_grid.visit({J.x - 1.0, J.y - 1.0, J.x + 1.0, J.y + 1.0}, [&](std::uint32_t k) {
                        meeting.push_back(line_member[k]);
                        return false;
                    });
                    for (const std::string& name : meeting)
                        if (name != member && name != r.member && same_at(name, J, r.text))
                            if (const auto it = fills_of.find(name); it != fills_of.end())
                                for (const std::size_t k : it->second)
                                    if (std::find(band.own.begin(), band.own.end(), k) == band.own.end() &&
                                        std::find(band.shared.begin(), band.shared.end(), k) == band.shared.end())
                                        band.shared.push_back(k);
                }
                std::vector<Box> own_boxes;
                for (const std::size_t k : band.own) own_boxes.push_back(fill_boxes[k]);
                if (line) own_boxes.push_back(box_grid::span(line->first, line->second));
                const TextMetrics tm = d.measurer().metrics(font, r.text);
                const Box probe = place_text(tm, {0.0, 0.0}, "mm").box;
                const auto& places =
                    places_round(at, probe.x1 - probe.x0, probe.y1 - probe.y0, structure, s, reach, answers->rings);
                // (Last, across its own member's line, away from the joints,
                // where its own side has no room; nor there beside the other
                // brace.)
                std::optional<LeaderFit> f =
                    through_own_band(c, d, at, r.text, tm, places, band, own_boxes, off_side_or_misread, line, misread,
                                     quiet, keep_apart ? std::function<bool(Pt, Pt)>(apart_leader) : no_leader_refused);
                if (f && (crossing_nearer(f->fit.box) || crosses_led(f->from, f->to) || passes_unplaced(n_at, f->from, f->to) ||
                          crosses_over_led(f->from, f->fit.box) ||
                          (nil_ordinate && along_own_member(f->from, f->to, member, r.member)) ||
                          (strict && over_fills(n_at, *f) > touch)))
                    f.reset();
                return f;
            };
            // (Again without that only where it turned a place down.)
            if (std::optional<LeaderFit> f = search(); f || !turned_down) return f;
            nearest_own = false;
            return search();
        };
        // The values taken in turn and in other orders, the best drawing
        // kept (figure_diagrams_document_tries.cpp).
        LeftOutSearch left_out_search{
            .ctx = ctx, .d = d, .view = view, .s = s, .layout = layout, .answers = answers, .line_of = line_of,
            .line_grid = line_grid, .member_lines = member_lines, .crowded = crowded, .reach = reach, .touch = touch,
            .font = font, .alternatives = alternatives, .keeps_end = keeps_end, .crossed_at = crossed_at,
            .refuse_far = refuse_far, .band_leads = band_leads, .shares_start = shares_start, .given = given, .led = led, .fine = fine,
            .finer = finer, .given_up = given_up, .found_within = found_within, .strict = strict,
            .strict_found_none = strict_found_none, .aim = aim, .box_on_fill = std::cref(box_on_fill),
            .over_others = std::cref(over_others), .over_fills = std::cref(over_fills),
            .nearer_far_end = std::cref(nearer_far_end), .outline_for = std::cref(outline_for),
            .outline_start = std::cref(outline_start), .along_own_member = std::cref(along_own_member),
            .nil_ordinate_of = std::cref(nil_ordinate_of), .crosses_led = std::cref(crosses_led),
            .crosses_over_led = std::cref(crosses_over_led), .find = std::cref(find), .leaders_apart = leaders_apart,
            .near_outline_starts = near_outline_starts, .keep_apart = keep_apart, .yet_to_come = yet_to_come,
            .run_together = std::cref(run_together)};
        place_by_tries(left_out_search);
    }
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
