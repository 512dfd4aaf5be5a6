// The Diagrams tab on a display: built on its first selection, one box per
// main figure with member tabs for a force diagram, "Export PNG…" writing
// the figure (2750 x 1312 at 300 dpi, checked with ImageMagick's identify)
// or nothing when cancelled; and one zoomable view: Ctrl+wheel about the
// pointer, the toolbar's zoom steps, a dragged label's offset kept across
// zoom changes with its leader, "Reset labels".  The figures are drawn on
// workers ("Drawing…" until then) and their labels put on the canvas a
// bounded number an event; closing the viewer while they are drawn tells
// the drawing to stop.  The export is drawn and written on a worker (the
// window answering meanwhile, one export at a time), and closing the viewer
// during it writes nothing.  With $QUORVANE_SHOT_DIR set, screenshots of the tab
// and of a view with a moved label.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "solved_viewer_host.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/diagram_views.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "solution/scenes.hpp"

namespace {

namespace tk = platform::tk;
namespace fs = std::filesystem;
namespace sv = ui_tk::solution_viewer;
using model::structure::StructuralModel;
using Host = test_support::SolvedViewerHost;

// Simply supported beam, 6 m, 10 kN down at 3 m.
StructuralModel loaded_beam() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, 10.0)});
}

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
        pclose(p);
    }
    return out;
}

class DiagramsTab : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1400x900+0+0"});
        tk.call({"wm", "deiconify", "."});
        dir = fs::temp_directory_path() / ("qv_diagrams_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        viewer.reset();
        if (host) host->kept.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        fs::remove_all(dir);
    }
    void open() {
        host = std::make_unique<Host>(tk, loaded_beam(), "classical_equilibrium");
        viewer = ui_tk::show(*host, tk.root());
        tk.update();
    }
    tk::Widget box(int n) const { return viewer->diagrams.child("canvas").child("inner").child("fig" + std::to_string(n)); }

    tk::Interp tk;
    fs::path dir;
    std::unique_ptr<Host> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
};

