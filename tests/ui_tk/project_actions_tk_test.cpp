#include "ui_tk/project_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fcntl.h>
#include <sys/inotify.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/app.hpp"
#include "app/project_io.hpp"
#include "core/json.hpp"
#include "draw/mode_banner.hpp"
#include "draw/store.hpp"
#include "draw/view_tk.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "persistence/project_format.hpp"
#include "platform/os/os.hpp"
#include "support/gui.hpp"
#include "support/immutable_file.hpp"
#include "units.hpp"

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace pa = ui_tk::project_actions;
namespace io = app::project_io;
using app::QuorvaneApp;
using core::Value;
using test_support::pump_for;

namespace {

// A load record the stores accept.
Value point_load(std::int64_t id, double p) {
    return Value::Map{{"id", id}, {"type", "point"}, {"scope", "member"}, {"member_id", 1},
                      {"x", 1.5},  {"P_kN", p},      {"angle_deg", 270.0}};
}

class ProjectActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        pa::install_project_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        io::reset(*window);
        // Scripted answers; each prompt is recorded.
        auto& p = pa::prompts();
        p.ask_yes_no_cancel = [this](QuorvaneApp& a, const std::string& title, const std::string& text) {
            asked.push_back(title + "|" + text);
            // Nothing may be held across the question: the model may change here.
            if (during_question) during_question(a);
            EXPECT_FALSE(answers.empty()) << "unexpected question " << title;
            if (answers.empty()) return std::optional<bool>();
            auto a0 = answers.front();
            answers.pop_front();
            return a0;
        };
        p.show = [this](QuorvaneApp&, const std::string& kind, const std::string& title, const std::string& text) {
            shown.push_back(kind + "|" + title + "|" + text);
        };
        p.ask_open_file = [this](QuorvaneApp&, const Value& options) {
            open_options = options;
            return open_answer;
        };
        p.ask_save_file = [this](QuorvaneApp&, const Value& options) {
            save_options = options;
            return save_answer;
        };
        pa::start_timers(*window);
    }
    void TearDown() override {
        pa::reset_prompts();
        window.reset();
        interp.reset();
        units::set_system("SI");
        (void)logic::load_session(Value::Map{{"loads", Value::List{}}});
    }
    std::string title() { return interp->call({"wm", "title", "."}).str(); }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void edit_loads(double p) {
        (void)logic::load_session(Value::Map{{"loads", Value::List{point_load(1, p)}}});
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    std::deque<std::optional<bool>> answers;
    std::vector<std::string> asked, shown;
    std::function<void(QuorvaneApp&)> during_question;
    Value open_options, save_options;
    std::string open_answer, save_answer;
};

}  // namespace

