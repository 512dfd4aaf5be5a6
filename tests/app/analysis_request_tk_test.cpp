// The analysis request on a real main window: the refusal box, the
// statics-only run, the default-property dialog and its tiles, the
// fallback Model Check window, the Specifications hand-off and the
// results invalidation.  The neighbouring subsystems are stand-ins that
// record their calls, except the analysis model, which is the drawing's
// own conversion.
//
// With QUORVANE_SHOT_DIR set, each window is saved there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/model_change.hpp"
#include "core/errors.hpp"
#include "solver/result.hpp"
#include "solution/labels.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/model_check.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"
#include "support/drawing_window.hpp"
#include "support/gui.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace tk = platform::tk;
namespace an = app::analysis;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class AnalysisRequestTest : public test_support::DrawingWindowTest {
protected:
    void install(app::Hooks& hooks) override { an::fill_analysis_request_hooks(hooks); }
    void SetUp() override {
        DrawingWindowTest::SetUp();

        auto& links = an::detail::links();
        links = {};
        links.analysis_model = [](QuorvaneApp& a) {
            return model::from_canvas::analysis_dict(*a.dg, logic::list_loads(), a.loads).first;
        };
        links.truss_scope_in_force = [](QuorvaneApp& a) {
            return model::from_canvas::truss_analysis_scope_from_canvas(*a.dg).is_scope;
        };
        links.member_types = [](QuorvaneApp&, bool) { return std::vector<std::string>{}; };
        links.open_method_dialog = [this](QuorvaneApp&) { ++method_dialogs; };
        links.open_classification_dialog = [this](QuorvaneApp&, const std::vector<std::string>&) {
            if (classification_fails) throw std::runtime_error("no classification dialog");
            ++classification_dialogs;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no layout outlives the test
        answer = tk::Timer();
        an::detail::links() = {};
        DrawingWindowTest::TearDown();
    }

    // A 6 m beam from (0, 0) to (6, 0) with joints at both ends and one at
    // mid-span, supports at both ends and 20 kN down at mid-span.
    void beam(const std::string& left, const std::string& right) {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(6, 0);
        dg.append_member_direct(0, 0, 6, 0);
        dg.supports.push_back({1, left, 90.0});
        dg.supports.push_back({2, right, 90.0});
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
        def->P_kN = 20.0;
        def->axis_dir = "down";
        auto placed = logic::copy_load_for_application(*def);
        placed->x = 3.0;
        logic::apply_load_to_member(1, placed);
    }

    // The beam with a second span BC = 6 m on a roller at C; its member 2
    // is the one a test moves off its joint.
    void two_spans() {
        beam("Hinge", "Roller");
        auto& dg = *app().dg;
        dg.add_node_direct(12, 0);
        dg.append_member_direct(6, 0, 12, 0);
        dg.supports.push_back({3, "Roller", 90.0});
    }
    // Whether the texts name member 2 (BC on the canvas) as lying off its
    // joint.
    static bool names_member_off_its_joint(const std::vector<std::string>& seen) {
        const std::string named = "Member BC has an end that lies on no joint";
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t.find(named) != std::string::npos; });
    }

    void shot(const std::string& name) { test_support::screenshot(*interp, name); }

    // The mapped toplevel titled `title`, if any.
    std::optional<tk::Widget> window_titled(const std::string& title) {
        return test_support::mapped_window_titled(*interp, title);
    }
    // Every -text of the labels below `w`, depth first.
    std::vector<std::string> texts(const tk::Widget& w) {
        std::vector<std::string> out;
        const std::string cls = interp->call({"winfo", "class", w}).str();
        if (cls == "Label" || cls == "TLabel" || cls == "Button" || cls == "TButton") {
            out.push_back(interp->call({w, "cget", "-text"}).str());
        }
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            for (std::string& t : texts(tk::Widget(child))) out.push_back(std::move(t));
        }
        return out;
    }
    // The label below `w` whose text is `text`.
    std::optional<tk::Widget> label(const tk::Widget& w, const std::string& text) {
        const std::string cls = interp->call({"winfo", "class", w}).str();
        if ((cls == "Label" || cls == "TLabel") && interp->call({w, "cget", "-text"}).str() == text) return w;
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            if (auto found = label(tk::Widget(child), text)) return found;
        }
        return std::nullopt;
    }
    // Once a window titled `title` is on screen, run `act` with it (inside
    // a message box's own wait).
    void when_open(const std::string& title, std::function<void(const tk::Widget&)> act) {
        answer = interp->after(30, [this, title, act] {
            if (auto w = window_titled(title)) {
                act(*w);
            } else {
                when_open(title, act);
            }
        });
    }
    void press(const tk::Widget& w, const char* sequence) {
        interp->call({"focus", "-force", w});
        interp->call({"event", "generate", w, sequence});
    }
    // A click on the tile whose title is `title`.
    void click_tile(const tk::Widget& dialog, const std::string& title) {
        const auto l = label(dialog, title);
        ASSERT_TRUE(l) << title;
        interp->call({"event", "generate", *l, "<Button-1>"});
        interp->update();
    }

    test_support::PrivateFolders folders;
    tk::Timer answer;
    int method_dialogs = 0;
    int classification_dialogs = 0;
    bool classification_fails = false;
};