TEST_F(DiagramsTab, BuiltOnFirstSelectionAndExportsPng) {
    open();
    EXPECT_TRUE(tk.call({"winfo", "children", viewer->diagrams}).as_strings().empty());
    EXPECT_TRUE(viewer->diagram_views.empty());
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    ASSERT_FALSE(viewer->diagram_views.empty());
    const std::size_t views = viewer->diagram_views.size();
    // The problem figure first, its caption without "Figure 1. ".
    const std::string first = tk.call({box(0).child("head").child("caption"), "cget", "-text"}).str();
    EXPECT_FALSE(first.starts_with("Figure")) << first;
    // Selecting the tab again builds nothing more.
    tk.call({viewer->book, "select", viewer->detail});
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    EXPECT_EQ(viewer->diagram_views.size(), views);
    // A force diagram of one member: "Overall" and "Member …" tabs.
    bool member_tabs = false;
    for (int n = 0; tk.exists(box(n)); ++n)
        if (tk.exists(box(n).child("members"))) {
            const auto tabs = tk.call({box(n).child("members"), "tabs"}).as_strings();
            ASSERT_EQ(tabs.size(), 2u);
            EXPECT_EQ(tk.call({box(n).child("members"), "tab", tabs[0], "-text"}).str(), "Overall");
            EXPECT_TRUE(tk.call({box(n).child("members"), "tab", tabs[1], "-text"}).str().starts_with("Member "));
            // The member's view is drawn when its tab is first chosen, once.
            const std::size_t before = viewer->diagram_views.size();
            for (int again = 0; again < 2; ++again) {
                tk.call({box(n).child("members"), "select", 1});
                tk.update();
                EXPECT_EQ(viewer->diagram_views.size(), before + 1);
                tk.call({box(n).child("members"), "select", 0});
                tk.update();
            }
            member_tabs = true;
        }
    EXPECT_TRUE(member_tabs);
    test_support::screenshot(tk, "diagrams_tab", 300);

    // Export: the dialog is asked for a PNG; the file is the whole figure at
    // print resolution.
    const fs::path target = dir / "figure.png";
    host->save_answer = target.string();
    tk.call({box(0).child("head").child("export"), "invoke"});
    ASSERT_EQ(host->save_questions.size(), 1u);
    const core::Value& q = host->save_questions[0];
    EXPECT_EQ(q.find("defaultextension")->as_text(), ".png");
    EXPECT_EQ(q.find("filetypes")->as_list().at(0).as_list().at(1).as_text(), "*.png");
    ASSERT_TRUE(test_support::wait_until(tk, "the export", [&] { return !viewer->png_exporting(); }));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(host->status, "Exported: " + target.string());
    const std::string id = run("identify -units PixelsPerInch -format '%w %h %x %y' '" + target.string() + "'");
    int w = 0, h = 0;
    double xres = 0, yres = 0;
    ASSERT_EQ(std::sscanf(id.c_str(), "%d %d %lf %lf", &w, &h, &xres, &yres), 4) << id;
    EXPECT_EQ(w, 2750);
    EXPECT_EQ(h, 1312);
    EXPECT_NEAR(xres, 300.0, 0.01) << id;
    EXPECT_NEAR(yres, 300.0, 0.01) << id;

    // Cancel writes nothing.
    host->save_answer.clear();
    tk.call({box(0).child("head").child("export"), "invoke"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A change of the appearance builds the shown tab anew.  A new view may
    // take the old one's address and widget names, so the old canvas gets a
    // mark of the test's own: a canvas built anew does not carry it.
    const tk::Widget old_canvas = viewer->diagram_views.front()->canvas;
    tk.call({old_canvas, "create", "line", "0", "0", "1", "1", "-tags", "stale_mark"});
    viewer->refresh_appearance();
    tk.update();
    ASSERT_EQ(viewer->diagram_views.size(), views);
    const tk::Widget canvas = viewer->diagram_views.front()->canvas;
    ASSERT_TRUE(tk.exists(canvas));
    EXPECT_TRUE(tk.call({canvas, "find", "withtag", "stale_mark"}).as_strings().empty());
}

// A frame of more members than the tabs hold: each force diagram's box has
// "Overall" and one "Member" page whose member box picks the member, and no
// member's view is drawn until it is asked for (a large frame would
// otherwise draw one per member when the tab opens).  A member's view shows
// the same scene as the isolation of that member gives.
TEST_F(DiagramsTab, ManyMembersArePickedInOneMemberPageDrawnOnDemand) {
    // 2 storeys x 3 bays: 8 columns and 6 beams.
    host = std::make_unique<Host>(tk, test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0, 10.0), "direct_stiffness");
    viewer = ui_tk::show(*host, tk.root());
    tk.update();
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    std::optional<tk::Widget> members;
    int boxes = 0;
    for (int n = 0; tk.exists(box(n)); ++n, ++boxes)
        if (!members && tk.exists(box(n).child("members"))) members = box(n).child("members");
    ASSERT_TRUE(members);
    const auto tabs = tk.call({*members, "tabs"}).as_strings();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tk.call({*members, "tab", tabs[1], "-text"}).str(), "Member");
    // One view per box, none yet for a member.
    EXPECT_EQ(viewer->diagram_views.size(), std::size_t(boxes));

    const tk::Widget pick(tabs[1] + ".pick.member");
    const auto keys = tk.call({pick, "cget", "-values"}).as_strings();
    ASSERT_EQ(keys.size(), 14u);
    tk.call({*members, "select", 1});
    tk.update();
    ASSERT_EQ(viewer->diagram_views.size(), std::size_t(boxes) + 1);
    // Picking another member replaces the view.
    tk.call({pick, "set", keys[5]});
    tk.call({"event", "generate", pick, "<<ComboboxSelected>>"});
    tk.update();
    ASSERT_EQ(viewer->diagram_views.size(), std::size_t(boxes) + 1);
    const ui_tk::InteractiveDiagram& shown = *viewer->diagram_views.back();
    EXPECT_TRUE(tk.call({"winfo", "ismapped", shown.canvas}).as_bool());
    // The force diagram's whole scene is the box's "Overall" view.
    const ui_tk::InteractiveDiagram* overall = nullptr;
    for (const auto& v : viewer->diagram_views)
        if (tk.call({"winfo", "parent", v->frame}).str() == tabs[0]) overall = v.get();
    ASSERT_NE(overall, nullptr);
    bool found = false;
    for (const auto& [key, s] : solution::scenes::isolated_diagram_scenes(overall->scene().value()))
        if (key == keys[5]) {
            EXPECT_EQ(shown.scene().value(), s);
            found = true;
        }
    EXPECT_TRUE(found);
}

// Where the views' figures are drawn, and a gate that holds every worker
// started while it is closed before it runs its work.  The threads and the
// drawings share the watch's state, so that one that reaches the gate or
// its drawing only after the test has ended (a loaded machine starts a
// thread late) finds the gate open and runs on, and the workers end.
struct DrawingWatch {
    struct State {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        // Whether a drawing was told to stop, seen as it starts (after `held`).
        std::vector<bool> told_to_stop;
        std::atomic<bool> gate_open{false};
        // While true, a drawing waits at its start.
        std::atomic<bool> held{false};
        std::atomic<int> waiting{0};
        // While false, a started thread waits before it looks at the gate
        // (as on a machine too loaded to run it yet).
        std::atomic<bool> scheduled{true};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::mutex& mutex = state->mutex;
    std::vector<std::thread::id>& threads = state->threads;
    std::vector<bool>& told_to_stop = state->told_to_stop;
    std::atomic<bool>& gate_open = state->gate_open;
    std::atomic<bool>& held = state->held;
    std::atomic<int>& waiting = state->waiting;

