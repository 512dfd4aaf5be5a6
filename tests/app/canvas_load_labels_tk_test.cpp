// The load labels on the real drafting canvas, measured in its own fonts:
// the largest storey frames the templates offer, with a uniform load on
// every member, fitted to the window and zoomed in.  Every label drawn
// reads as its own load's (the nearest load mark to it is one of its own,
// within draw::LABEL_REACH), and the labels drawn and those the note counts
// are one a load.
//
// With QUORVANE_SHOT_DIR set, each view is saved there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/load_overlays.hpp"
#include "draw/template_insert.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"

namespace {

using draw::Box;
using draw::Segment;

class CanvasLoadLabelsTest : public test_support::ProgramWindowTest {
protected:
    // The storey frame with one 10 kN/m load on every member, fitted.
    void loaded_frame(int bays, int storeys) {
        core::OrderedMap<std::string, double> params;
        params.insert_or_assign("bay", 6.0);
        params.insert_or_assign("height", 3.5);
        params.insert_or_assign("bays", double(bays));
        params.insert_or_assign("storeys", double(storeys));
        ASSERT_TRUE(draw::insert_predefined_frame_at(draw::TemplateHost::plain(app().dg), "Moment Frame (Multi-Storey)",
                                                     0.0, 0.0, params));
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
        def->w_kNpm = 10.0;
        def->axis_dir = "down";
        for (const auto& m : app().dg->members) {
            auto copy = logic::copy_load_for_application(*def);
            copy->start = 0.0;
            copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
            logic::apply_load_to_member(m.id, copy);
        }
        draw::fit_view(app());
        interp->update();
    }

    struct Drawn {
        std::map<std::int64_t, std::vector<Segment>> marks;  // by load
        std::vector<std::pair<std::int64_t, Box>> labels;
        std::size_t counted = 0;
    };
    // The load items as the canvas holds them.
    Drawn drawn() {
        Drawn d;
        const auto& c = *app().canvas;
        for (const long long id : interp->call({c, "find", "withtag", draw::LOAD_NOTE_TAG}).as_ints()) {
            if (interp->call({c, "type", id}).str() != "text") continue;
            const std::string t = interp->call({c, "itemcget", id, "-text"}).str();
            d.counted = std::size_t(core::num::parse_integer(t.substr(0, t.find(' '))).value_or(0));
        }
        for (const long long id : interp->call({c, "find", "withtag", draw::LOAD_TAG}).as_ints()) {
            std::int64_t owner = 0;
            for (const std::string& tag : interp->call({c, "gettags", id}).as_strings())
                if (tag.rfind("load_", 0) == 0) owner = core::num::parse_integer(tag.substr(5)).value_or(0);
            const std::string type = interp->call({c, "type", id}).str();
            if (type == "text") {
                const auto b = interp->call({c, "bbox", id}).as_ints();
                d.labels.push_back({owner, Box{double(b[0]), double(b[1]), double(b[2]), double(b[3])}});
                continue;
            }
            const auto k = interp->call({c, "coords", id}).as_doubles();
            auto& own = d.marks[owner];
            if (type == "line") {
                for (std::size_t i = 0; i + 3 < k.size(); i += 2) own.push_back({k[i], k[i + 1], k[i + 2], k[i + 3]});
            } else if (type == "arc") {
                const double cx = (k[0] + k[2]) / 2, cy = (k[1] + k[3]) / 2, r = (k[2] - k[0]) / 2;
                const double a = interp->call({c, "itemcget", id, "-start"}).as_double();
                const double e = interp->call({c, "itemcget", id, "-extent"}).as_double();
                constexpr double deg = std::numbers::pi / 180.0;
                for (int i = 0; i < 24; ++i) {
                    const double a0 = (a + e * i / 24) * deg, a1 = (a + e * (i + 1) / 24) * deg;
                    own.push_back({cx + r * std::cos(a0), cy - r * std::sin(a0), cx + r * std::cos(a1), cy - r * std::sin(a1)});
                }
            }
        }
        return d;
    }
    // The labels on the canvas that do not read as their own load's.
    std::string faults(const Drawn& d) {
        const auto W = double(interp->call({"winfo", "width", *app().canvas}).as_int());
        const auto H = double(interp->call({"winfo", "height", *app().canvas}).as_int());
        std::string out;
        int n = 0;
        for (const auto& [owner, box] : d.labels) {
            if (box[2] < 0 || box[0] > W || box[3] < 0 || box[1] > H) continue;
            double own = std::numeric_limits<double>::infinity(), other = own;
            for (const auto& [load, segs] : d.marks)
                for (const Segment& s : segs) (load == owner ? own : other) = std::min(load == owner ? own : other, draw::box_gap(box, s));
            if ((own > draw::LABEL_REACH || other < own - 0.5) && n++ < 8)
                out += "  load " + core::num::integer(owner) + "'s label at " + core::num::fixed(box[0], 0) + ", " +
                       core::num::fixed(box[1], 0) + ": own marks " + core::num::fixed(own, 1) + " px, another's " +
                       core::num::fixed(other, 1) + " px\n";
        }
        return out;
    }
    void check(const std::string& name, std::size_t loads) {
        const Drawn d = drawn();
        EXPECT_EQ(d.labels.size() + d.counted, loads) << name;
        EXPECT_GT(d.labels.size(), 0u) << name;
        EXPECT_EQ(faults(d), "") << name;
        shot(name);
    }
    // Zooms `factor` times about the middle of the canvas and redraws.
    void zoom(double factor) {
        const auto W = double(interp->call({"winfo", "width", *app().canvas}).as_int());
        const auto H = double(interp->call({"winfo", "height", *app().canvas}).as_int());
        auto& v = app().view;
        const double cx = (v.origin[0] + W / 2) / v.zoom, cy = (v.origin[1] + H / 2) / v.zoom;
        v.zoom *= factor;
        v.origin = {cx * v.zoom - W / 2, cy * v.zoom - H / 2};
        draw::redraw(app());
        interp->update();
    }
};

TEST_F(CanvasLoadLabelsTest, LargestFrameFittedAndZoomedKeepsEveryLabelByItsOwnLoad) {
    loaded_frame(30, 25);
    ASSERT_EQ(app().dg->members.size(), 1525u);
    check("canvas84c_frame30x25_fitted", 1525);
    zoom(4.0);
    check("canvas84c_frame30x25_zoomed", 1525);
}

TEST_F(CanvasLoadLabelsTest, MiddleFrameFittedAndZoomedKeepsEveryLabelByItsOwnLoad) {
    loaded_frame(15, 12);
    const std::size_t members = app().dg->members.size();
    check("canvas84c_frame15x12_fitted", members);
    zoom(3.0);
    check("canvas84c_frame15x12_zoomed", members);
}

}  // namespace
