// The Diagrams tab of the solution viewer: the main figures of the worked
// solution one below the other, each under its caption and "Export PNG…",
// as zoomable views (with a notebook of one-member variants for a force
// diagram), and the PNG export of one figure.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "solution/scenes.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/diagram_views.hpp"
#include "ui_tk/hook_slot.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace dv = diagram_views;
namespace se = results::solution_export;
using tk::Obj;
using tk::Widget;

std::string ViewerHost::ask_save_path(const core::Value& options) {
    std::vector<Obj> words{Obj("tk_getSaveFile")};
    if (options.is_map()) {
        for (const auto& [key, value] : options.as_map()) {
            words.emplace_back("-" + key);
            if (value.is_list()) {
                std::vector<Obj> items;
                for (const core::Value& row : value.as_list()) {
                    std::vector<Obj> pair;
                    if (row.is_list())
                        for (const core::Value& cell : row.as_list()) pair.emplace_back(cell.as_text());
                    items.emplace_back(pair);
                }
                words.emplace_back(items);
            } else {
                words.emplace_back(value.as_text());
            }
        }
    }
    return interp().call(words).str();
}

void SolutionViewer::build_diagrams() {
    diagram_views.clear();
    diagram_commands_.clear();
    diagram_bindings_.clear();
    const Widget canvas_w = diagrams.child("canvas"), bar = diagrams.child("vbar");
    tk.call({"canvas", canvas_w, "-background", "#ffffff", "-highlightthickness", 0});
    tk.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", Obj::list({canvas_w, "yview"})});
    tk.call({canvas_w, "configure", "-yscrollcommand", style::controls::autohide(tk, bar)});
    tk.call({"pack", bar, "-side", "right", "-fill", "y"});
    tk.call({"pack", canvas_w, "-fill", "both", "-expand", 1});
    const Widget inner = canvas_w.child("inner");
    tk.call({"frame", inner, "-background", "#ffffff"});
    tk.call({canvas_w, "create", "window", 10, 10, "-anchor", "nw", "-window", inner});
    diagram_bindings_.push_back(tk.bind(
        inner, "<Configure>",
        [this, canvas_w](const tk::Event&) {
            if (tk.exists(canvas_w))
                tk.call({canvas_w, "configure", "-scrollregion", tk.call({canvas_w, "bbox", "all"})});
        },
        true));

    int n = 0;
    for (const solution::schema::Figure* fig : dv::shown_figures(*doc)) {
        const Widget box = inner.child("fig" + std::to_string(n++));
        tk.call({"frame", box, "-background", "#ffffff"});
        tk.call({"pack", box, "-fill", "x", "-anchor", "w", "-pady", 8});
        const Widget caption_row = box.child("head");
        tk.call({"frame", caption_row, "-background", "#ffffff"});
        tk.call({"pack", caption_row, "-fill", "x"});
        const Widget caption = caption_row.child("caption");
        tk.call({"label", caption, "-text", dv::caption_text(fig->caption), "-background", "#ffffff", "-foreground",
                 "#1e3a5f", "-font", style::controls::tk_font("Segoe UI", 12, true)});
        tk.call({"pack", caption, "-side", "left"});
        // The button keeps its own copy of the figure: the viewer's document
        // may be replaced (another audience mode) while the tab stays.
        auto figure = std::make_shared<const solution::schema::Figure>(*fig);
        diagram_commands_.push_back(tk.command([this, figure] { export_png(figure); }));
        const Widget export_btn = caption_row.child("export");
        tk.call({"ttk::button", export_btn, "-text", "Export PNG\u2026", "-command", diagram_commands_.back()});
        tk.call({"pack", export_btn, "-side", "left", "-padx", 10});

        // The views draw the figure's own scene (its entries shared, read
        // on the workers): nothing of it is copied here.
        const solution::schema::FigureScene& scene = fig->scene;
        const std::vector<std::string> keys = dv::isolated_member_keys(scene);
        if (keys.empty()) {
            auto view = std::make_unique<InteractiveDiagram>(tk, box, scene, fig->highlights);
            view->pack({"-fill", "both", "-expand", 1, "-pady", Obj::list({5, 0})});
            diagram_views.push_back(std::move(view));
            continue;
        }
        const Widget members = box.child("members");
        tk.call({"ttk::notebook", members});
        tk.call({"pack", members, "-fill", "both", "-expand", 1, "-pady", Obj::list({5, 0})});
        const auto page = [&](const std::string& title) {
            const Widget p = tk.unique_child(members, "page");
            tk.call({"frame", p, "-background", "#ffffff"});
            tk.call({members, "add", p, "-text", title});
            return p;
        };
        const Widget overall = page("Overall");
        auto view = std::make_unique<InteractiveDiagram>(tk, overall, scene, fig->highlights);
        view->pack({"-fill", "both", "-expand", 1});
        diagram_views.push_back(std::move(view));
        // The whole scene as one record, made when a member is first asked
        // for and kept for the next.
        auto whole = std::make_shared<std::optional<core::Value>>();
        // A member's view, drawn into `holder` in place of the one there
        // (`shown`, kept by the caller).
        using Shown = std::shared_ptr<const InteractiveDiagram*>;
        const auto show_member = [this, canvas_w, figure, whole](const Widget& holder, const std::string& key,
                                                                 const Shown& shown) {
            if (!*whole) *whole = figure->scene.value();
            const auto member_scene = dv::isolated_member_scene(**whole, key);
            if (!member_scene) return;
            if (*shown != nullptr)
                std::erase_if(diagram_views, [&](const auto& v) { return v.get() == *shown; });
            for (const auto& c : tk.call({"winfo", "children", holder}).as_strings()) tk.call({"destroy", c});
            auto v = std::make_unique<InteractiveDiagram>(tk, holder, *member_scene, figure->highlights);
            v->pack({"-fill", "both", "-expand", 1});
            *shown = v.get();
            diagram_views.push_back(std::move(v));
            // The new widgets scroll the tab and take the viewer's keys.
            bind_diagram_wheel(canvas_w);
            install_local_keys();
        };
        if (keys.size() <= dv::MEMBER_TABS_MAX) {
            // A member's view is drawn when its page is first chosen.
            auto pending = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
            for (const std::string& key : keys) pending->emplace_back(page("Member " + key).path(), key);
            diagram_bindings_.push_back(tk.bind(
                members, "<<NotebookTabChanged>>",
                [this, members, pending, show_member](const tk::Event&) {
                    const std::string chosen = tk.call({members, "select"}).str();
                    const auto it = std::find_if(pending->begin(), pending->end(),
                                                 [&](const auto& p) { return p.first == chosen; });
                    if (it == pending->end()) return;
                    const std::string key = it->second;
                    pending->erase(it);
                    // Each page keeps its own view.
                    show_member(Widget(chosen), key, std::make_shared<const InteractiveDiagram*>(nullptr));
                },
                true));
            continue;
        }
        // Many members: one page with a member box; its view is drawn when
        // the page is first chosen and again for each member picked.
        const Widget one = page("Member");
        const Widget bar_row = one.child("pick");
        tk.call({"frame", bar_row, "-background", "#ffffff"});
        tk.call({"pack", bar_row, "-fill", "x", "-pady", Obj::list({4, 2})});
        tk.call({"label", bar_row.child("label"), "-text", "Member:", "-background", "#ffffff"});
        tk.call({"pack", bar_row.child("label"), "-side", "left"});
        const Widget pick = bar_row.child("member");
        tk.call({"ttk::combobox", pick, "-state", "readonly", "-width", 12, "-values", Obj(keys)});
        tk.call({pick, "set", keys.front()});
        tk.call({"pack", pick, "-side", "left", "-padx", 6});
        const Widget holder = one.child("view");
        tk.call({"frame", holder, "-background", "#ffffff"});
        tk.call({"pack", holder, "-fill", "both", "-expand", 1});
        auto drawn = std::make_shared<bool>(false);
        const Shown shown = std::make_shared<const InteractiveDiagram*>(nullptr);
        diagram_bindings_.push_back(tk.bind(
            members, "<<NotebookTabChanged>>",
            [this, members, one, pick, holder, drawn, shown, show_member](const tk::Event&) {
                if (*drawn || tk.call({members, "select"}).str() != one.path()) return;
                *drawn = true;
                show_member(holder, tk.call({pick, "get"}).str(), shown);
            },
            true));
        diagram_bindings_.push_back(tk.bind(
            pick, "<<ComboboxSelected>>",
            [this, pick, holder, drawn, shown, show_member](const tk::Event&) {
                *drawn = true;
                show_member(holder, tk.call({pick, "get"}).str(), shown);
            },
            true));
    }
    bind_diagram_wheel(canvas_w);
}