    void install() {
        sv::set_thread_starter([state = state](std::function<void()> body) {
            return std::thread([state, body = std::move(body)] {
                test_support::hold_until([&] { return state->scheduled.load(); });
                test_support::hold_until([&] { return state->gate_open.load(); });
                body();
            });
        });
        ui_tk::set_diagram_draw_observer([state = state] {
            ++state->waiting;
            test_support::hold_until([&] { return !state->held.load(); });
            std::lock_guard lock(state->mutex);
            state->threads.push_back(std::this_thread::get_id());
            state->told_to_stop.push_back(ui_tk::paged_layout::PaintStop::requested());
        });
    }
    ~DrawingWatch() {
        gate_open.store(true);
        held.store(false);
        sv::set_thread_starter({});
        ui_tk::set_diagram_draw_observer({});
    }
};

// Showing the tab builds its boxes and nothing more on the interface
// thread: every figure, the force diagrams' overall views and a member's
// view alike, is drawn on a worker, the view saying "Drawing…" until it
// is ready.
TEST_F(DiagramsTab, FiguresAreDrawnOnWorkersWhileTheViewsSayDrawing) {
    host = std::make_unique<Host>(tk, test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0, 10.0), "direct_stiffness");
    viewer = ui_tk::show(*host, tk.root());
    ASSERT_TRUE(test_support::wait_until(tk, "the layout", [&] { return !viewer->busy; }));
    DrawingWatch watch;
    watch.install();
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    ASSERT_GE(viewer->diagram_views.size(), 4u);  // the structure, free body, force diagrams
    for (const auto& v : viewer->diagram_views) {
        EXPECT_EQ(v->renders, 0);
        EXPECT_FALSE(v->drawn());
        const auto items = tk.call({v->canvas, "find", "all"}).as_strings();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(tk.call({v->canvas, "itemcget", items.front(), "-text"}).str(), "Drawing\u2026");
    }
    test_support::screenshot(tk, "diagrams_tab_drawing");
    watch.gate_open.store(true);
    ASSERT_TRUE(test_support::wait_until(tk, "every figure", [&] {
        return std::all_of(viewer->diagram_views.begin(), viewer->diagram_views.end(),
                           [](const auto& v) { return v->drawn(); });
    }));
    for (const auto& v : viewer->diagram_views) {
        EXPECT_EQ(v->renders, 1);
        EXPECT_TRUE(tk.call({v->canvas, "find", "withtag", "diagram_message"}).as_strings().empty());
        EXPECT_EQ(tk.call({v->canvas, "find", "withtag", "diagram_image"}).as_strings().size(), 1u);
    }
    tk.call({viewer->diagrams.child("canvas"), "yview", "moveto", 0.62});
    test_support::screenshot(tk, "diagrams_tab_drawn", 100);
    // A member's view, asked for on its page, is drawn the same way.
    std::optional<tk::Widget> members;
    for (int n = 0; tk.exists(box(n)) && !members; ++n)
        if (tk.exists(box(n).child("members"))) members = box(n).child("members");
    ASSERT_TRUE(members);
    const std::size_t views = viewer->diagram_views.size();
    tk.call({*members, "select", 1});
    ASSERT_TRUE(test_support::wait_until(tk, "the member's figure", [&] {
        return viewer->diagram_views.size() == views + 1 && viewer->diagram_views.back()->drawn();
    }));
    EXPECT_EQ(viewer->diagram_views.back()->renders, 1);
    std::lock_guard lock(watch.mutex);
    EXPECT_EQ(watch.threads.size(), views + 1);
    EXPECT_EQ(std::count(watch.threads.begin(), watch.threads.end(), std::this_thread::get_id()), 0);
}

// A worker started through the gate whose thread first runs after the test
// has let the gate go runs its work and ends: the workers' shutdown at the
// end of each test then finds none left.
TEST_F(DiagramsTab, AWorkerThatReachesTheGateLateStillEnds) {
    std::shared_ptr<DrawingWatch::State> state;
    std::atomic<bool> ran{false};
    {
        DrawingWatch watch;
        watch.install();
        state = watch.state;
        state->scheduled.store(false);
        ASSERT_TRUE(sv::start_display_worker([&ran] { ran.store(true); }));
    }
    state->scheduled.store(true);
    EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(30)));
    EXPECT_TRUE(ran.load());
}