TEST_F(ProjectActionsTest, SaveChangeNewReopen) {
    QuorvaneApp& a = *window;
    pa::update_title(a);
    EXPECT_EQ(title(), "Quorvane \xE2\x80\x94 Untitled");
    EXPECT_FALSE(io::is_dirty(a));

    // A model: a drawing, a load, a title, US units, load-set picks.
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 6.0, 0.0);
    dg.supports.push_back({1, "Hinge", 90.0});
    dg.supports.push_back({2, "Roller", 90.0});
    dg.member_roles[1] = "truss";
    const Value drawing = dg.to_saved();
    edit_loads(12.5);
    a.project.project_title = "bridge works";
    units::set_system("US");
    a.loads.show_load_combinations_only = true;
    a.loads.active_live_pattern = Value::List{5, 3, 5};
    a.analysis.v1_last_choice = results::MethodChoice{"slope_deflection", std::nullopt};
    pa::update_title(a);
    EXPECT_EQ(title(), "\xE2\x80\xA2 Quorvane \xE2\x80\x94 bridge works");

    const fs::path file = folders.path() / "bridge.qvn";
    save_answer = file.string();
    ASSERT_TRUE(pa::save(a));  // no file yet: Save As
    EXPECT_EQ(save_options.get("initialfile").as_text(), "bridge works.qvn");
    EXPECT_EQ(save_options.get("defaultextension").as_text(), ".qvn");
    EXPECT_EQ(status(), "Saved bridge.qvn");
    EXPECT_EQ(a.project.project_path.value_or(""), file.string());
    EXPECT_FALSE(io::is_dirty(a));
    EXPECT_EQ(title(), "Quorvane \xE2\x80\x94 bridge works");
    EXPECT_EQ(io::recent_files(), std::vector<std::string>{file.string()});
    const std::string saved_fp = io::fingerprint(a);
    const std::string created = a.project.project_created.value_or("");
    EXPECT_EQ(created.size(), 20u);
    EXPECT_EQ(core::json::dump(persistence::read(file).get("last_analysis")),
              R"({"primary": "slope_deflection", "deflection": null})");

    // A change marks the title; New asks and, answered No, clears.
    a.project.project_title = "";
    pa::update_title(a);
    EXPECT_EQ(title(), "\xE2\x80\xA2 Quorvane \xE2\x80\x94 bridge");
    answers = {false};
    pa::new_project(a);
    EXPECT_EQ(asked.back(), "Unsaved changes|Save changes to bridge?");
    EXPECT_EQ(status(), "New project");
    EXPECT_EQ(title(), "Quorvane \xE2\x80\x94 Untitled");
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_TRUE(draw::store(a).nodes.empty());
    EXPECT_FALSE(a.project.project_path);

    // Reopening gives the same model back.
    ASSERT_TRUE(pa::open_path(a, file.string()));
    EXPECT_EQ(status(), "Opened bridge.qvn");
    EXPECT_EQ(io::fingerprint(a), saved_fp);
    EXPECT_FALSE(io::is_dirty(a));
    EXPECT_EQ(a.project.project_title_or_default(), "bridge works");
    EXPECT_EQ(core::json::dump(draw::store(a).to_saved()), core::json::dump(drawing));
    EXPECT_EQ(draw::store(a).nodes.size(), 2u);
    EXPECT_EQ(a.project.project_created.value_or(""), created);
    EXPECT_EQ(units::system(), "US");
    EXPECT_EQ(a.units, "EN");  // the window's code follows the project's units
    ASSERT_EQ(logic::list_loads().size(), 1u);
    EXPECT_EQ(*logic::list_loads().front()->P_kN, 12.5);
    EXPECT_TRUE(a.loads.show_load_combinations_only);
    EXPECT_EQ(core::json::dump(a.loads.active_live_pattern.value_or(Value())), "[3, 5]");
    EXPECT_EQ(a.analysis.v1_last_choice, (results::MethodChoice{"slope_deflection", std::nullopt}));
    EXPECT_TRUE(shown.empty());

    // Save writes the same file again without asking; the backup holds
    // the earlier contents.
    save_options = Value();
    a.project.project_title = "renamed";
    ASSERT_TRUE(pa::save(a));
    EXPECT_TRUE(save_options.is_null());
    EXPECT_EQ(persistence::read(file.string() + ".bak").get("title").as_text(), "bridge works");
    EXPECT_EQ(persistence::read(file).get("created_utc").as_text(), created);
}