TEST_F(AnalysisRequestTest, UnsupportedModelGetsTheRefusalBox) {
    app().dg->add_node_direct(0, 0);
    app().dg->add_node_direct(6, 0);
    app().dg->append_member_direct(0, 0, 6, 0);
    // With sections, so that the property offer does not come first.
    app::apply_default_properties(app().dg.get(), "beam", "steel");
    std::vector<std::string> seen;
    std::string status_then;
    when_open("Cannot Run Analysis", [&](const tk::Widget& box) {
        seen = texts(box);
        status_then = status();
        shot("refusal_box");
        press(box, "<Escape>");
    });
    app().hooks.analysis.open_analysis_dialog(app());
    const std::string expected =
        "\u2022 " + std::string(logic::check_text::NO_SUPPORTS) + "\n\u2022 " + std::string(logic::check_text::NO_LOADS);
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(method_dialogs, 0);
    EXPECT_EQ(status_then, "Model check found issues");
}

// A second span whose far end lies 1 µm past its joint, or 1e-9 m beside
// it (a hand-edited or damaged file): the analysis is refused with the
// member named, instead of solving the first span alone.
TEST_F(AnalysisRequestTest, MemberEndOffItsJointIsNamedAndNothingRuns) {
    two_spans();
    auto& dg = *app().dg;
    app::apply_default_properties(app().dg.get(), "beam", "steel");
    for (const auto& [x1, y1] : {std::pair{12.000001, 0.0}, std::pair{12.0, 1e-9}}) {
        dg.members[1].x1 = x1;
        dg.members[1].y1 = y1;
        std::vector<std::string> seen;
        when_open("Cannot Run Analysis", [&](const tk::Widget& box) {
            seen = texts(box);
            shot("unjoined_member_refusal");
            press(box, "<Escape>");
        });
        app().hooks.analysis.open_analysis_dialog(app());
        EXPECT_EQ(method_dialogs, 0) << x1 << ", " << y1;
        EXPECT_TRUE(names_member_off_its_joint(seen)) << ::testing::PrintToString(seen);
    }
}

// The same beam without sections: what blocks the run is said first, and
// the default properties are not offered, so nothing in the project
// changes for a run that could not go ahead anyway.
TEST_F(AnalysisRequestTest, BlockingProblemComesBeforeTheDefaultsOffer) {
    two_spans();
    app().dg->members[1].x1 = 12.000001;  // 1 µm past its joint
    std::vector<std::string> seen;
    std::optional<tk::Widget> offer_then;
    when_open("Cannot Run Analysis", [&](const tk::Widget& box) {
        seen = texts(box);
        offer_then = window_titled("Use Default Section Properties");
        press(box, "<Escape>");
    });
    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_FALSE(window_titled("Use Default Section Properties"));
    EXPECT_FALSE(offer_then) << "the offer came first";
    EXPECT_TRUE(names_member_off_its_joint(seen)) << ::testing::PrintToString(seen);
    // Only what blocks is listed: not the sections a run would also need.
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const std::string& t) { return t.find("section") != std::string::npos; }))
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(logic::member_property_assignments().empty());
    EXPECT_EQ(method_dialogs, 0);
}