// The viewer closed while its figures are being drawn: each drawing is
// told to stop (it gives up at its next stop point), nothing is shown on
// the gone widgets, and every worker ends.
TEST_F(DiagramsTab, ClosingTheViewerWhileFiguresAreDrawnStopsThem) {
    open();
    ASSERT_TRUE(test_support::wait_until(tk, "the layout", [&] { return !viewer->busy; }));
    DrawingWatch watch;
    watch.install();
    watch.gate_open.store(true);
    watch.held.store(true);
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    const int views = int(viewer->diagram_views.size());
    ASSERT_GT(views, 0);
    ASSERT_TRUE(test_support::wait_until(tk, "every drawing started", [&] { return watch.waiting.load() == views; }));
    tk.call({"destroy", viewer->frame});
    viewer.reset();
    host->kept.reset();
    watch.held.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "the workers' end", [] { return sv::running_workers() == 0; }));
    tk.update();
    std::lock_guard lock(watch.mutex);
    ASSERT_EQ(watch.told_to_stop.size(), std::size_t(views));
    EXPECT_EQ(std::count(watch.told_to_stop.begin(), watch.told_to_stop.end(), true), views);
}

// Where an exported figure is drawn, and a hold that keeps the export at
// its start.  The export shares the watch's state, so that one still held
// as the test ends is let go without reading what the test has freed.
struct ExportWatch {
    struct State {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        std::atomic<bool> held{false};
        std::atomic<int> started{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::mutex& mutex = state->mutex;
    std::vector<std::thread::id>& threads = state->threads;
    std::atomic<bool>& held = state->held;
    std::atomic<int>& started = state->started;
    ExportWatch() {
        ui_tk::set_png_export_observer([state = state] {
            {
                std::lock_guard lock(state->mutex);
                state->threads.push_back(std::this_thread::get_id());
            }
            ++state->started;
            test_support::hold_until([&] { return !state->held.load(); });
        });
    }
    ~ExportWatch() {
        held.store(false);
        ui_tk::set_png_export_observer({});
    }
};

// The texts of the labels of a mapped message box titled `title`, closed
// with Return, once it shows; `answered` counts the boxes closed.
struct BoxAnswer {
    tk::Interp& tk;
    std::string title;
    std::string text;
    int answered = 0;
    std::vector<tk::Timer> timers;
    void arm() {
        timers.push_back(tk.after(30, [this] {
            const auto box = test_support::mapped_window_titled(tk, title);
            if (!box) return arm();
            for (const std::string& w : test_support::descendants(tk, box->path())) {
                const tk::Widget widget(w);
                const std::string cls = tk.call({"winfo", "class", widget}).str();
                if (cls == "Label" || cls == "TLabel" || cls == "Message") {
                    const std::string t = tk.call({widget, "cget", "-text"}).str();
                    if (t.size() > text.size()) text = t;
                }
            }
            ++answered;
            tk.call({"focus", "-force", *box});
            tk.call({"event", "generate", *box, "<Return>"});
        }));
    }
};

// "Export PNG…" draws, encodes and writes the figure on a worker: the
// command returns at once, the window answers and the status line says
// how far the export is; a second export meanwhile is refused with a
// message (no question asked), and the file appears whole at the end.
// Closing the viewer while an export is drawn stops it: no file, no
// temporary file left, the status saying nothing was written.
TEST_F(DiagramsTab, PngIsExportedOnAWorkerAndClosingTheViewerWritesNothing) {
    open();
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    ASSERT_FALSE(viewer->diagram_views.empty());
    ExportWatch watch;
    watch.held.store(true);
    const fs::path target = dir / "figure.png";
    host->save_answer = target.string();
    const tk::Widget button = box(0).child("head").child("export");
    tk.call({button, "invoke"});
    ASSERT_TRUE(test_support::wait_until(tk, "the export's start", [&] { return watch.started.load() == 1; }));
    EXPECT_TRUE(viewer->png_exporting());
    ASSERT_TRUE(test_support::wait_until(tk, "the progress", [&] {
        return host->status == "Exporting PNG: drawing the figure\u2026";
    }));
    // The interface thread runs events while the figure is held.
    bool ran = false;
    tk::Timer tick = tk.after(1, [&] { ran = true; });
    ASSERT_TRUE(test_support::wait_until(tk, "an event", [&] { return ran; }));
    EXPECT_FALSE(fs::exists(target));

    BoxAnswer refused{tk, "Export PNG", {}, 0, {}};
    refused.arm();
    tk.call({button, "invoke"});
    ASSERT_TRUE(test_support::wait_until(tk, "the refusal", [&] { return refused.answered == 1; }));
    EXPECT_NE(refused.text.find("An image is being exported"), std::string::npos) << refused.text;
    EXPECT_EQ(host->save_questions.size(), 1u);
    EXPECT_TRUE(viewer->png_exporting());

    watch.held.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "the file", [&] { return !viewer->png_exporting(); }));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(host->status, "Exported: " + target.string());
    const std::string id = run("identify -format '%w %h' '" + target.string() + "'");
    EXPECT_EQ(id, "2750 1312");
    {
        std::lock_guard lock(watch.mutex);
        ASSERT_EQ(watch.threads.size(), 1u);
        EXPECT_NE(watch.threads[0], std::this_thread::get_id());
    }

