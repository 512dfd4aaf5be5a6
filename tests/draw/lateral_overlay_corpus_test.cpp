// Seismic and wind joint loads on multi-storey moment frames, and wind on
// the top-chord joints of roof trusses (at right angles to the chord, with
// a dead load at the same joints), drawn at the fitted view and zoomed in,
// on canvases of several widths (a side panel open or shut): every arrow
// stands at its own joint, moved off it by no more than its lane among the
// loads at that joint and the step beside the members there, and every
// label drawn lies within reach of its own arrow.  The structures, forces,
// directions and views come from a seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "draw/load_overlays.hpp"
#include "draw/mode_banner.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "logic/records.hpp"
#include "support/indexed_canvas.hpp"

namespace {

using logic::Load;
using logic::LoadPtr;

struct Frame {
    int bays = 0, storeys = 0;
    double bay = 0.0, height = 0.0;
    // A roof truss of `bays` panels instead, `bay` m a panel, `height` high.
    const char* truss = nullptr;
};

struct Corpus {
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    std::vector<LoadPtr> library;
    // Each load's joint, and how many point loads act at that joint the
    // same way (they share its lanes).
    std::map<std::int64_t, std::int64_t> joint_of;
    std::map<std::pair<std::int64_t, std::string>, int> at_joint;
    std::map<std::int64_t, std::string> way_of;
};

// A frame with, at every joint above the base, one or two seismic loads
// and a wind load, as the lateral cases share a level's force among its
// joints: the force grows with the height, every load of a case acts the
// same way.
Corpus make_truss_corpus(const Frame& fr, std::mt19937& rng) {
    Corpus c;
    if (!draw::insert_predefined_truss_at(draw::TemplateHost::plain(c.dg), fr.truss, 0.0, 0.0, fr.bays,
                                          fr.bays * fr.bay, fr.height))
        return c;
    std::uniform_int_distribution<int> coin(0, 1);
    const bool right = coin(rng) == 1;
    // Each top-chord joint's chord, as drawn (y down).
    std::map<draw::Id, const draw::MemberRow*> chord_at;
    for (const auto& m : c.dg->members) {
        const auto role = c.dg->member_roles.find(m.id);
        if (role == c.dg->member_roles.end() || role->second != "top") continue;
        for (const auto& n : c.dg->nodes)
            if ((std::hypot(n.x - m.x0, n.y - m.y0) < 1e-9 || std::hypot(n.x - m.x1, n.y - m.y1) < 1e-9))
                chord_at.emplace(n.id, &m);
    }
    std::int64_t id = 1;
    std::uniform_real_distribution<double> force(0.2, 40.0);
    for (const auto& [joint, m] : chord_at) {
        // The chord's normal in engineering axes (y up), turned so that its
        // level part points with the wind; a level chord takes the wind
        // along it.
        const double ex = m->x1 - m->x0, ey = -(m->y1 - m->y0);
        double nx = -ey, ny = ex;
        if (std::abs(nx) < 1e-9) {
            nx = right ? 1.0 : -1.0;
            ny = 0.0;
        } else if ((nx > 0.0) != right) {
            nx = -nx;
            ny = -ny;
        }
        const double angle = std::atan2(ny, nx) * 180.0 / 3.14159265358979323846;
        auto w = std::make_shared<Load>(id, "point", "node");
        w->node_id = joint;
        w->P_kN = force(rng);
        w->angle_global_deg = angle;
        w->category = "Wind";
        const std::string way = "angle " + std::to_string(std::lround(angle * 1000.0));
        c.library.push_back(w);
        c.joint_of[id] = joint;
        c.way_of[id] = way;
        ++c.at_joint[{joint, way}];
        ++id;
        auto d = std::make_shared<Load>(id, "point", "node");
        d->node_id = joint;
        d->P_kN = force(rng);
        d->axis_dir = "down";
        d->category = "Dead";
        c.library.push_back(d);
        c.joint_of[id] = joint;
        c.way_of[id] = "down";
        ++c.at_joint[{joint, "down"}];
        ++id;
    }
    return c;
}

Corpus make_corpus(const Frame& fr, std::mt19937& rng) {
    if (fr.truss) return make_truss_corpus(fr, rng);
    Corpus c;
    core::OrderedMap<std::string, double> params;
    params.insert_or_assign("bay", fr.bay);
    params.insert_or_assign("height", fr.height);
    params.insert_or_assign("bays", double(fr.bays));
    params.insert_or_assign("storeys", double(fr.storeys));
    if (!draw::insert_predefined_frame_at(draw::TemplateHost::plain(c.dg), "Moment Frame (Multi-Storey)", 0.0, 0.0,
                                          params))
        return c;
    std::uniform_int_distribution<int> coin(0, 1);
    const std::string seismic_way = coin(rng) ? "right" : "left";
    const std::string wind_way = coin(rng) ? "right" : "left";
    const bool two_seismic = coin(rng) == 1;
    double base = -1e300;
    for (const auto& n : c.dg->nodes) base = std::max(base, n.y);
    std::int64_t id = 1;
    auto add = [&](std::int64_t joint, double p, const char* category, const std::string& way) {
        auto l = std::make_shared<Load>(id, "point", "node");
        l->node_id = joint;
        l->P_kN = p;
        l->axis_dir = way;
        l->category = category;
        c.library.push_back(l);
        c.joint_of[id] = joint;
        c.way_of[id] = way;
        ++c.at_joint[{joint, way}];
        ++id;
    };
    for (const auto& n : c.dg->nodes) {
        const double elevation = base - n.y;
        if (!(elevation > 1e-6)) continue;
        const double share = 0.5 + 4.0 * elevation / (fr.storeys * fr.height);
        add(n.id, share, "Seismic", seismic_way);
        if (two_seismic) add(n.id, 0.6 * share, "Seismic", seismic_way);
        add(n.id, 0.3 + 0.5 * share, "Wind", wind_way);
    }
    return c;
}

TEST(LateralOverlayCorpus, EveryArrowStandsAtItsOwnJointAtEveryZoomAndWidth) {
    // The 30 x 30 frame of the fault, then seeded ones.
    std::vector<Frame> frames{{30, 30, 6.0, 3.5}};
    std::mt19937 rng(20270103);
    for (int k = 0; k < 4; ++k) {
        std::uniform_int_distribution<int> bays(2, 24), storeys(2, 24);
        std::uniform_real_distribution<double> bay(3.0, 9.0), height(2.8, 4.5);
        frames.push_back({bays(rng), storeys(rng), bay(rng), height(rng)});
    }
    for (const char* truss : {"Roof:Pratt", "Roof:Howe", "Roof:Fink"}) {
        std::uniform_int_distribution<int> panels(2, 12);
        std::uniform_real_distribution<double> panel(1.5, 4.0), rise(1.5, 5.0);
        const int n = 2 * panels(rng);
        frames.push_back({n, 1, panel(rng), rise(rng), truss});
    }
    // Canvas sizes: a wide window, the same with the side panel open, a
    // small window.
    const std::vector<std::array<int, 2>> canvases{{1500, 900}, {1050, 900}, {760, 620}};
    // Zoom over the fitted view: 1 (fitted) and zoomed in round a point.
    const std::vector<double> zooms{1.0, 2.5, 7.0};

    const double lane = 20.0, side_step = 10.0;
    for (const Frame& fr : frames) {
        Corpus c = make_corpus(fr, rng);
        ASSERT_FALSE(c.library.empty()) << fr.bays << " x " << fr.storeys;
        std::map<draw::Id, std::array<double, 2>> joints;
        for (const auto& n : c.dg->nodes) joints[n.id] = {n.x, n.y};
        for (const auto& size : canvases)
            for (const double zf : zooms) {
                draw::ViewState view;
                draw::fit_view_to(*c.dg, size[0], size[1], view);
                if (zf != 1.0) {
                    // Zoom in round a seeded point of the canvas, as the wheel does.
                    std::uniform_real_distribution<double> px(0.2 * size[0], 0.8 * size[0]),
                        py(0.2 * size[1], 0.8 * size[1]);
                    const double cx = px(rng), cy = py(rng);
                    const double wx = (cx + view.origin[0]) / view.zoom, wy = (cy + view.origin[1]) / view.zoom;
                    view.zoom *= zf;
                    view.origin = {wx * view.zoom - cx, wy * view.zoom - cy};
                }
                test_support::IndexedCanvas canvas;
                canvas.canvas_size = size;
                draw::RenderContext rc{*c.dg, view, canvas, "SI", draw::make_letter_labels(*c.dg), {}};
                draw::render(rc);
                draw::LoadSetState sets;
                draw::LoadOverlayContext ctx{*c.dg, view, sets, canvas, c.library};
                draw::draw_load_overlays(ctx);

                const std::string where = (fr.truss ? std::string(fr.truss) + " of " + std::to_string(fr.bays) + " panels, "
                                                    : std::to_string(fr.bays) + " x " + std::to_string(fr.storeys) + " frame, ") +
                                          std::to_string(size[0]) + " px wide, zoom x" + std::to_string(zf);
                int faults = 0, arrows = 0;
                std::map<std::int64_t, std::vector<draw::Segment>> shafts;
                for (const auto& [id, joint] : c.joint_of) {
                    const std::string tag = "load_" + std::to_string(id);
                    const auto& w = joints.at(joint);
                    const double jx = w[0] * view.zoom - view.origin[0], jy = w[1] * view.zoom - view.origin[1];
                    const int n = c.at_joint.at({joint, c.way_of.at(id)});
                    const double reach = (n - 1) / 2.0 * lane + side_step + 0.5;
                    for (const auto* it : canvas.with_tag(tag)) {
                        if (it->kind != draw::ItemKind::Line || it->options.arrow != "last") continue;
                        ++arrows;
                        const auto& p = it->coords;
                        shafts[id].push_back({p[0], p[1], p[2], p[3]});
                        // The arrow pushes on its joint with its head or pulls
                        // from it with its tail.
                        const double off =
                            std::min(std::hypot(p[2] - jx, p[3] - jy), std::hypot(p[0] - jx, p[1] - jy));
                        if (off > reach && ++faults <= 5)
                            ADD_FAILURE() << where << ": load " << id << " stands " << off << " px off joint "
                                          << joint << " (at most " << reach << ")";
                    }
                }
                EXPECT_EQ(arrows, int(c.library.size())) << where;
                // A label drawn lies within reach of its own arrow.
                for (const auto* it : canvas.with_tag(draw::LOAD_TAG)) {
                    if (it->kind != draw::ItemKind::Text) continue;
                    std::int64_t id = 0;
                    for (const auto& t : it->options.tags)
                        if (t.rfind("load_", 0) == 0) id = std::stoll(t.substr(5));
                    const auto own = shafts.find(id);
                    if (own == shafts.end()) continue;
                    const draw::Box b = test_support::IndexedCanvas::box_of(*it);
                    double gap = 1e300;
                    for (const auto& s : own->second) gap = std::min(gap, draw::box_gap(b, s));
                    if (gap > draw::LABEL_REACH + 12.0 && ++faults <= 5)
                        ADD_FAILURE() << where << ": label of load " << id << " lies " << gap
                                      << " px from its arrow";
                }
            }
    }
}

}  // namespace