TEST_F(AnalysisRequestTest, DeterminateBeamWithoutSectionsRunsByStatics) {
    beam("Hinge", "Roller");
    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_EQ(method_dialogs, 1);
    EXPECT_EQ(status(), std::string(an::STATICS_ONLY_STATUS));
    ASSERT_TRUE(app().analysis.last_model_check);
    const core::Value& kept = *app().analysis.last_model_check;
    EXPECT_EQ(kept.get("can_analyze"), core::Value(true));
    EXPECT_EQ(kept.get("passed"), core::Value(true));
    EXPECT_FALSE(kept.get("elastic_property_issues").as_list().empty());
    for (const core::Value& issue : kept.get("issues").as_list()) {
        EXPECT_EQ(issue.as_text().rfind("Member 1", 0), std::string::npos) << issue.as_text();
    }
}

TEST_F(AnalysisRequestTest, ProppedCantileverGetsTheDefaultDialogThenSteel) {
    beam("Fixed", "Roller");
    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_EQ(method_dialogs, 0);
    const auto dialog = window_titled("Use Default Section Properties");
    ASSERT_TRUE(dialog);
    const std::vector<std::string> seen = texts(*dialog);
    for (const char* t : {"This analysis method needs material and section properties", "Defaults", "Or",
                          "Use RC Defaults", "Concrete f'c 21 MPa, rectangle 300\u00d7500 mm", "Use Steel Defaults",
                          "ASTM A992 steel, W300\u00d7200", "Define Values in Specifications",
                          "Open the Specs tab and enter your own material and section", "Cancel"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
    }
    // The keyboard starts on the RC tile.
    const std::string focus = interp->call({"focus"}).str();
    EXPECT_EQ(focus, label(*dialog, "Use RC Defaults")->parent().path());
    shot("default_properties_dialog");

    click_tile(*dialog, "Use Steel Defaults");
    EXPECT_FALSE(interp->exists(*dialog));
    // Defaults assigned, then the command ran again and reached the method dialog.
    EXPECT_EQ(method_dialogs, 1);
    const auto props = logic::member_property_assignments();
    ASSERT_TRUE(props.count(1));
    ASSERT_TRUE(props.at(1).section);
    EXPECT_EQ(props.at(1).section->name, "Default Steel W300x200");
    EXPECT_EQ(app().analysis.last_model_check->get("passed"), core::Value(true));
    // The dialog object goes later, from the event loop.
    EXPECT_TRUE(pump_until(*interp, [&] { return app().dialogs().size() == 0; }, 10000));
}

TEST_F(AnalysisRequestTest, CancelAssignsNothingAndSpecsTileHandsOff) {
    beam("Fixed", "Roller");
    int applied = 0;
    an::offer_default_analysis_properties(app(), "beam", {"Member 1 has no section assignment."},
                                          [&] { ++applied; });
    auto dialog = window_titled("Use Default Section Properties");
    ASSERT_TRUE(dialog);
    press(*dialog, "<Escape>");
    interp->update();
    EXPECT_FALSE(interp->exists(*dialog));
    EXPECT_TRUE(logic::member_property_assignments().empty());
    EXPECT_EQ(applied, 0);

    app().dg->sel_nodes = {2};
    an::offer_default_analysis_properties(app(), "frame", {"member 1 has no section assignment."}, [&] { ++applied; });
    dialog = window_titled("Use Default Section Properties");
    ASSERT_TRUE(dialog);
    click_tile(*dialog, "Define Values in Specifications");
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(app().dg->sel_members, std::set<std::int64_t>{1});
    EXPECT_EQ(app().dg->sel_nodes, std::set<std::int64_t>{2});
    EXPECT_EQ(status(), std::string(an::HANDOFF_STATUS));
    shot("specifications_handoff");
}

TEST_F(AnalysisRequestTest, TrussQuestionNoHandsOffYesAssignsAngles) {
    beam("Hinge", "Roller");
    int applied = 0;
    std::vector<std::string> seen;
    when_open("Truss Section Properties", [&](const tk::Widget& box) {
        seen = texts(box);
        shot("truss_question");
        press(box, "<Escape>");
    });
    an::offer_default_analysis_properties(app(), "Truss", {"E and A needed"}, [&] { ++applied; });
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(an::TRUSS_QUESTION)), seen.end());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(app().dg->sel_members, std::set<std::int64_t>{1});  // no member named: every member
    EXPECT_TRUE(logic::member_property_assignments().empty());

    when_open("Truss Section Properties", [&](const tk::Widget& box) { press(box, "<Return>"); });
    an::offer_default_analysis_properties(app(), "truss", {}, [&] { ++applied; });
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(status(),
              "Default properties assigned to 1 member(s): Default Chord 2L100x100x10. Review them in Specifications "
              "before design.");
}

