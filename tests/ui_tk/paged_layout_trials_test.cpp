// A layout lays out side by side, on helper threads, the wholes of the
// figures it tries to learn whether each is drawn in parts; each figure is
// then drawn in as many parts as when its whole is tried on its own, on one
// thread.  (Under ThreadSanitizer this is the run of those helpers.)  The
// parts of a tried figure long to draw are begun while its trial is made,
// before the figures ahead of it; those of the others tried wait for their
// trials behind the figures ahead of them, and their wholes, drawn beside
// their trials, hand their larger sizes to spare threads.  A large frame's
// member details crowded with supports, read late, are begun early.  A
// member-force figure's width, asked for by each of those steps and kept
// between them, is that of the figure as it is now.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"
#include "ui_tk/paged_layout_parts.hpp"

#include "layout_documents.hpp"
#include "support/document_figures.hpp"
#include "support/same_pages.hpp"
#include "support/structures.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

using layout_test::Case;
using layout_test::document_of;

}  // namespace

TEST(FigureTrials, WholesTriedOnHelpersGiveThePartsEachGivesTriedAlone) {
    for (const Case& c : layout_test::trial_cases()) {
        SCOPED_TRACE(c.name);
        // (Two documents of the same structure: their figures are tried
        // apart, each answer kept by its own figure.)
        const sch::DocumentPtr alone = document_of(c.model());
        const sch::DocumentPtr helped = document_of(c.model());
        ASSERT_TRUE(alone && helped);
        const auto alone_figures = test_support::figures_of(*alone, alone->mode);
        const auto helped_figures = test_support::figures_of(*helped, helped->mode);
        ASSERT_EQ(alone_figures.size(), helped_figures.size());
        int pending = 0;
        for (const sch::Figure* f : helped_figures)
            pending += pl::detail::whole_trial_pending(*f, pl::detail::parts_wanted(*f)) ? 1 : 0;
        ASSERT_GT(pending, 1);  // laid out side by side

        std::vector<int> one_by_one;
        for (const sch::Figure* f : alone_figures) one_by_one.push_back(pl::figure_part_count(*f));
        const std::vector<pl::Page> pages = pl::layout(helped, 1.0, {});
        EXPECT_GT(pages.size(), 2u);
        for (std::size_t k = 0; k < helped_figures.size(); ++k) {
            EXPECT_FALSE(pl::detail::whole_trial_pending(*helped_figures[k],
                                                         pl::detail::parts_wanted(*helped_figures[k])))
                << helped_figures[k]->caption;
            EXPECT_EQ(pl::figure_part_count(*helped_figures[k]), one_by_one[k]) << helped_figures[k]->caption;
        }
    }
}

namespace {

// The drawings begun, in order, and the first figure's drawing held until
// the moment diagram's first part has begun (or a deadline has passed: the
// layout then goes on as it would).
struct BeginRecord {
    std::mutex mutex;
    std::condition_variable begun;
    std::vector<std::string> captions;
    bool part_begun = false, timed_out = false;
};

bool first_moment_part(const std::string& caption) {
    return caption.find("Bending-moment diagram") != std::string::npos &&
           caption.find("Part 1 of") != std::string::npos;
}

}  // namespace