TEST_F(ProjectActionsTest, OpenShowsTheWholeDrawing) {
    QuorvaneApp& a = *window;
    ASSERT_TRUE(test_support::wait_for_size(*interp, *a.canvas));
    // Drawn far from the origin, 6 m wide and 3 m high.
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(100.0, 50.0);
    dg.add_node_direct(106.0, 50.0);
    dg.add_node_direct(106.0, 47.0);
    dg.append_member_direct(100.0, 50.0, 106.0, 50.0);
    dg.append_member_direct(106.0, 50.0, 106.0, 47.0);
    const fs::path file = folders.path() / "far.qvn";
    save_answer = file.string();
    ASSERT_TRUE(pa::save(a));
    a.view.zoom = 25.0;
    a.view.origin = {0.0, 0.0};
    ASSERT_TRUE(pa::open_path(a, file.string()));
    const double W = std::max<long long>(200, interp->call({"winfo", "width", *a.canvas}).as_int());
    const double H = std::max<long long>(200, interp->call({"winfo", "height", *a.canvas}).as_int());
    // The joints' box fills 80 % of the canvas the tighter way (down, less
    // the mode banner's strip at the top), centred in what is left.
    const double strip = draw::MODE_BANNER_STRIP;
    const double zoom = std::min(0.8 * W / 6.0, (0.8 * H - strip) / 3.0);
    EXPECT_DOUBLE_EQ(a.view.zoom, zoom);
    EXPECT_DOUBLE_EQ(a.view.origin[0], 103.0 * zoom - W / 2.0);
    EXPECT_DOUBLE_EQ(a.view.origin[1], 48.5 * zoom - (H + strip) / 2.0);
    // New starts from the view of a fresh window again.
    pa::new_project(a);
    EXPECT_EQ(a.view.zoom, 25.0);
    EXPECT_EQ(a.view.origin, (std::array<double, 2>{0.0, 0.0}));
}

// A tool armed on the model shown (a load to place: the banner names it)
// ends when another model takes its place: a click on the new canvas places
// nothing of the old one, and the canvas names no tool.
TEST_F(ProjectActionsTest, NewAndOpenEndTheArmedTool) {
    QuorvaneApp& a = *window;
    ASSERT_TRUE(test_support::wait_for_size(*interp, *a.canvas));
    draw::store(a).append_member_direct(0.0, 0.0, 4.0, 0.0);
    const fs::path file = folders.path() / "beam.qvn";
    save_answer = file.string();
    ASSERT_TRUE(pa::save(a));
    for (const char* step : {"new", "open"}) {
        a.set_tool(app::Tool::LOAD_POINT);
        a.hooks.view.show_mode_label(a, "Place Point load");
        ASSERT_EQ(a.view.mode_label_text, "PLACE POINT LOAD") << step;
        if (std::string(step) == "new") pa::new_project(a);
        else ASSERT_TRUE(pa::open_path(a, file.string()));
        EXPECT_NE(a.tools.active_tool, std::optional<app::Tool>(app::Tool::LOAD_POINT)) << step;
        EXPECT_EQ(a.view.mode_label_text, "") << step;
        EXPECT_TRUE(interp->call({*a.canvas, "find", "withtag", draw::MODE_BANNER_TAG}).str().empty()) << step;
    }
}

TEST_F(ProjectActionsTest, FailedOpensLeaveTheModelAsItWas) {
    QuorvaneApp& a = *window;
    edit_loads(7.0);
    a.project.project_title = "kept";
    a.project.project_path = (folders.path() / "kept.qvn").string();
    io::mark_clean(a);
    const std::string before = io::fingerprint(a);

    struct Case {
        std::string name, text, message;
    };
    const std::string damaged = "Open Project|This file could not be opened: the project data are damaged.";
    const std::vector<Case> cases = {
        {"array.qvn", "[1]", "Open Project|This file could not be opened: The file does not contain a Quorvane project."},
        {"nodes.qvn", R"({"schema_version": 1, "canvas": {"nodes": [[1, 0]]}})",
         "Open Project|This file could not be opened: A node record is damaged."},
        {"index.qvn", R"({"schema_version": 1, "canvas": {"nodes": [[1, 0, 0]], "supports": [[]]}})", damaged},
        // Reads and checks well, but the apply fails half-way: the backup comes back.
        {"apply.qvn", R"({"schema_version": 1, "canvas": {}, "title": "other",
            "session": {"loads": []}, "units": 5})", damaged},
        {"sets.qvn", R"({"schema_version": 1, "canvas": {}, "title": "other",
            "load_sets": {"_active_load_combination_id": -1}})", damaged},
    };
    for (const auto& c : cases) {
        const fs::path f = folders.path() / c.name;
        platform::os::write_file_atomic(f, c.text);
        shown.clear();
        EXPECT_FALSE(pa::open_path(a, f.string())) << c.name;
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0], "error|" + c.message) << c.name;
        EXPECT_EQ(io::fingerprint(a), before) << c.name;
        EXPECT_EQ(a.project.project_path.value_or(""), (folders.path() / "kept.qvn").string());
        EXPECT_EQ(logic::list_loads().size(), 1u);
    }
    shown.clear();
    EXPECT_FALSE(pa::open_path(a, (folders.path() / "missing.qvn").string()));
    EXPECT_EQ(shown.at(0),
              "error|Open Project|This file could not be opened: The file could not be read (No such file or directory).");
}

