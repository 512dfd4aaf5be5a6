// The solution viewer's print and export commands: the output guard, the
// solution and paper choosers, the save question and the writers of
// results/solution_export.
#include <exception>
#include <system_error>

#include "core/errors.hpp"
#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "solution/quiz.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace se = results::solution_export;
namespace sv = solution_viewer;
using tk::Widget;

namespace {

constexpr const char* SOLUTION_SUBTITLE = "Choose which solution to include";
constexpr const char* SOLUTION_NOTE =
    "With both, two files are saved: the quiz copy gets \u201c(Quiz)\u201d added to its name.";
constexpr const char* PAPER_TITLE = "Export PDF";
constexpr const char* PAPER_SUBTITLE = "Page setup for the detailed solution";
constexpr const char* PAPER_NOTE = "The complete solution will be fitted to the selected paper without cropping.";

struct Kind {
    const char* kind;
    const char* extension;
    const char* type_name;
};
constexpr Kind KINDS[] = {
    {"pdf", ".pdf", "PDF document"}, {"docx", ".docx", "Word document"}, {"xlsx", ".xlsx", "Excel workbook"}};

// What the choosers need of a dialog host: the viewer's interpreter and the
// main window as owner.
class ChooserHost : public DialogHost {
public:
    ChooserHost(tk::Interp& interp, Widget root) : interp_(interp), root_(std::move(root)) {}
    tk::Interp& interp() override { return interp_; }
    Widget root_window() const override { return root_; }
    void center_dialog(const Widget& window) override { centre_over(interp_, window, root_); }

private:
    tk::Interp& interp_;
    Widget root_;
};

std::string message_of(std::exception_ptr exc) {
    try {
        if (exc) std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

void set_cursor(tk::Interp& tk, const Widget& root, const char* cursor) {
    try {
        tk.call({root, "configure", "-cursor", cursor});
        if (*cursor != '\0') tk.update_idletasks();
    } catch (const tk::TclError&) {
    }
}

}  // namespace

bool SolutionViewer::quiz_enabled() const {
    try {
        return utils::preferences::get("export", "quiz_solution").as_bool();
    } catch (...) {
        return true;
    }
}

solution::schema::DocumentPtr SolutionViewer::quiz_doc() const {
    return std::make_shared<const solution::schema::SolutionDocument>(solution::quiz::quiz_document(*doc));
}

bool SolutionViewer::blocked_output(const std::string& title) {
    const auto refusal = se::output_refusal(practice_first_locked, busy, host.solution_stale_message());
    if (!refusal) return false;
    messages::Options options;
    options.parent = host.root_window();
    if (refusal->warning) messages::showwarning(tk, title, refusal->text, options);
    else messages::showinfo(tk, title, refusal->text, options);
    return true;
}

void SolutionViewer::output_failed(const std::string& title, std::exception_ptr exc) {
    try {
        utils::applog::log_exception(title + " failed", exc);
    } catch (...) {
    }
    messages::Options options;
    options.parent = host.root_window();
    messages::showerror(tk, title, std::string(se::FAILED_PREFIX) + message_of(exc), options);
}

void SolutionViewer::wait_for_chooser(const Widget& window) {
    chooser_window_ = window;
    while (tk.exists(window)) {
        if (!alive_) {
            // The viewer went while its question was open: the question goes too.
            try {
                tk.call({"destroy", window});
            } catch (const tk::TclError&) {
            }
            break;
        }
        tk.do_one_event(true);
    }
    chooser_window_.reset();
}

std::optional<SolutionViewer::Solutions> SolutionViewer::solutions_for(
    const std::optional<std::vector<std::string>>& which) {
    if (!which) return std::nullopt;
    Solutions out;
    for (const std::string& name : *which) out.emplace_back(name, name == "detailed" ? doc : quiz_doc());
    return out;
}

std::optional<SolutionViewer::Solutions> SolutionViewer::choose_solutions(const std::string& title) {
    if (!quiz_enabled()) return Solutions{{"detailed", doc}};
    ChooserHost dialog_host(tk, host.root_window());
    DialogOptions options;
    options.subtitle = SOLUTION_SUBTITLE;
    std::shared_ptr<TechnicalDialog> dlg = TechnicalDialog::make(dialog_host, title, options);
    std::vector<std::string> labels;
    for (const auto& c : sv::SOLUTION_CHOICES) labels.emplace_back(c.label);
    tk::Var& choice = dlg->var(labels.front());
    const Widget combo = dlg->choice("Solution", choice, labels);
    dlg->note(dlg->var(SOLUTION_NOTE));
    std::optional<std::vector<std::string>> chosen;
    TechnicalDialog* d = dlg.get();
    dlg->actions("Continue", [d, &choice, &chosen] {
        const std::string label = choice.get();
        for (const auto& c : sv::SOLUTION_CHOICES) {
            if (label == c.label) chosen = c.names;
        }
        d->close();
    });
    dlg->show(combo);
    wait_for_chooser(dlg->window());
    if (!alive_) return std::nullopt;
    return solutions_for(chosen);
}

std::optional<std::string> SolutionViewer::choose_pdf_paper() {
    ChooserHost dialog_host(tk, host.root_window());
    DialogOptions options;
    options.subtitle = PAPER_SUBTITLE;
    std::shared_ptr<TechnicalDialog> dlg = TechnicalDialog::make(dialog_host, PAPER_TITLE, options);
    std::vector<std::string> names;
    for (const auto& p : se::PDF_PAPER_FORMATS) names.emplace_back(p.name);
    tk::Var& paper = dlg->var(utils::preferences::paper());
    const Widget combo = dlg->choice("Paper format", paper, names);
    dlg->note(dlg->var(PAPER_NOTE));
    std::optional<std::string> chosen;
    TechnicalDialog* d = dlg.get();
    dlg->actions("Choose Location", [d, &paper, &chosen] {
        chosen = paper.get();
        d->close();
    });
    dlg->show(combo);
    wait_for_chooser(dlg->window());
    if (!alive_) return std::nullopt;
    return chosen;
}

void SolutionViewer::export_(const std::string& kind) {
    // The viewer stays alive while its questions wait, even if its window goes.
    const std::shared_ptr<SolutionViewer> keep = self.lock();
    const Kind* k = nullptr;
    for (const Kind& row : KINDS) {
        if (kind == row.kind) k = &row;
    }
    if (!k) throw core::ValueError("unknown export kind: " + kind);
    if (!alive_ || !doc || blocked_output("Export")) return;

    Solutions solutions;
    if (kind == "xlsx") {
        solutions = {{"detailed", doc}};
    } else {
        std::optional<Solutions> chosen = choose_solutions("Export");
        if (!chosen || !alive_) return;
        solutions = std::move(*chosen);
    }
    std::optional<std::string> paper;
    if (kind == "pdf") {
        paper = choose_pdf_paper();
        if (!paper || !alive_) return;
    }

    core::Value::Map o;
    o.insert_or_assign("parent", core::Value(host.root_window().path()));
    o.insert_or_assign("defaultextension", core::Value(k->extension));
    o.insert_or_assign("initialfile", core::Value(se::default_file_name(doc->title, k->extension)));
    o.insert_or_assign("filetypes", core::Value(core::Value::List{core::Value(
                                        core::Value::List{core::Value(k->type_name), core::Value(std::string("*") + k->extension)})}));
    const std::string path = host.ask_save_path(utils::preferences::save_dialog_options(core::Value(std::move(o))));
    if (path.empty() || !alive_) return;

    const auto targets = se::_export_targets(solutions, path);
    const Widget root = host.root_window();
    set_cursor(tk, root, "watch");
    std::exception_ptr failure;
    bool os_error = false;
    try {
        for (const auto& [document, file] : targets) {
            if (kind == "pdf") {
                se::export_pdf(document, file, paper);
            } else if (kind == "docx") {
                se::export_docx(document, file);
            } else {
                const auto model = host.held_model();
                const auto result = host.held_result();
                if (!model || !result) throw core::ValueError("No analysis result is held.");
                se::export_xlsx(*model, *result, *document, file);
            }
        }
    } catch (const std::system_error&) {
        failure = std::current_exception();
        os_error = true;
    } catch (...) {
        failure = std::current_exception();
    }
    set_cursor(tk, root, "");
    if (!failure) {
        host.update_status(se::exported_status(targets));
        return;
    }
    if (os_error) {
        messages::Options options;
        options.parent = root;
        messages::showerror(tk, "Export", std::string(se::SAVE_FAILED_PREFIX) + message_of(failure), options);
    } else {
        output_failed("Export", failure);
    }
}

void SolutionViewer::print_doc() {
    const std::shared_ptr<SolutionViewer> keep = self.lock();
    if (!alive_ || !doc || blocked_output("Print")) return;
    std::optional<Solutions> solutions = choose_solutions("Print");
    if (!solutions || !alive_) return;
    std::filesystem::path folder;
    try {
        folder = platform::os::private_temp_dir("quorvane");
    } catch (...) {
        output_failed("Print", std::current_exception());
        return;
    }
    std::shared_ptr<se::PrintLauncher> launcher = print_launcher;
    if (!launcher) launcher = se::system_print_launcher();
    se::PrintSteps steps;
    steps.write = [](const solution::schema::DocumentPtr& d, const std::filesystem::path& file) {
        se::export_pdf(d, file);
    };
    steps.failed = [this](std::exception_ptr e) { output_failed("Print", e); };
    steps.saved_only = [this](const std::filesystem::path& file) {
        messages::Options options;
        options.parent = host.root_window();
        messages::showinfo(tk, "Print", se::saved_only_text(file), options);
    };
    se::print_solutions(*solutions, folder, *launcher, steps);
}

}  // namespace ui_tk