// The 5 × 5 frame's moment diagram, tried whole and drawn in parts, is the
// longest of its document to draw (its first part's values crowd at the
// fixed bases): its first part is begun beside the first page's figures,
// before the member figures that come before it in the document, whose
// drawings are short, and not after them.  (The first figure's drawing is
// held until then: the pagination, waiting for it, asks for no other
// figure meanwhile.)  Its pages are those of the same document laid out
// again, the trials' answers known (no part drawn before them).
TEST(FigureTrials, ALongTriedFiguresPartsBeginBeforeTheShortFiguresAheadOfThem) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the figures are drawn side by side on helpers";
    const sch::DocumentPtr doc = document_of(layout_test::five_by_five_frame());
    ASSERT_TRUE(doc);
    const auto figures = test_support::figures_of(*doc, doc->mode);
    ASSERT_GT(figures.size(), 8u);
    ASSERT_TRUE(std::any_of(figures.begin(), figures.end(), [](const sch::Figure* f) {
        return f->caption.find("Bending-moment diagram") != std::string::npos &&
               pl::detail::whole_trial_pending(*f, pl::detail::parts_wanted(*f));
    }));
    // (The member figures after the first four, the first page's: each
    // about one member, short to draw.)
    std::set<const sch::Figure*> later_members;
    for (std::size_t k = 4; k < figures.size(); ++k)
        if (figures[k]->caption.find("highlighted") != std::string::npos) later_members.insert(figures[k]);
    ASSERT_GT(later_members.size(), 20u);

    BeginRecord record;
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& f, bool done) {
        if (done) return;
        std::unique_lock hold(record.mutex);
        record.captions.push_back(f.caption);
        if (first_moment_part(f.caption)) record.part_begun = true;
        record.begun.notify_all();
        if (&f == figures.front())
            record.timed_out = !record.begun.wait_for(hold, std::chrono::seconds(20),
                                                      [&] { return record.part_begun; });
    });
    const std::vector<pl::Page> pages = pl::layout(doc, 1.5);
    pl::detail::set_figure_drawing_hook({});
    EXPECT_FALSE(record.timed_out);
    const auto part = std::find_if(record.captions.begin(), record.captions.end(), first_moment_part);
    ASSERT_NE(part, record.captions.end());
    std::vector<std::string> members_before;
    for (auto it = record.captions.begin(); it != part; ++it)
        if (std::any_of(later_members.begin(), later_members.end(),
                        [&](const sch::Figure* f) { return f->caption == *it; }))
            members_before.push_back(*it);
    EXPECT_TRUE(members_before.empty()) << members_before.size() << " member figures begun before the moment "
                                        << "diagram's first part, the first: "
                                        << (members_before.empty() ? std::string() : members_before.front());

    const std::vector<pl::Page> known = pl::layout(doc, 1.5);
    test_support::expect_same_pages(pages, known);
}

namespace {

// The drawings begun, in order, and the trials of the shear and axial
// diagrams held until every member figure has begun (or a deadline has
// passed: the layout then goes on as it would).
struct HeldTrials {
    std::mutex mutex;
    std::condition_variable member_begun;
    std::vector<std::string> captions;
    std::set<std::string> members;  // the member figures' captions
    std::size_t members_begun = 0;
    bool timed_out = false;
};
HeldTrials* held_trials = nullptr;

bool shear_or_axial(const std::string& caption) {
    return caption.find("Shear-force diagram") != std::string::npos ||
           caption.find("Axial-force diagram") != std::string::npos;
}

void hold_shear_and_axial_trials(const sch::Figure& whole) {
    if (held_trials == nullptr || !shear_or_axial(whole.caption)) return;
    std::unique_lock hold(held_trials->mutex);
    if (!held_trials->member_begun.wait_for(hold, std::chrono::seconds(20), [] {
            return held_trials->members_begun >= held_trials->members.size();
        }))
        held_trials->timed_out = true;
}

}  // namespace

// Of the 5 × 5 frame's diagrams tried whole, only the moment diagram, the
// longest, has its parts begun while its trial is made; the shear and
// axial diagrams' parts, short to draw, wait for their trials (which keep
// both whole), or for helpers with nothing else to draw: the member
// figures before them in the document, which the pagination waits for
// first, are begun before any of those parts, though the two trials are
// held until every member figure has begun.  (Those taken by helpers the
// moment the last part waited for was, not yet begun, aside; with fewer
// helpers than that, the figures the helpers draw ahead of the pagination
// are not the whole document, and idle helpers draw those parts while
// they wait for the pagination.)  Its pages are those of the same
// document laid out again, the trials' answers known.
TEST(FigureTrials, TheShortDiagramsPartsWaitForTheirTrialsBehindTheFiguresBeforeThem) {
    const auto threads = std::min(std::thread::hardware_concurrency(), 12u);
    if (threads < 10) GTEST_SKIP() << "the helpers draw ahead a window of the document smaller than the whole";
    const sch::DocumentPtr doc = document_of(layout_test::five_by_five_frame());
    ASSERT_TRUE(doc);
    const auto figures = test_support::figures_of(*doc, doc->mode);
    int tried = 0;
    for (const sch::Figure* f : figures)
        if (shear_or_axial(f->caption) && pl::detail::whole_trial_pending(*f, pl::detail::parts_wanted(*f))) ++tried;
    ASSERT_EQ(tried, 2);

    HeldTrials record;
    for (const sch::Figure* f : figures)
        if (f->caption.find("highlighted") != std::string::npos) record.members.insert(f->caption);
    ASSERT_GT(record.members.size(), 2 * static_cast<std::size_t>(threads));
    held_trials = &record;
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& f, bool done) {
        if (done) return;
        {
            const std::lock_guard hold(record.mutex);
            record.captions.push_back(f.caption);
            if (record.members.contains(f.caption)) ++record.members_begun;
        }
        record.member_begun.notify_all();
    });
    pl::set_whole_trial_hook(&hold_shear_and_axial_trials);
    const std::vector<pl::Page> pages = pl::layout(doc, 1.5);
    pl::set_whole_trial_hook(nullptr);
    pl::detail::set_figure_drawing_hook({});
    held_trials = nullptr;
    EXPECT_FALSE(record.timed_out);

    const auto part = std::find_if(record.captions.begin(), record.captions.end(), [](const std::string& c) {
        return shear_or_axial(c) && c.find(" Part ") != std::string::npos;
    });
    const auto members_before = std::count_if(record.captions.begin(), part, [&](const std::string& c) {
        return record.members.contains(c);
    });
    // (At most one member figure a thread of the layout, the pagination's
    // too, taken and not yet begun.)
    if (part != record.captions.end()) {
        EXPECT_GE(members_before + static_cast<std::ptrdiff_t>(threads) + 1,
                  static_cast<std::ptrdiff_t>(record.members.size()))
            << "\"" << *part << "\" begun after " << members_before << " of " << record.members.size()
            << " member figures";
    }

    const std::vector<pl::Page> known = pl::layout(doc, 1.5);
    test_support::expect_same_pages(pages, known);
}