TEST_F(ProjectActionsTest, LegacyAndSkippedRecords) {
    QuorvaneApp& a = *window;
    const fs::path legacy = folders.path() / "old.json";
    platform::os::write_file_atomic(
        legacy, R"({"canvas": {"nodes": [[0, 0], [6, 0]], "members": [[0, 1]]},
                    "session": {"loads": [{"id": 1, "type": "point"}, {"id": 2}]}})");
    ASSERT_TRUE(pa::open_path(a, legacy.string()));
    EXPECT_FALSE(a.project.project_path);  // not a project file: the next Save asks
    EXPECT_EQ(status(), "Opened old.json");
    EXPECT_EQ(title(), "Quorvane \xE2\x80\x94 Untitled");
    EXPECT_EQ(io::recent_files(), std::vector<std::string>{legacy.string()});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "warning|Open Project|Some items in this project could not be read and were skipped: 2 load(s). "
              "Check the model before saving, because saving will not keep them.");
    a.project.project_load_report = Value::Map{{"loads", 2}, {"sections", 1}};
    EXPECT_EQ(io::skipped_summary(a),
              "Some items in this project could not be read and were skipped: 2 load(s) and 1 section(s). "
              "Check the model before saving, because saving will not keep them.");
    a.project.project_load_report = Value::Map{{"loads", 0}, {"sections", 3}};
    EXPECT_EQ(io::skipped_summary(a),
              "Some items in this project could not be read and were skipped: 3 section(s). "
              "Check the model before saving, because saving will not keep them.");
    // An upper-case extension is a project file all the same.
    const fs::path upper = folders.path() / "TRUSS.QVN";
    persistence::write(upper, io::snapshot(a));
    ASSERT_TRUE(pa::open_path(a, upper.string()));
    EXPECT_EQ(a.project.project_path.value_or(""), upper.string());
}