namespace {

HookSlot& png_observer() {
    static auto* hook = new HookSlot();  // read by late workers too
    return *hook;
}

constexpr const char* PNG_TITLE = "Export PNG";
// How often the interface thread looks how far the export is (ms).
constexpr int PNG_POLL_MS = 50;

// What the export's worker and the interface thread share.
struct PngRun {
    // Set by the viewer's end (under `mutex`): the drawing gives up at its
    // next stop point and nothing is written.
    std::atomic<bool> cancelled{false};
    // 0 drawing, 1 encoding, 2 writing.
    std::atomic<int> stage{0};
    std::mutex mutex;
    bool done = false;
    bool written = false;
    std::exception_ptr error;
};

const char* png_stage_text(int stage) {
    switch (stage) {
        case 0: return "Exporting PNG: drawing the figure\u2026";
        case 1: return "Exporting PNG: encoding the image\u2026";
        default: return "Exporting PNG: writing the file\u2026";
    }
}

// The worker's part: the figure drawn and encoded, then written unless the
// export was cancelled meanwhile.  The write and the cancel's check hold
// the same lock, so a cancelled export never leaves its file behind.
void write_png(PngRun& run, const solution::schema::Figure& figure, const std::string& path,
               const std::function<void()>& observer) {
    bool written = false;
    std::exception_ptr error;
    try {
        const paged_layout::PaintStop stop(
            [&run] { return run.cancelled.load() || solution_viewer::workers_stopping(); });
        if (observer) observer();
        if (run.cancelled.load()) throw paged_layout::LayoutCancelled();
        const platform::gfx::RgbImage image = dv::export_image(figure);
        run.stage.store(1);
        const std::string bytes = platform::gfx::png_bytes(image, dv::EXPORT_DPI);
        run.stage.store(2);
        std::lock_guard lock(run.mutex);
        // The program's end stops it too, like every output.
        if (!run.cancelled.load() && !solution_viewer::workers_stopping()) {
            platform::os::write_file_atomic(path, bytes);
            written = true;
        }
    } catch (const paged_layout::LayoutCancelled&) {
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard lock(run.mutex);
    run.written = written;
    run.error = error;
    run.done = true;
}

}  // namespace

void set_png_export_observer(std::function<void()> observer) {
    png_observer().set(std::move(observer));
}

struct SolutionViewer::PngExport {
    std::shared_ptr<PngRun> run = std::make_shared<PngRun>();
    std::string path;
    int shown_stage = -1;
    tk::Timer poll;