// At the viewer's scale, where a trial does not draw the whole it tries,
// the 5 × 5 frame's shear and axial diagrams, tried whole and drawn whole
// by helpers while their trials are made, hand their larger sizes to the
// spare threads: each grows to be drawn (a try after the first, at least),
// and drawn in turn its tries would end the layout.
TEST(FigureTrials, TheShortDiagramsDrawnWholeBesideTheirTrialsHandTheirTriesAhead) {
    const sch::DocumentPtr doc = document_of(layout_test::five_by_five_frame());
    ASSERT_TRUE(doc);
    std::set<std::string> wholes;
    for (const sch::Figure* f : test_support::figures_of(*doc, doc->mode))
        if (shear_or_axial(f->caption) && pl::detail::whole_trial_pending(*f, pl::detail::parts_wanted(*f)))
            wholes.insert(f->caption);
    ASSERT_EQ(wholes.size(), 2u);

    std::mutex mutex;
    std::map<std::string, bool> handed;  // a whole drawn by a helper: whether its tries go ahead
    const std::thread::id layout_thread = std::this_thread::get_id();
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& f, bool done) {
        if (done || std::this_thread::get_id() == layout_thread || !wholes.contains(f.caption)) return;
        const std::lock_guard hold(mutex);
        handed[f.caption] = ui_tk::figure_render::TriesAhead::current() != nullptr;
    });
    const std::vector<pl::Page> pages = pl::layout(doc, 1.5);
    pl::detail::set_figure_drawing_hook({});
    // (Each is drawn whole by a helper: the pagination, which draws a
    // figure itself only where no helper took it, comes to them last.)
    EXPECT_EQ(handed.size(), wholes.size());
    for (const auto& [caption, ahead] : handed) EXPECT_TRUE(ahead) << caption;

    pl::detail::set_tries_drawn_ahead(false);
    const std::vector<pl::Page> in_turn = pl::layout(document_of(layout_test::five_by_five_frame()), 1.5);
    pl::detail::set_tries_drawn_ahead(true);
    test_support::expect_same_pages(pages, in_turn);
}

namespace {

std::size_t entries_of(const sch::Figure& f, const char* key) {
    const core::Value* v = f.scene.find(key);
    return v != nullptr && v->kind() == core::Value::Kind::List ? v->as_list().size() : 0;
}

}  // namespace