// Placements on members or joints that the file's drawing lacks are
// removed on Open, and a warning box names them (not only the status line).
TEST_F(ProjectActionsTest, OpenWarnsOfRemovedObsoletePlacements) {
    QuorvaneApp& a = *window;
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.add_node_direct(6, 4);
    dg.append_member_direct(0, 0, 6, 0);
    dg.append_member_direct(6, 0, 6, 4);
    auto def = std::make_shared<logic::Load>(0, "point", "member");
    def->P_kN = 5.0;
    def = logic::save_load(def);
    auto kept = logic::copy_load_for_application(*def);
    kept->x = 2.0;
    logic::apply_load_to_member(1, kept);
    auto on_column = logic::copy_load_for_application(*def);
    on_column->x = 1.0;
    logic::apply_load_to_member(2, on_column);
    auto nodal = std::make_shared<logic::Load>(0, "point", "node");
    nodal->P_kN = 3.0;
    nodal = logic::save_load(nodal);
    auto at_top = logic::copy_load_for_application(*nodal);
    logic::apply_load_to_node(3, at_top);
    // The column and its top joint leave the drawing; their loads stay in the file.
    dg.members.pop_back();
    dg.nodes.pop_back();
    const fs::path file = folders.path() / "obsolete.qvn";
    persistence::write(file, io::snapshot(a));
    io::reset(a);

    shown.clear();
    ASSERT_TRUE(pa::open_path(a, file.string()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "warning|Open Project|Load placement(s) on members or joints that are not in the drawing were "
                        "removed: #" + std::to_string(on_column->id) + ", #" + std::to_string(at_top->id) +
                            ". Check the model before saving, because saving will not keep them.");
    EXPECT_EQ(status(), "Opened obsolete.qvn");
    EXPECT_FALSE(logic::stores().loads.contains(on_column->id));
    EXPECT_FALSE(logic::stores().loads.contains(at_top->id));
    ASSERT_TRUE(logic::stores().loads.contains(kept->id));
    // Read and removed records together: one note, one closing sentence.
    a.project.project_load_report = Value::Map{{"loads", 2}, {"placements", Value::List{4, 7}}};
    EXPECT_EQ(io::skipped_summary(a),
              "Some items in this project could not be read and were skipped: 2 load(s). Load placement(s) on "
              "members or joints that are not in the drawing were removed: #4, #7. Check the model before saving, "
              "because saving will not keep them.");
}

// A file whose session gives a section and a material, and whose drawing
// gives a truss role and an end release, to a member id that no member has
// (and whose counter hands that id out next) opens without them: the next
// member drawn takes that id and inherits nothing.  What names a member
// that is there stays.
TEST_F(ProjectActionsTest, OpenDropsPropertiesOfMembersNotInTheDrawing) {
    QuorvaneApp& a = *window;
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    const auto kept = dg.append_member_direct(0, 0, 6, 0);
    Value data = io::snapshot(a);
    Value::Map& session = data.as_map().at("session").as_map();
    Value::Map& canvas = data.as_map().at("canvas").as_map();
    const std::string orphan = std::to_string(kept + 1);
    const std::string here = std::to_string(kept);
    session["member_section"] = Value::Map{{orphan, 1}, {here, 1}};
    session["member_material"] = Value::Map{{orphan, 1}, {here, 1}};
    canvas["member_roles"] = Value::Map{{orphan, "truss"}, {here, "truss"}};
    canvas["member_releases"] = Value::Map{{orphan, Value::Map{{"i", true}, {"j", false}}}};
    canvas["next_member_id"] = kept + 1;
    const fs::path file = folders.path() / "orphans.qvn";
    persistence::write(file, Value(data));
    io::reset(a);

    ASSERT_TRUE(pa::open_path(a, file.string()));
    auto& opened = draw::store(a);
    EXPECT_TRUE(logic::stores().member_section.contains(kept));
    EXPECT_TRUE(logic::stores().member_material.contains(kept));
    EXPECT_TRUE(opened.member_roles.contains(kept));
    const auto drawn = opened.append_member_direct(0, 0, 0, 4);
    EXPECT_EQ(drawn, kept + 1);
    EXPECT_FALSE(logic::stores().member_section.contains(drawn));
    EXPECT_FALSE(logic::stores().member_material.contains(drawn));
    EXPECT_FALSE(opened.member_roles.contains(drawn));
    EXPECT_FALSE(opened.member_releases.contains(drawn));
}

TEST_F(ProjectActionsTest, DiscardQuestionAndSaveFailures) {
    QuorvaneApp& a = *window;
    EXPECT_TRUE(pa::confirm_discard(a));  // clean: nothing asked
    EXPECT_TRUE(asked.empty());
    edit_loads(3.0);
    // The question may run timers that change the model: nothing is held.
    during_question = [](QuorvaneApp&) { (void)logic::load_session(Value::Map{{"loads", Value::List{point_load(4, 1.0)}}}); };
    answers = {std::nullopt};
    EXPECT_FALSE(pa::confirm_discard(a));
    EXPECT_EQ(asked.back(), "Unsaved changes|Save changes to Untitled?");
    during_question = nullptr;
    answers = {true};
    save_answer = "";
    EXPECT_FALSE(pa::confirm_discard(a));  // Yes, then the file dialog cancelled
    EXPECT_EQ(save_options.get("initialfile").as_text(), "project.qvn");

    // A folder that does not allow writing: the box, nothing else changes.
    if (::geteuid() != 0) {
        const fs::path locked = folders.path() / "locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        save_answer = (locked / "p.qvn").string();
        shown.clear();
        EXPECT_FALSE(pa::save_as(a));
        EXPECT_EQ(shown.at(0), "error|Save Project|The project could not be saved: Permission denied");
        EXPECT_FALSE(a.project.project_path);
        EXPECT_TRUE(io::is_dirty(a));
        // The creation stamp taken then is kept for the next save.
        const std::string stamp = a.project.project_created.value_or("");
        EXPECT_FALSE(stamp.empty());
        fs::permissions(locked, fs::perms::owner_all);
        ASSERT_TRUE(pa::save_as(a));
        EXPECT_EQ(persistence::read(locked / "p.qvn").get("created_utc").as_text(), stamp);
    }

    // Save As over a file that cannot be replaced: the box, and the folder
    // as it was (no backup of the file that stayed).
    const fs::path folder = folders.path() / "fixed";
    fs::create_directory(folder);
    const fs::path other = folder / "other.qvn";
    persistence::write(other, persistence::capture({}));
    const std::string before = platform::os::read_file(other);
    const test_support::ImmutableFile fixed(other);
    if (!fixed.made()) GTEST_SKIP() << "no immutable files here (needs privileges and ext4 or alike)";
    save_answer = other.string();
    shown.clear();
    EXPECT_FALSE(pa::save_as(a));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "error|Save Project|The project could not be saved: Operation not permitted");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"other.qvn"});
    EXPECT_EQ(platform::os::read_file(other), before);
    EXPECT_TRUE(io::is_dirty(a));
}