    void cancel() {
        poll.cancel();
        std::lock_guard lock(run->mutex);
        run->cancelled.store(true);
    }
    ~PngExport() { cancel(); }
};

bool SolutionViewer::png_exporting() const { return png_export_ != nullptr; }

void SolutionViewer::cancel_png_export() {
    if (!png_export_) return;
    const std::shared_ptr<PngExport> job = std::move(png_export_);
    job->cancel();
    bool written = false;
    {
        std::lock_guard lock(job->run->mutex);
        written = job->run->written;
    }
    if (!host_life_.expired())
        host.update_status(written ? "Exported: " + job->path : std::string(se::EXPORT_CANCELED));
}

void SolutionViewer::export_png(const solution::schema::Figure& figure) {
    export_png(std::make_shared<const solution::schema::Figure>(figure));
}

void SolutionViewer::export_png(std::shared_ptr<const solution::schema::Figure> figure) {
    // The viewer outlives the save question even if its window goes meanwhile.
    const std::shared_ptr<SolutionViewer> keep = self.lock();
    if (png_export_) {
        messages::Options options;
        options.parent = host.root_window();
        messages::showinfo(tk, PNG_TITLE,
                           "An image is being exported. Try again when it is written: " + png_export_->path,
                           options);
        return;
    }
    core::Value::Map o;
    o.insert_or_assign("parent", core::Value(host.root_window().path()));
    o.insert_or_assign("defaultextension", core::Value(".png"));
    o.insert_or_assign("filetypes", core::Value(core::Value::List{
                                        core::Value(core::Value::List{core::Value("PNG image"), core::Value("*.png")})}));
    const std::string path = host.ask_save_path(utils::preferences::save_dialog_options(core::Value(std::move(o))));
    // The viewer may have gone, or another export begun, while the question waited.
    if (path.empty() || !alive_ || png_export_) return;
    auto job = std::make_shared<PngExport>();
    job->path = path;
    auto work = [run = job->run, figure = std::move(figure), path, observer = png_observer().get()] {
        write_png(*run, *figure, path, observer);
    };
    // No thread (the program is ending, or none can start): made here.
    if (!solution_viewer::start_output_worker(work)) work();
    png_export_ = job;
    poll_png_export();
}

void SolutionViewer::poll_png_export() {
    PngExport* job = png_export_.get();
    if (job == nullptr) return;
    bool done = false, written = false;
    std::exception_ptr error;
    {
        std::lock_guard lock(job->run->mutex);
        done = job->run->done;
        written = job->run->written;
        error = job->run->error;
    }
    if (!done) {
        if (const int stage = job->run->stage.load(); stage != job->shown_stage) {
            job->shown_stage = stage;
            host.update_status(png_stage_text(stage));
        }
        job->poll = tk.after(PNG_POLL_MS, [this] { poll_png_export(); });
        return;
    }
    const std::string path = job->path;
    png_export_.reset();
    if (written) {
        host.update_status("Exported: " + path);
        return;
    }
    host.update_status(std::string(se::EXPORT_CANCELED));
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error&) {
        // The folder refused the file: its reason, as Save gives it.
        messages::Options options;
        options.parent = host.root_window();
        messages::showerror(tk, PNG_TITLE,
                            std::string(se::IMAGE_SAVE_FAILED_PREFIX) + se::save_failure_reason(error), options);
    } catch (...) {
        output_failed(PNG_TITLE, error);
    }
}

}  // namespace ui_tk