    // The viewer closed while the next export is being drawn.
    const fs::path second = dir / "second.png";
    host->save_answer = second.string();
    watch.held.store(true);
    tk.call({button, "invoke"});
    ASSERT_TRUE(test_support::wait_until(tk, "the second start", [&] { return watch.started.load() == 2; }));
    tk.call({"destroy", viewer->frame});
    EXPECT_EQ(host->status, "Export canceled; no file was written");
    viewer.reset();
    host->kept.reset();
    watch.held.store(false);
    ASSERT_TRUE(test_support::wait_until(tk, "the workers' end", [] { return sv::running_workers() == 0; }));
    tk.update();
    EXPECT_FALSE(fs::exists(second));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"figure.png"});
}

// The one-member scene is the whole isolation's entry for each member, and
// none for a member the diagram does not draw.
TEST(IsolatedMemberScene, MatchesTheIsolationOfEveryMember) {
    const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 10.0, 10.0, 10.0);
    const auto cls = app::commands::classify(model);
    const auto result = app::commands::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    const auto doc = app::commands::build_solution(model, *result, "student", cls);
    int diagrams = 0;
    for (const auto* f : ui_tk::diagram_views::shown_figures(*doc)) {
        const core::Value scene = f->scene.value();
        const auto all = solution::scenes::isolated_diagram_scenes(scene);
        const auto keys = ui_tk::diagram_views::isolated_member_keys(scene);
        ASSERT_EQ(keys.size(), all.size()) << f->kind;
        // Read in place from the figure's scene: the same members.
        EXPECT_EQ(ui_tk::diagram_views::isolated_member_keys(f->scene), keys) << f->kind;
        if (all.empty()) continue;
        ++diagrams;
        for (std::size_t k = 0; k < all.size(); ++k) {
            EXPECT_EQ(keys[k], all[k].first);
            const auto one = ui_tk::diagram_views::isolated_member_scene(scene, keys[k]);
            ASSERT_TRUE(one) << keys[k];
            EXPECT_EQ(*one, all[k].second) << f->kind << " " << keys[k];
        }
        EXPECT_FALSE(ui_tk::diagram_views::isolated_member_scene(scene, "no such member"));
    }
    EXPECT_GE(diagrams, 1);
}