TEST_F(ProjectActionsTest, AutosaveAndRecoveryAnswers) {
    QuorvaneApp& a = *window;
    EXPECT_FALSE(io::autosave(a));  // clean: nothing written, no identifier
    EXPECT_FALSE(a.project.autosave_id);
    edit_loads(5.0);
    const auto own = io::autosave(a);
    ASSERT_TRUE(own);
    EXPECT_TRUE(fs::exists(*own));

    const fs::path dir = io::autosave_dir();
    const auto now = std::chrono::system_clock::now();
    auto leftover = [&](const std::string& id, const std::string& title, int age_s, const std::string& source = "") {
        persistence::CaptureInput in;
        in.title = title;
        Value doc = persistence::capture(in);
        doc["autosave_source"] = source;
        const fs::path p = dir / (id + ".qvn");
        persistence::write(p, doc, false);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            (now - std::chrono::seconds(age_s)).time_since_epoch()).count();
        struct timespec t[2];
        t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(ns / 1000000000);
        t[0].tv_nsec = t[1].tv_nsec = static_cast<long>(ns % 1000000000);
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
        return p;
    };
    // Files of an earlier run must be older than this process's start.
    const auto start_age = std::chrono::duration_cast<std::chrono::seconds>(now - io::PROCESS_START).count();
    auto three = [&] {
        return std::vector<fs::path>{leftover("c", "oldest", static_cast<int>(start_age) + 300),
                                     leftover("b", "middle", static_cast<int>(start_age) + 200),
                                     leftover("n", "newest", static_cast<int>(start_age) + 100)};
    };

    // Cancel: nothing opened, nothing deleted.
    auto files = three();
    answers = {std::nullopt};
    pa::offer_recovery(a);
    EXPECT_EQ(asked.back(), std::string(pa::RECOVERY_TITLE) + "|" + pa::RECOVERY_MESSAGE);
    for (const auto& f : files) EXPECT_TRUE(fs::exists(f));
    EXPECT_NE(a.project.project_title_or_default(), "newest");

    // Yes: the newest opens as an untitled, unsaved project; its file goes,
    // and neither its name nor its path is left behind: the status says
    // what came back, and the recent list keeps only the user's projects.
    io::push_recent("/work/bridge.qvn");
    answers = {true};
    pa::offer_recovery(a);
    EXPECT_EQ(a.project.project_title_or_default(), "newest");
    EXPECT_FALSE(a.project.project_path);
    EXPECT_FALSE(a.project.project_clean_fp);
    EXPECT_TRUE(io::is_dirty(a));
    EXPECT_EQ(status(), "Recovered the unsaved work of the previous session; save it to keep it");
    EXPECT_EQ(core::json::dump(io::load_settings().get("recent_files")), R"(["/work/bridge.qvn"])");
    EXPECT_FALSE(fs::exists(files[2]));
    EXPECT_TRUE(fs::exists(files[0]));
    EXPECT_TRUE(fs::exists(files[1]));
    EXPECT_TRUE(fs::exists(*own));  // this instance's own file is never offered

    // No: all deleted.
    answers = {false};
    pa::offer_recovery(a);
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));
    EXPECT_TRUE(fs::exists(*own));

    // The work of a saved project names its file.
    const fs::path of_gable = leftover("g", "", static_cast<int>(start_age) + 50, "/work/site/gable.qvn");
    answers = {true};
    pa::offer_recovery(a);
    EXPECT_EQ(status(), "Recovered the unsaved work of gable.qvn; save it to keep it");
    EXPECT_FALSE(fs::exists(of_gable));

    // No files: no question.
    const std::size_t questions = asked.size();
    pa::offer_recovery(a);
    EXPECT_EQ(asked.size(), questions);

    // A save deletes this instance's autosave.
    save_answer = (folders.path() / "s.qvn").string();
    ASSERT_TRUE(pa::save(a));
    EXPECT_FALSE(fs::exists(*own));
}