TEST_F(AnalysisRequestTest, HandOffSelectsTheNamedMembers) {
    auto& dg = *app().dg;
    for (int k = 0; k <= 8; ++k) dg.add_node_direct(k + 2, 6);
    for (int k = 0; k < 8; ++k) dg.append_member_direct(k + 2, 6, k + 3, 6);
    dg.sel_members = {1, 2};
    dg.sel_nodes = {5};
    app().view.zoom = 60.0;
    an::open_elastic_properties_workspace(app(), {"Member 3 has no material assignment.", "M5 needs a section",
                                                  "member 7 needs a section with positive area and Ixx."});
    EXPECT_EQ(dg.sel_members, (std::set<std::int64_t>{3, 7}));
    EXPECT_EQ(dg.sel_nodes, std::set<std::int64_t>{5});
    EXPECT_EQ(status(), std::string(an::HANDOFF_STATUS));
    if (app().hooks.view.fit_view) app().hooks.view.fit_view(app());
    shot("handoff_selection");

    an::open_elastic_properties_workspace(app(), {});
    EXPECT_EQ(dg.sel_members.size(), 8U);
}

TEST_F(AnalysisRequestTest, MethodDialogNeedsNameMembersByTheirLetters) {
    // A triangle truss drawn so that the drawing ids differ from the
    // letters: member M3 is BC.  The method dialog's needs name members by
    // letters ("E and A for Member BC"); both buttons under them act on
    // exactly the members named, and "M1" still names a member by its id.
    auto& dg = *app().dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.add_node_direct(3, 3);
    dg.append_member_direct(0, 0, 6, 0);
    dg.append_member_direct(0, 0, 3, 3);
    dg.append_member_direct(6, 0, 3, 3);
    dg.supports.push_back({1, "Hinge", 90.0});
    dg.supports.push_back({2, "Roller", 90.0});
    const draw::Names names = draw::names(app());
    ASSERT_EQ(names.member(3), "BC");
    ASSERT_NE(names.member(1), "M1");
    // The analysis writes its needs with the model's own names: the same.
    {
        auto [dict, scope] = model::from_canvas::analysis_dict(dg, logic::list_loads(), app().loads);
        const auto model = model::from_canvas::structural_model(dict, dg, logic::member_property_assignments(), scope);
        const auto model_names = solution::labels::make_labels(*model);
        for (const std::int64_t id : {1, 2, 3}) EXPECT_EQ(model_names.m(static_cast<int>(id)), names.member(id));
    }

    struct Case {
        std::vector<std::string> needs;
        std::set<std::int64_t> members;
    };
    const Case cases[] = {
        {{"E and A for Member BC"}, {3}},
        {{"E and A for Member bc", "E and A for Member M1"}, {1, 3}},
        {{"E, A and I for Member " + names.member(2) + "."}, {2}},
        {{"Member 2 has no material assignment."}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needs.front());
        dg.sel_members.clear();
        an::open_elastic_properties_workspace(app(), c.needs);
        EXPECT_EQ(dg.sel_members, c.members);
    }
    dg.sel_members.clear();
    an::open_elastic_properties_workspace(app(), {"E and A for Member BC"});
    if (app().hooks.view.fit_view) app().hooks.view.fit_view(app());
    shot("handoff_by_letters");

    // The needs name members by letters even while the canvas shows ids.
    app().view.letter_labels = false;
    dg.sel_members.clear();
    an::open_elastic_properties_workspace(app(), {"E and A for Member BC"});
    EXPECT_EQ(dg.sel_members, std::set<std::int64_t>{3});
    app().view.letter_labels = true;

    // "Use default values…" on the truss: the question's Yes gives defaults
    // to BC alone.
    dg.sel_members.clear();
    int applied = 0;
    when_open("Truss Section Properties", [&](const tk::Widget& box) { press(box, "<Return>"); });
    an::offer_default_analysis_properties(app(), "truss", {"E and A for Member BC"}, [&] { ++applied; });
    EXPECT_EQ(applied, 1);
    const auto props = logic::member_property_assignments();
    EXPECT_TRUE(props.count(3) && props.at(3).section);
    EXPECT_FALSE(props.count(1) && props.at(1).section);
    EXPECT_FALSE(props.count(2) && props.at(2).section);
}