// A folder that refuses the file: a message box gives the system's reason,
// as Save does, instead of the raw error text; nothing is written.
TEST_F(DiagramsTab, ExportPngIntoAFolderThatRefusesItSaysWhy) {
    open();
    tk.call({viewer->book, "select", viewer->diagrams});
    tk.update();
    ASSERT_FALSE(viewer->diagram_views.empty());
    // A plain file where the folder should be: no user can write under it.
    const fs::path blocker = dir / "not_a_folder";
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    host->save_answer = (blocker / "figure.png").string();
    std::string shown;
    std::function<void()> answer;
    std::vector<tk::Timer> timers;
    answer = [&] {
        const auto box = test_support::mapped_window_titled(tk, "Export PNG");
        if (!box) {
            timers.push_back(tk.after(30, answer));
            return;
        }
        for (const std::string& w : test_support::descendants(tk, box->path())) {
            const tk::Widget widget(w);
            const std::string cls = tk.call({"winfo", "class", widget}).str();
            if (cls == "Label" || cls == "TLabel" || cls == "Message") {
                const std::string text = tk.call({widget, "cget", "-text"}).str();
                if (text.rfind("The ", 0) == 0) shown = text;
            }
        }
        test_support::screenshot(tk, "export_png_refused", 100);
        tk.call({"focus", "-force", *box});
        tk.call({"event", "generate", *box, "<Return>"});
    };
    timers.push_back(tk.after(30, answer));
    tk.call({box(0).child("head").child("export"), "invoke"});
    ASSERT_TRUE(test_support::wait_until(tk, "the message", [&] { return !shown.empty() && !viewer->png_exporting(); }));
    EXPECT_EQ(shown, "The image could not be saved: Not a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------
// One view

class DiagramView : public ::testing::Test {
protected:
    void SetUp() override {
        // Smaller than the figure at 120 %: both views can move.
        tk.call({"wm", "geometry", ".", "800x400+0+0"});
        tk.call({"wm", "deiconify", "."});
        const auto model = loaded_beam();
        host = std::make_unique<Host>(tk, model, "classical_equilibrium");
        for (const auto* f : ui_tk::diagram_views::shown_figures(*host->doc_))
            if (f->kind == "bmd") bmd = *f;
        ASSERT_FALSE(bmd.kind.empty());
        view = std::make_unique<ui_tk::InteractiveDiagram>(tk, tk.root(), bmd.scene.value(), bmd.highlights);
        view->pack({"-fill", "both", "-expand", 1});
        tk.update();
        ASSERT_TRUE(drawn());
    }
    void TearDown() override {
        view.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        // The view's drawings are joined before the next test's window.
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }
    // The figure at the zoom asked for is on show with its labels.
    ::testing::AssertionResult drawn() {
        return test_support::wait_until(tk, "the figure drawn", [&] { return view->drawn(); });
    }
    double canvas_x(double widget_x) { return tk.call({view->canvas, "canvasx", widget_x}).as_double(); }
    double canvas_y(double widget_y) { return tk.call({view->canvas, "canvasy", widget_y}).as_double(); }
    // The centre of label `key` on the canvas.
    std::pair<double, double> label_at(const std::string& key) {
        const auto items = tk.call({view->canvas, "find", "withtag", ui_tk::diagram_views::label_tag(key)}).as_strings();
        for (const auto& id : items)
            if (tk.call({view->canvas, "type", id}).str() == "text") {
                const auto c = tk.call({view->canvas, "coords", id}).as_doubles();
                return {c.at(0), c.at(1)};
            }
        ADD_FAILURE() << "no label " << key;
        return {0, 0};
    }

    tk::Interp tk;
    std::unique_ptr<Host> host;
    solution::schema::Figure bmd;
    std::unique_ptr<ui_tk::InteractiveDiagram> view;
};

TEST_F(DiagramView, CtrlWheelZoomsAboutThePointer) {
    EXPECT_EQ(view->zoom, 1.0);
    const double cx = canvas_x(100), cy = canvas_y(50);
    tk.call({"event", "generate", view->canvas, "<Control-Button-4>", "-x", 100, "-y", 50});
    ASSERT_TRUE(drawn());
    EXPECT_EQ(view->zoom, 1.2);
    EXPECT_EQ(view->zoom_text.get(), "120%");
    // The canvas scrolls by whole pixels.
    EXPECT_NEAR(tk.call({view->canvas, "xview"}).as_doubles().at(0), (1.2 * cx - 100) / 1056.0, 1.0 / 1056.0);
    EXPECT_NEAR(tk.call({view->canvas, "yview"}).as_doubles().at(0), (1.2 * cy - 50) / 504.0, 1.0 / 504.0);
    EXPECT_GT(tk.call({view->canvas, "yview"}).as_doubles().at(0), 0.0);
    // The figure point under the pointer is under it again.
    EXPECT_NEAR(canvas_x(100) / 1.2, cx, 1.0);
    // Ctrl+wheel down near the corner: the view stays at the origin.
    tk.call({"event", "generate", view->canvas, "<Control-Button-5>", "-x", 5, "-y", 5});
    tk.call({"event", "generate", view->canvas, "<Control-Button-5>", "-x", 5, "-y", 5});
    ASSERT_TRUE(drawn());
    EXPECT_EQ(view->zoom, 0.833);
    EXPECT_EQ(tk.call({view->canvas, "xview"}).as_doubles().at(0), 0.0);
}

TEST_F(DiagramView, ToolbarStepsStopAtTheBounds) {
    const std::vector<const char*> readouts{"120%", "144%", "173%", "207%", "249%", "299%", "358%", "400%"};
    for (const char* r : readouts) {
        tk.call({view->plus_btn, "invoke"});
        EXPECT_EQ(view->zoom_text.get(), r);
        ASSERT_TRUE(drawn());
    }
    const int renders = view->renders;
    tk.call({view->plus_btn, "invoke"});
    EXPECT_TRUE(view->drawn());  // nothing to do at 400 %
    EXPECT_EQ(view->renders, renders);
    EXPECT_EQ(tk.call({"image", "width", view->photo.name()}).as_int(), 3520);
    tk.call({view->actual_btn, "invoke"});
    ASSERT_TRUE(drawn());
    for (const char* r : {"83%", "69%", "58%", "50%"}) {
        tk.call({view->minus_btn, "invoke"});
        EXPECT_EQ(view->zoom_text.get(), r);
        ASSERT_TRUE(drawn());
    }
    const std::string old_photo = view->photo.name();
    tk.call({view->minus_btn, "invoke"});
    EXPECT_EQ(view->zoom, 0.5);
    EXPECT_TRUE(view->drawn());
    EXPECT_EQ(view->photo.name(), old_photo);  // nothing rendered
    // A render deletes the photo it replaces.
    tk.call({view->actual_btn, "invoke"});
    ASSERT_TRUE(drawn());
    const auto names = tk.call({"image", "names"}).as_strings();
    EXPECT_EQ(std::count(names.begin(), names.end(), old_photo), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), view->photo.name()), 1);
}