// Recovered work is never held in memory alone: this instance's own
// autosave holds it before the file it came from is deleted, so that a
// second crash leaves it for the next start; when that autosave cannot be
// written, the old file stays.
TEST_F(ProjectActionsTest, RecoveredWorkReachesItsOwnAutosaveBeforeTheOldFileGoes) {
    QuorvaneApp& a = *window;
    const fs::path dir = io::autosave_dir();
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                      io::PROCESS_START).count() + 300;
    auto leftover = [&](const std::string& id) {
        persistence::CaptureInput in;
        in.title = "Lost truss";
        in.canvas = Value::Map{{"nodes", Value::List{Value::List{1, 0.0, 0.0}, Value::List{2, 6.0, 0.0}}},
                               {"members", Value::List{Value::List{1, 0.0, 0.0, 6.0, 0.0}}}};
        Value doc = persistence::capture(in);
        doc["autosave_source"] = "";
        const fs::path p = dir / (id + ".qvn");
        persistence::write(p, doc, false);
        const auto old = fs::last_write_time(p) - std::chrono::seconds(age);
        fs::last_write_time(p, old);
        return p;
    };

    // The order in which the folder changes: the own file arrives (the
    // writer renames its temporary file onto it) before the old one goes.
    const fs::path left = leftover("0123456789abcdef0123456789abcdef");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE), 0);
    answers = {true};
    pa::offer_recovery(a);
    ASSERT_EQ(a.project.project_title_or_default(), "Lost truss");
    ASSERT_TRUE(a.project.autosave_id);
    const std::string own_name = *a.project.autosave_id + ".qvn";
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            const std::string name = e->len > 0 ? std::string(e->name) : std::string();
            if (name == own_name && (e->mask & (IN_MOVED_TO | IN_CLOSE_WRITE))) events.push_back("written");
            if (name == left.filename().string() && (e->mask & IN_DELETE)) events.push_back("old deleted");
            at += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "written") << testing::PrintToString(events);
    EXPECT_EQ(events.back(), "old deleted") << testing::PrintToString(events);
    EXPECT_FALSE(fs::exists(left));

    // The own file holds the recovered model, as an untitled project's work.
    const Value own = core::json::parse(platform::os::read_file(dir / own_name));
    EXPECT_EQ(own.get("title").as_text(), "Lost truss");
    EXPECT_EQ(own.get("autosave_source").as_text(), "");
    EXPECT_EQ(core::json::dump(own.get("canvas").get("members")), "[[1, 0.0, 0.0, 6.0, 0.0]]");
    // While this instance runs, no other start offers it; once it has gone
    // (a later start, its lock let go) the file is what that start finds.
    EXPECT_TRUE(io::autosave_owned_by_running_instance(dir / own_name));
    EXPECT_TRUE(io::is_dirty(a));

    // An own autosave that cannot be written leaves the old file for the
    // next start.
    a.project.autosave_id = "blocked";
    fs::create_directories(dir / "blocked.qvn" / "inside");
    const fs::path kept = leftover("fedcba9876543210fedcba9876543210");
    answers = {true};
    pa::offer_recovery(a);
    EXPECT_EQ(a.project.project_title_or_default(), "Lost truss");
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(ProjectActionsTest, ExitAndTimersAfterTheRootIsGone) {
    QuorvaneApp& a = *window;
    edit_loads(9.0);
    const auto own = io::autosave(a);
    ASSERT_TRUE(own);
    answers = {std::nullopt};
    pa::request_exit(a);  // Cancel: stays
    EXPECT_TRUE(interp->exists(a.root));
    EXPECT_TRUE(fs::exists(*own));
    // The title tick runs on its own.
    a.project.project_title = "ticking";
    const std::string ticked = "\xE2\x80\xA2 Quorvane \xE2\x80\x94 ticking";
    EXPECT_TRUE(test_support::wait_until(*interp, "the title tick", [&] { return title() == ticked; }, 15000))
        << title();
    answers = {false};
    pa::request_exit(a);  // No: the autosave goes and the root is destroyed
    EXPECT_FALSE(fs::exists(*own));
    bool gone = false;
    try {
        gone = !interp->exists(a.root);
    } catch (const std::exception&) {
        gone = true;  // the application itself is destroyed
    }
    EXPECT_TRUE(gone);
    pump_for(*interp, 300);  // no timer touches the window any more
    pa::update_title(a);     // nothing raised
}