TEST_F(AnalysisRequestTest, ModelCheckWindowWhenTheClassificationDialogFails) {
    beam("Hinge", "Roller");
    const core::Value report = an::check_model(app(), true);
    EXPECT_EQ(classification_dialogs, 1);
    EXPECT_FALSE(window_titled("Model Check"));

    classification_fails = true;
    app().update_status("before");
    an::check_model(app(), true);
    const auto w = window_titled("Model Check");
    ASSERT_TRUE(w);
    const std::vector<std::string> seen = texts(*w);
    for (const std::string& t : std::vector<std::string>{"The model needs attention", "Structure type", "Beam", "Stability", "Issues",
                                "\u2715 Member AB has no section assignment.", std::string(an::MODEL_CHECK_TEXT), "Close"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
    }
    EXPECT_EQ(status(), "Model check found issues");
    // Not modal: no grab.
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    shot("model_check_window");
}

TEST_F(AnalysisRequestTest, InvalidationAndStaleNotice) {
    beam("Hinge", "Roller");
    app().update_status("before");
    EXPECT_FALSE(an::invalidate_analysis_results(app()));
    EXPECT_EQ(status(), "before");

    // A viewer stand-in in a window of its own.
    const tk::Widget top(".viewer_top");
    interp->call({"toplevel", top});
    const tk::Widget frame = top.child("frame");
    interp->call({"frame", frame});
    an::detail::links().viewer_frame = [frame](QuorvaneApp&) { return std::optional<tk::Widget>(frame); };
    // A held viewer object that is never used, whatever the viewer's type.
    using Viewer = decltype(app().analysis.v1_viewer)::element_type;
    app().analysis.v1_viewer.reset(reinterpret_cast<Viewer*>(new int(0)),
                                   [](Viewer* p) { delete reinterpret_cast<int*>(p); });

    auto bridge = [](QuorvaneApp& a) {
        auto [dict, scope] = model::from_canvas::analysis_dict(*a.dg, logic::list_loads(), a.loads);
        return model::from_canvas::structural_model(dict, *a.dg, logic::member_property_assignments(), scope);
    };
    an::detail::links().build_structural_model = bridge;
    app().analysis.v1_model = bridge(app());
    app().analysis.v1_result = std::make_shared<const solver::result::AnalysisResult>();
    app().analysis.v1_model_fingerprint = app::commands::model_fingerprint(*app().analysis.v1_model);
    EXPECT_EQ(an::solution_stale_message(app()), std::nullopt);
    app().dg->supports[1].type = "Hinge";
    EXPECT_EQ(an::solution_stale_message(app()), std::string(app::commands::STALE_SOLUTION_MESSAGE));
    // A conversion failure counts as not stale.
    an::detail::links().build_structural_model = [](QuorvaneApp&) -> model::structure::ModelPtr {
        throw core::ValueError("broken");
    };
    EXPECT_EQ(an::solution_stale_message(app()), std::nullopt);

    EXPECT_TRUE(an::invalidate_analysis_results(app(), "Members deleted"));
    EXPECT_EQ(status(), "Members deleted; run analysis again to refresh results");
    EXPECT_FALSE(interp->exists(top));
    EXPECT_FALSE(app().analysis.v1_viewer);
    EXPECT_FALSE(app().analysis.v1_result);
    EXPECT_FALSE(app().analysis.v1_model_fingerprint);
    EXPECT_EQ(an::solution_stale_message(app()), std::nullopt);
}

// --- a large model: the check on a worker thread ------------------------------------

// A straight chain of `members` members of 1 m along x on a hinge at its
// start and a roller at its end (with `every_joint`, at each other joint),
// with 10 kN down at mid-length of its first member unless `loaded` is
// false.
class LargeModelCheckTest : public AnalysisRequestTest {
protected:
    // The main window's exit, a stand-in that only counts.
    void install(app::Hooks& hooks) override {
        hooks.project.request_exit = [this](QuorvaneApp&) { ++exits; };
        AnalysisRequestTest::install(hooks);
    }
    int exits = 0;

    void chain(int members, bool loaded = true, bool every_joint = false) {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        for (int k = 0; k < members; ++k) {
            dg.add_node_direct(k + 1, 0);
            dg.append_member_direct(k, 0, k + 1, 0);
        }
        dg.supports.push_back({1, "Hinge", 90.0});
        for (int k = every_joint ? 2 : members + 1; k <= members + 1; ++k) dg.supports.push_back({k, "Roller", 90.0});
        if (!loaded) return;
        load_first_member();
    }
    void load_first_member() {
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
        def->P_kN = 10.0;
        def->axis_dir = "down";
        auto placed = logic::copy_load_for_application(*def);
        placed->x = 0.5;
        logic::apply_load_to_member(1, placed);
    }
    bool progress_mapped() {
        const auto w = an::check_progress_window(app());
        return w && interp->exists(*w) && interp->call({"winfo", "ismapped", *w}).as_bool();
    }
    // F5 on a chain far too large to check at once (drawn on first use):
    // the check is under way, its progress window on show.
    void start_large_check() {
        if (app().dg->members.empty()) chain(20000);
        app().analysis.last_model_check = core::Value("earlier report");
        app().update_status("before");
        app().hooks.analysis.open_analysis_dialog(app());
        ASSERT_TRUE(an::check_running(app())) << "F5 waited for the check";
        ASSERT_TRUE(test_support::wait_until(*interp, "the progress window", [&] { return progress_mapped(); }));
    }
    // Nothing the check would have written was written.
    void expect_untouched() {
        EXPECT_FALSE(an::check_running(app()));
        EXPECT_EQ(method_dialogs, 0);
        ASSERT_TRUE(app().analysis.last_model_check);
        EXPECT_EQ(*app().analysis.last_model_check, core::Value("earlier report"));
        EXPECT_EQ(status(), std::string(an::CHECK_CANCELLED_STATUS));
        EXPECT_EQ(app().dg->members.size(), 20000u);
        EXPECT_FALSE(window_titled(std::string(an::CHECK_PROGRESS_TITLE)));
        EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
        EXPECT_EQ(interp->call({app().root, "cget", "-cursor"}).str(), "");
    }
};

// F5 returns at once and the window keeps answering while the check works:
// a timer set after F5 runs while the check is still under way, the
// progress window shows the check's stage, and a second F5 is refused.
TEST_F(LargeModelCheckTest, F5ChecksOnAWorkerBehindTheProgressWindow) {
    start_large_check();
    std::optional<bool> running_when_timer_ran;
    const tk::Timer probe = interp->after(1, [&] { running_when_timer_ran = an::check_running(app()); });
    ASSERT_TRUE(test_support::wait_until(*interp, "the timer", [&] { return running_when_timer_ran.has_value(); }));
    EXPECT_TRUE(*running_when_timer_ran);
    const tk::Widget win = *an::check_progress_window(app());
    EXPECT_EQ(interp->call({"wm", "title", win}).str(), std::string(an::CHECK_PROGRESS_TITLE));
    EXPECT_EQ(interp->call({"grab", "current"}).str(), win.path());
    const std::vector<std::string> seen = texts(win);
    for (const std::string& t : {std::string(an::CHECK_PROGRESS_HEADING), std::string("Members: 20000  |  Joints: 20001  |  Loads: 1"),
                                 std::string("Cancel")}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t << ::testing::PrintToString(seen);
    }
    shot("large_check_progress");

    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_EQ(status(), std::string(an::ALREADY_RUNNING_STATUS));
    EXPECT_EQ(an::check_progress_window(app()), win) << "a second check began";

    interp->call({win.child("body").child("cancel"), "invoke"});
    expect_untouched();
}

// Cancel, Escape and the close box of the progress window, an edit of the
// model and the closing of the main window each stop the check and leave
// the model, the kept report and the window as they were.
TEST_F(LargeModelCheckTest, EveryWayOfStoppingLeavesTheModelAsItWas) {
    using Stop = std::function<void(const tk::Widget& progress)>;
    const std::vector<std::pair<std::string, Stop>> stops = {
        {"Cancel", [this](const tk::Widget& w) { interp->call({w.child("body").child("cancel"), "invoke"}); }},
        {"Escape", [this](const tk::Widget& w) { press(w, "<Escape>"); }},
        {"close box",
         [this](const tk::Widget& w) { interp->call({"eval", interp->call({"wm", "protocol", w, "WM_DELETE_WINDOW"})}); }},
        {"edit", [this](const tk::Widget&) { app::notify_model_changed(app()); }},
        {"exit", [this](const tk::Widget&) {
             app().hooks.project.request_exit(app());
             EXPECT_EQ(exits, 1);
         }},
    };
    // One chain for every case: each leaves it as it was for the next.
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        start_large_check();
        if (HasFatalFailure()) return;
        stop(*an::check_progress_window(app()));
        ASSERT_TRUE(test_support::wait_until(*interp, "the check to stop", [&] { return !an::check_running(app()); }));
        expect_untouched();
        // Whatever the stopped worker still posts changes nothing.
        ASSERT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        interp->update();
        expect_untouched();
    }
}