TEST_F(DiagramView, DraggedLabelKeepsItsOffsetAcrossZoom) {
    ASSERT_FALSE(view->layout().empty()) << "the moment diagram carries value labels";
    view->set_zoom(1.2);
    ASSERT_TRUE(drawn());
    const auto rec = view->layout().front();
    const auto [lx, ly] = label_at(rec.key);
    EXPECT_NEAR(lx, rec.x, 1e-6);
    const double wx = lx - canvas_x(0), wy = ly - canvas_y(0);
    tk.call({"event", "generate", view->canvas, "<Motion>", "-x", wx, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<ButtonPress-1>", "-x", wx, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<B1-Motion>", "-x", wx + 12, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<B1-Motion>", "-x", wx + 24, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<ButtonRelease-1>", "-x", wx + 24, "-y", wy});
    tk.update();
    ASSERT_TRUE(view->label_offsets.contains(rec.key));
    EXPECT_NEAR(view->label_offsets.at(rec.key).first, 20.0, 1e-9);  // 24 px at 120 %
    EXPECT_NEAR(view->label_offsets.at(rec.key).second, 0.0, 1e-9);
    EXPECT_NEAR(label_at(rec.key).first, rec.x + 24.0, 1e-6);
    const std::string leader = ui_tk::diagram_views::leader_tag(rec.key);
    ASSERT_EQ(tk.call({view->canvas, "find", "withtag", leader}).as_strings().size(), 1u);
    EXPECT_EQ(tk.call({view->canvas, "itemcget", leader, "-width"}).as_double(), 1.0);
    test_support::screenshot(tk, "diagram_label_moved", 200);

    tk.call({view->plus_btn, "invoke"});  // 144 %
    ASSERT_TRUE(drawn());
    EXPECT_NEAR(label_at(rec.key).first, view->layout().front().x + 28.8, 1e-6);
    ASSERT_EQ(tk.call({view->canvas, "find", "withtag", leader}).as_strings().size(), 1u);
    view->set_zoom(2.0);
    ASSERT_TRUE(drawn());
    EXPECT_EQ(tk.call({view->canvas, "itemcget", leader, "-width"}).as_double(), 2.0);
    tk.call({view->actual_btn, "invoke"});
    ASSERT_TRUE(drawn());
    EXPECT_NEAR(label_at(rec.key).first, view->layout().front().x + 20.0, 1e-6);

    const std::string photo = view->photo.name();
    tk.call({view->reset_btn, "invoke"});
    ASSERT_TRUE(drawn());
    EXPECT_EQ(view->photo.name(), photo);  // the figure itself is kept
    EXPECT_TRUE(view->label_offsets.empty());
    EXPECT_TRUE(tk.call({view->canvas, "find", "withtag", "diagram_leader"}).as_strings().empty());
    EXPECT_NEAR(label_at(rec.key).first, view->layout().front().x, 1e-6);
    EXPECT_EQ(view->zoom, 1.0);
}

// The labels of a figure go on the canvas a bounded number an event, so
// that a diagram of thousands never holds the window; once all are there
// the view says it is drawn.  "Reset labels" places them so again.
TEST_F(DiagramView, LabelsArePlacedABoundedNumberAnEvent) {
    // The shear diagram: a value each side of the load.
    for (const auto* f : ui_tk::diagram_views::shown_figures(*host->doc_))
        if (f->kind == "sfd") {
            view.reset();
            view = std::make_unique<ui_tk::InteractiveDiagram>(tk, tk.root(), f->scene.value(), f->highlights);
            view->pack({"-fill", "both", "-expand", 1});
        }
    ASSERT_TRUE(drawn());
    const std::size_t labels = view->layout().size();
    ASSERT_GE(labels, 2u);
    const auto placed = [&] {
        return tk.call({view->canvas, "find", "withtag", "diagram_value"}).as_strings().size() / 2;
    };
    EXPECT_EQ(placed(), labels);
    view->labels_per_event = 1;
    tk.call({view->reset_btn, "invoke"});
    EXPECT_EQ(placed(), 1u);
    EXPECT_FALSE(view->drawn());
    std::size_t events = 0, last = placed();
    ASSERT_TRUE(test_support::wait_until(tk, "every label", [&] {
        const std::size_t now = placed();
        EXPECT_LE(now, last + 1) << "more than one label in an event";
        if (now != last) ++events;
        last = now;
        return view->drawn();
    }));
    EXPECT_EQ(placed(), labels);
    EXPECT_EQ(events, labels - 1);
}