// A large frame's member details with the most supports in them, whose
// reactions' values crowd round a few members and are placed again larger,
// take many times as long as details of the same size with none: the
// 5 × 5 frame's are read after most details without supports and are begun
// without waiting for those, which are held here until they have begun (or
// a deadline has passed).  Its pages are those of the same document laid
// out again.
TEST(FigureTrials, CrowdedMemberDetailsReadLateAreBegunBeforeThePlainOnesBeforeThem) {
    const auto threads = std::min(std::thread::hardware_concurrency(), 12u);
    if (threads < 10) GTEST_SKIP() << "the helpers draw ahead a window of the document smaller than the whole";
    const sch::DocumentPtr doc = document_of(layout_test::five_by_five_frame());
    ASSERT_TRUE(doc);
    const auto figures = test_support::figures_of(*doc, doc->mode);
    std::size_t most = 0;
    for (const sch::Figure* f : figures)
        if (f->scene.find(solution::scene_keys::SURROUNDINGS) != nullptr)
            most = std::max(most, entries_of(*f, solution::scene_keys::REACTIONS));
    ASSERT_GT(most, 0u);
    std::set<std::string> crowded, plain;  // captions
    std::size_t first_crowded = figures.size(), plain_before = 0;
    for (std::size_t k = 0; k < figures.size(); ++k) {
        const sch::Figure& f = *figures[k];
        if (f.scene.find(solution::scene_keys::SURROUNDINGS) == nullptr) continue;
        const std::size_t reactions = entries_of(f, solution::scene_keys::REACTIONS);
        if (reactions == most) {
            crowded.insert(f.caption);
            first_crowded = std::min(first_crowded, k);
        } else if (reactions == 0) {
            plain.insert(f.caption);
            if (first_crowded == figures.size()) ++plain_before;
        }
    }
    // (More plain details before them than the layout has threads: held,
    // those would hold every thread that reads the document in order.)
    ASSERT_GE(crowded.size(), 2u);
    ASSERT_GT(plain_before, static_cast<std::size_t>(threads) + 1);

    std::mutex mutex;
    std::condition_variable begun;
    std::size_t crowded_begun = 0;
    bool timed_out = false;
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& f, bool done) {
        if (done) return;
        std::unique_lock hold(mutex);
        if (crowded.contains(f.caption)) {
            ++crowded_begun;
            begun.notify_all();
        } else if (plain.contains(f.caption) &&
                   !begun.wait_for(hold, std::chrono::seconds(20), [&] { return crowded_begun >= crowded.size(); })) {
            timed_out = true;
        }
    });
    const std::vector<pl::Page> pages = pl::layout(doc, 1.5);
    pl::detail::set_figure_drawing_hook({});
    EXPECT_FALSE(timed_out) << crowded_begun << " of " << crowded.size() << " crowded details begun";

    const std::vector<pl::Page> known = pl::layout(doc, 1.5);
    test_support::expect_same_pages(pages, known);
}

// A figure whose scene changes in place (the same figure, at the same
// address) is measured again: the width kept for it before is not its
// width now.  The 60-panel truss's member forces need the page's width,
// the 4-panel truss's fit at the usual one (each counted on its own).
TEST(FigureWidths, AFigureChangedInPlaceIsMeasuredAnew) {
    const auto member_forces = [](const sch::DocumentPtr& doc) {
        for (const sch::Figure* f : test_support::figures_of(*doc, doc->mode))
            if (const core::Value* axial = f->scene.find("axial"); axial != nullptr && core::truthy(*axial))
                return *f;
        ADD_FAILURE() << "no member-force figure";
        return sch::Figure{};
    };
    const sch::DocumentPtr long_doc = document_of(test_support::pratt_truss(60));
    const sch::DocumentPtr short_doc = document_of(test_support::pratt_truss(4));
    ASSERT_TRUE(long_doc && short_doc);
    const sch::Figure crowded = member_forces(long_doc), roomy = member_forces(short_doc);
    const int w = static_cast<int>(std::trunc(pl::CONTENT_W * 0.92)), h = 310;
    const auto width_counted = [&](const sch::Figure& f) {
        return ui_tk::figure_render::member_forces_left_out(f.scene.value(), w, h, 1.0, f.highlights) > 0
                   ? pl::FIGURE_MAX_W
                   : w;
    };
    ASSERT_EQ(width_counted(crowded), pl::FIGURE_MAX_W);
    ASSERT_EQ(width_counted(roomy), w);

    sch::Figure figure = crowded;
    EXPECT_EQ(pl::figure_width(figure, w, h), pl::FIGURE_MAX_W);
    figure.scene = roomy.scene;
    EXPECT_EQ(pl::figure_width(figure, w, h), w);
    // (Its scene's entries changed one by one: the truss's own members
    // and forces in place of the other's.)
    ASSERT_EQ(figure.scene.keys(), crowded.scene.keys());
    for (const std::string& key : crowded.scene.keys()) figure.scene[key] = crowded.scene.get(key);
    EXPECT_EQ(pl::figure_width(figure, w, h), pl::FIGURE_MAX_W);
    figure.scene = roomy.scene;
    EXPECT_EQ(pl::figure_width(figure, w, h), w);
}