TEST_F(ProjectActionsTest, PropertiesDialogSavesTheStrippedTitle) {
    QuorvaneApp& a = *window;
    a.project.project_title = "Old";
    pa::properties(a);
    interp->update();
    ASSERT_EQ(a.dialogs().size(), 1u);
    std::string dialog;
    for (const std::string& k : interp->call({"winfo", "children", "."}).as_strings())
        if (k.rfind(".dialog", 0) == 0) dialog = k;
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(interp->call({"wm", "title", tk::Widget(dialog)}).str(), "Project Properties");
    // Type into the focused entry and press Return.
    const std::string entry = interp->call({"focus"}).str();
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(interp->call({tk::Widget(entry), "get"}).str(), "Old");
    interp->call({tk::Widget(entry), "delete", "0", "end"});
    interp->call({tk::Widget(entry), "insert", "0", "  Truss A  "});
    interp->call({"event", "generate", tk::Widget(entry), "<Return>"});
    interp->update();
    EXPECT_EQ(a.project.project_title_or_default(), "Truss A");
    EXPECT_EQ(title(), "\xE2\x80\xA2 Quorvane \xE2\x80\x94 Truss A");
    EXPECT_FALSE(interp->call({"winfo", "exists", tk::Widget(dialog)}).as_bool());
}