// A crowded diagram (a frame of ten bays and ten storeys at 100 %) draws
// only the values its layout finds room for, never one over another, and
// says how many it leaves out.
TEST_F(DiagramView, ACrowdedDiagramLeavesValuesOutAndSaysHowMany) {
    const auto frame = test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0);
    Host big(tk, frame, "direct_stiffness");
    std::optional<solution::schema::Figure> moment;
    for (const auto* f : ui_tk::diagram_views::shown_figures(*big.doc_))
        if (f->kind == "bmd") moment = *f;
    ASSERT_TRUE(moment);
    view.reset();
    view = std::make_unique<ui_tk::InteractiveDiagram>(tk, tk.root(), moment->scene.value(), moment->highlights);
    view->pack({"-fill", "both", "-expand", 1});
    const auto left_out = [&](double zoom) {
        std::int64_t n = 0;
        for (const auto& r : ui_tk::figure_render::diagram_label_layout(moment->scene.value(),
                                                                         ui_tk::InteractiveDiagram::WIDTH,
                                                                         ui_tk::InteractiveDiagram::HEIGHT, zoom))
            n += r.left_out ? 1 : 0;
        return n;
    };
    // The note under the view's bar, shown only while values are left out.
    const auto note = [&] {
        if (tk.call({"winfo", "manager", view->note}).str().empty()) return std::string();
        return tk.call({view->note, "cget", "-text"}).str();
    };
    const auto placed = [&] {
        return tk.call({view->canvas, "find", "withtag", "diagram_value"}).as_strings().size() / 2;
    };
    ASSERT_TRUE(drawn());
    const std::int64_t at_100 = left_out(1.0);
    ASSERT_GT(at_100, 0);
    EXPECT_EQ(note(), ui_tk::InteractiveDiagram::left_out_note(at_100));
    for (const auto& r : view->layout()) EXPECT_FALSE(r.left_out) << r.text;
    EXPECT_EQ(placed(), view->layout().size());
    // No two drawn values overlap.
    std::vector<std::vector<double>> boxes;
    for (const auto& id : tk.call({view->canvas, "find", "withtag", "diagram_value"}).as_strings())
        if (tk.call({view->canvas, "type", id}).str() == "text") boxes.push_back(tk.call({view->canvas, "bbox", id}).as_doubles());
    int overlaps = 0;
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            if (boxes[a][0] < boxes[b][2] - 1 && boxes[b][0] < boxes[a][2] - 1 && boxes[a][1] < boxes[b][3] - 1 &&
                boxes[b][1] < boxes[a][3] - 1)
                ++overlaps;
    EXPECT_EQ(overlaps, 0);
    // So at every zoom: the layout grows with the figure.
    view->set_zoom(2.0);
    ASSERT_TRUE(drawn());
    EXPECT_EQ(note(), ui_tk::InteractiveDiagram::left_out_note(left_out(view->zoom)));
    EXPECT_EQ(placed(), view->layout().size());
}

// A scene the renderer refuses (a member between joints it does not
// have): the view says so in place of the figure and is through.
TEST_F(DiagramView, AFigureThatCannotBeDrawnSaysSo) {
    view.reset();
    view = std::make_unique<ui_tk::InteractiveDiagram>(
        tk, tk.root(), core::json::parse(R"({"nodes": [], "members": [{"key": "AB", "i": "A", "j": "B"}]})"));
    view->pack({"-fill", "both", "-expand", 1});
    ASSERT_TRUE(drawn());
    EXPECT_EQ(view->renders, 0);
    const auto items = tk.call({view->canvas, "find", "withtag", "diagram_message"}).as_strings();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(tk.call({view->canvas, "itemcget", items.front(), "-text"}).str(), "The figure could not be drawn.");
}

TEST_F(DiagramView, SmallMovesDrawNoLeaderAndRightDragPans) {
    ASSERT_FALSE(view->layout().empty());
    const auto rec = view->layout().front();
    const double wx = rec.x - canvas_x(0), wy = rec.y - canvas_y(0);
    tk.call({"event", "generate", view->canvas, "<Motion>", "-x", wx, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<ButtonPress-1>", "-x", wx, "-y", wy});
    tk.call({"event", "generate", view->canvas, "<B1-Motion>", "-x", wx + 1, "-y", wy});
    const std::string leader = ui_tk::diagram_views::leader_tag(rec.key);
    EXPECT_TRUE(tk.call({view->canvas, "find", "withtag", leader}).as_strings().empty());
    tk.call({"event", "generate", view->canvas, "<B1-Motion>", "-x", wx + 1, "-y", wy + 1});  // |dx| + |dy| = 2
    EXPECT_EQ(tk.call({view->canvas, "find", "withtag", leader}).as_strings().size(), 1u);
    tk.call({"event", "generate", view->canvas, "<B1-Motion>", "-x", wx, "-y", wy});
    EXPECT_TRUE(tk.call({view->canvas, "find", "withtag", leader}).as_strings().empty());
    tk.call({"event", "generate", view->canvas, "<ButtonRelease-1>", "-x", wx, "-y", wy});
    EXPECT_FALSE(view->drag.has_value());

    // Right-button drag pans a zoomed figure.
    view->set_zoom(2.0, 0.0, 0.0);
    ASSERT_TRUE(drawn());
    const double before = tk.call({view->canvas, "xview"}).as_doubles().at(0);
    tk.call({"event", "generate", view->canvas, "<ButtonPress-3>", "-x", 400, "-y", 200});
    tk.call({"event", "generate", view->canvas, "<B3-Motion>", "-x", 300, "-y", 200});
    tk.update();
    EXPECT_GT(tk.call({view->canvas, "xview"}).as_doubles().at(0), before);
}

}  // namespace