// On the worker path the check's verdict is the one the check gives at
// once: a fault is reported in the same box, a sound model goes on to the
// method dialog, and the model check command opens its dialog.
TEST_F(LargeModelCheckTest, TheVerdictOfAWorkerCheckIsReportedAsBefore) {
    chain(static_cast<int>(an::WORKER_CHECK_FROM), false, true);
    app::apply_default_properties(app().dg.get(), "beam", "steel");
    std::vector<std::string> seen;
    when_open("Cannot Run Analysis", [&](const tk::Widget& box) {
        seen = texts(box);
        press(box, "<Escape>");
    });
    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_TRUE(an::check_running(app()));
    ASSERT_TRUE(test_support::wait_until(*interp, "the refusal box", [&] { return !seen.empty(); }));
    const std::string expected = "\u2022 " + std::string(logic::check_text::NO_LOADS);
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(method_dialogs, 0);
    EXPECT_EQ(status(), "Model check found issues");
    ASSERT_TRUE(app().analysis.last_model_check);
    EXPECT_EQ(app().analysis.last_model_check->get("passed"), core::Value(false));

    // Loaded, it goes on to the method dialog.
    load_first_member();
    app().hooks.analysis.open_analysis_dialog(app());
    EXPECT_TRUE(an::check_running(app()));
    ASSERT_TRUE(test_support::wait_until(*interp, "the method dialog", [&] { return method_dialogs == 1; }));
    EXPECT_EQ(status(), "Model check passed");
    EXPECT_EQ(app().analysis.last_model_check->get("can_analyze"), core::Value(true));
    EXPECT_FALSE(an::check_running(app()));

    // The model check command goes the same way to the classification dialog.
    app().analysis.last_model_check.reset();
    app().hooks.analysis.check_model(app());
    EXPECT_TRUE(an::check_running(app()));
    EXPECT_EQ(classification_dialogs, 0);
    ASSERT_TRUE(test_support::wait_until(*interp, "the classification dialog", [&] { return classification_dialogs == 1; }));
    ASSERT_TRUE(app().analysis.last_model_check);
    EXPECT_EQ(app().analysis.last_model_check->get("passed"), core::Value(true));
    EXPECT_EQ(method_dialogs, 1);
}

}  // namespace
