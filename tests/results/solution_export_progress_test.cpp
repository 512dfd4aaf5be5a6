// The bar of a long export moves as its work goes on: a PDF's while its
// pages are laid out (before their count is known), a Word document's
// while its pictures are drawn, and each while one large figure is drawn
// alone.  Its steps are measured against the figures drawn meanwhile, as
// the drawing hook tells them, never against time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "results/solution_export.hpp"
#include "results/solution_export_detail.hpp"
#include "results_test_support.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace se = results::solution_export;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

// A frame of six storeys and eight bays with a load on every beam: some
// hundred and fifty figures, its free-body diagram one of many loads.
const se::DocumentPtr& frame_document() {
    static const se::DocumentPtr doc = [] {
        return test_support::worked_solution(test_support::storey_frame(6, 8, 3.5, 6.0, 10.0, 10.0, 0.0));
    }();
    return doc;
}

// A frame of ten storeys and ten bays with a load on every beam: its
// structure's figure, which drawn whole leaves labels out, is drawn in
// parts.
const se::DocumentPtr& parted_frame_document() {
    static const se::DocumentPtr doc = [] {
        return test_support::worked_solution(test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0, 0.0));
    }();
    return doc;
}

// The work an export reports, with the figures drawn by each report and
// whether the largest figure was being drawn then.
class WorkRecord {
public:
    // `as_pages`: the figures as the pages draw them (a figure drawn in
    // parts on following figures, each part), else as the pictures do.
    explicit WorkRecord(const sch::SolutionDocument& doc, bool as_pages = false) {
        std::int64_t most = -1;
        // (As the pages draw it: a figure drawn in parts, each part.)
        const auto consider = [&](const sch::Figure& whole) {
            auto shared = std::make_shared<const sch::Figure>(whole);
            for (const auto& part : as_pages ? pl::figure_parts(shared) : decltype(pl::figure_parts(shared)){shared}) {
                const sch::Figure& f = as_pages ? *parts_.emplace_back(part) : whole;
                if (pl::figure_work(f).share > most) most = pl::figure_work(f).share, largest_ = &f;
            }
        };
        if (doc.problem.figure) consider(*doc.problem.figure);
        for (const sch::Section& section : doc.sections)
            for (const sch::Step& step : section.steps)
                if (step.figure) consider(*step.figure);
        largest_share_ = most;
        pl::detail::set_figure_drawing_hook([this](const sch::Figure& f, bool done) {
            // A figure with the same scene as the largest (the problem's
            // and the free-body diagram's may be alike) counts as it.
            const bool largest = &f == largest_ || pl::figure_work(f).share == largest_share_;
            if (largest) largest_drawing_.fetch_add(done ? -1 : 1);
            if (!done) return;
            {
                const std::lock_guard hold(drawers_mutex_);
                drawers_.insert(std::this_thread::get_id());
            }
            drawn_.fetch_add(1);
        });
    }
    ~WorkRecord() { pl::detail::set_figure_drawing_hook({}); }
    WorkRecord(const WorkRecord&) = delete;
    WorkRecord& operator=(const WorkRecord&) = delete;

    // `drawn`: the figures drawn as the report came; `drawn_after`, as the
    // bar had taken it (more where the reporting thread was held up while
    // it did: the figures that ended meanwhile show in the next report).
    struct Report {
        std::int64_t done, total;
        int drawn;
        bool largest_drawing;
        int drawn_after;
    };
    void work(std::int64_t done, std::int64_t total) {
        std::lock_guard hold(mutex_);
        reports_.push_back({done, total, drawn_.load(), largest_drawing_.load() > 0, 0});
        reports_.back().drawn_after = drawn_.load();
    }
    std::vector<Report> reports() const {
        std::lock_guard hold(mutex_);
        return reports_;
    }
    int drawn() const { return drawn_.load(); }
    // The threads that have ended a figure's drawing.
    int drawers() const {
        const std::lock_guard hold(drawers_mutex_);
        return static_cast<int>(drawers_.size());
    }
    std::int64_t largest_share() const { return largest_share_; }

private:
    std::vector<std::shared_ptr<const sch::Figure>> parts_;
    const sch::Figure* largest_ = nullptr;
    std::int64_t largest_share_ = 0;
    std::atomic<int> drawn_{0};
    std::atomic<int> largest_drawing_{0};
    mutable std::mutex drawers_mutex_;
    std::set<std::thread::id> drawers_;
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// The reports a bar takes: each one further than the last, ending at the
// whole; at most `most_figures` figures drawn between two of them (from
// the bar's taking one to the next one's coming), and at least
// `while_largest` of them while the largest figure is drawn.
void expect_a_moving_bar(const std::vector<WorkRecord::Report>& reports, int most_figures, int while_largest) {
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().done, reports.back().total);
    int gap = 0, during = 0;
    for (std::size_t k = 1; k < reports.size(); ++k) {
        EXPECT_GT(reports[k].done, reports[k - 1].done) << "report " << k;
        EXPECT_EQ(reports[k].total, reports[0].total);
        gap = std::max(gap, reports[k].drawn - reports[k - 1].drawn_after);
        during += reports[k].largest_drawing ? 1 : 0;
    }
    EXPECT_LE(gap, most_figures) << "figures drawn with the bar standing still";
    EXPECT_GE(during, while_largest) << "reports while the largest figure was drawn";
}

// A Word export of `doc` to `path` under `control`, its work recorded.
void export_word(const se::DocumentPtr& doc, const std::filesystem::path& path, WorkRecord& record,
                 se::PdfExportControl control = {}) {
    control.work = [&](std::int64_t done, std::int64_t total) { record.work(done, total); };
    se::export_docx(doc, path, std::nullopt, control);
}

TEST(ExportProgress, APdfsBarMovesWhileItsPagesAreLaidOut) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    // (Its free body and diagrams drawn in parts on following figures.)
    WorkRecord record(*doc, true);
    ASSERT_GT(record.largest_share(), 200);
    se::PdfExportControl control;
    int drawn_when_counted = -1;
    std::size_t reports_when_counted = 0;
    control.progress = [&](int done, int) {
        if (done == 0 && drawn_when_counted < 0) {
            drawn_when_counted = record.drawn();
            reports_when_counted = record.reports().size();
        }
    };
    control.work = [&](std::int64_t done, std::int64_t total) { record.work(done, total); };
    const int pages = se::export_pdf(doc, folders / "frame.pdf", std::nullopt, control);
    EXPECT_GT(pages, 20);
    // Every figure is drawn before the page count is known; the bar's work
    // is all reported by then.
    EXPECT_GT(drawn_when_counted, 100);
    EXPECT_EQ(reports_when_counted, record.reports().size());
    expect_a_moving_bar(record.reports(), 12, 5);
}

// A helper held up as it reports (here by the bar itself, once it has
// taken the report) while the other threads end figure after figure: the
// bar cannot move meanwhile (it takes one report at a time), but the
// others' figures wait at their ends to be shown, so it stands still for
// at most one figure a drawing thread, however long the hold-up lasts,
// and then moves on in small steps to the whole.
TEST(ExportProgress, APdfsBarStandsStillForAtMostAFigureAThreadWhileAReportIsHeldUp) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    WorkRecord record(*doc, true);
    // (The pages are laid out on this thread: its helpers report too.)
    const std::thread::id layout_thread = std::this_thread::get_id();
    // Held up with some figures drawn and many to come, until as many
    // more as there could be drawing threads have ended, or a while.
    constexpr int HELD_FOR = 40;
    bool held = false;
    int drawn_when_held = -1, drawn_when_let_go = -1;
    se::PdfExportControl control;
    control.work = [&](std::int64_t done, std::int64_t total) {
        record.work(done, total);
        if (held || std::this_thread::get_id() == layout_thread || record.drawn() < 10) return;
        held = true;
        drawn_when_held = record.drawn();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (record.drawn() < drawn_when_held + HELD_FOR && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        drawn_when_let_go = record.drawn();
    };
    se::export_pdf(doc, folders / "frame.pdf", std::nullopt, control);
    ASSERT_TRUE(held) << "no helper reported";
    ASSERT_GT(record.drawn(), drawn_when_held + HELD_FOR) << "figures still to draw once held up";
    ASSERT_LT(record.drawers(), HELD_FOR);
    EXPECT_LE(drawn_when_let_go - drawn_when_held, record.drawers()) << "figures ended while a report was held up";
    expect_a_moving_bar(record.reports(), record.drawers(), 0);
}

TEST(ExportProgress, AWordDocumentsBarMovesWhileItsPicturesAreDrawn) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    // (Its pictures are the figures as the pages draw them, parts and all.)
    WorkRecord record(*doc, true);
    export_word(doc, folders / "frame.docx", record);
    EXPECT_GT(record.drawn(), 100);
    // The writer reports as it takes each step's pictures, and the helpers
    // (at most some fourteen pictures ahead) at their drawings' stop
    // points, so the reports follow the drawing, not the writer's waits.
    // (The largest picture is now a part of the free body: its own stop
    // points move the bar at least twice while it is drawn.)
    expect_a_moving_bar(record.reports(), 16, 2);
}

// The work still to come once every picture is drawn: the writing of the
// last steps and the final tables, and the zip, which takes some twentieth
// of the time.  The bar moves through it in small steps and is full only
// when the file is written (when `confirm` is asked).
TEST(ExportProgress, AWordDocumentsBarMovesTillItsFileIsWritten) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    WorkRecord record(*doc, true);
    se::PdfExportControl control;
    std::vector<WorkRecord::Report> at_confirm;
    control.confirm = [&] {
        at_confirm = record.reports();
        return true;
    };
    export_word(doc, folders / "frame.docx", record, control);
    ASSERT_FALSE(at_confirm.empty());
    EXPECT_EQ(at_confirm.back().done, at_confirm.back().total) << "the bar is full once the file is written";
    const auto reports = record.reports();
    EXPECT_EQ(reports.size(), at_confirm.size());
    const auto all_drawn = std::find_if(reports.begin(), reports.end(),
                                        [&](const WorkRecord::Report& r) { return r.drawn == record.drawn(); });
    ASSERT_NE(all_drawn, reports.end());
    EXPECT_LT(static_cast<double>(all_drawn->done), 0.97 * static_cast<double>(all_drawn->total))
        << "the bar nearly full with the file still to write";
    EXPECT_GE(reports.end() - all_drawn, 20) << "reports while the file is written";
}

// A figure drawn in parts tells its work as they are drawn, at their stop
// points: each part done its share and the one under way its stop points'
// part, the whole at the end; so the bar moves through the drawing of a
// large frame's structure, not only once its pictures are all taken.
TEST(ExportProgress, AFigureDrawnInPartsTellsItsWorkPartByPart) {
    const se::DocumentPtr& doc = parted_frame_document();
    ASSERT_TRUE(doc && doc->problem.figure);
    const sch::Figure& figure = *doc->problem.figure;
    const int n = pl::figure_part_count(figure);
    ASSERT_GT(n, 1);
    const std::int64_t whole = pl::part_work(figure, n).share * n * pl::WORK_SCALE;
    std::atomic<std::int64_t> drawn{0};
    std::vector<std::int64_t> seen;  // at each stop point
    {
        const pl::PaintStop watch([&] {
            seen.push_back(drawn.load());
            return false;
        });
        EXPECT_EQ(se::detail::docx_figure(figure, &drawn).size(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(drawn.load(), whole);
    ASSERT_GT(seen.size(), 100u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), whole);
    // Halfway through its stop points, some of the way through its work;
    // and no long run of them with the work standing still.
    EXPECT_GE(seen[seen.size() / 2], whole / 4);
    std::size_t run = 0, longest = 0;
    for (std::size_t k = 1; k < seen.size(); ++k) longest = std::max(longest, run = seen[k] == seen[k - 1] ? run + 1 : 0);
    EXPECT_LE(longest, seen.size() / 10) << "stop points passed with the work standing still";
}

// A large figure drawn in parts has its parts drawn by the helpers side by
// side: drawn one after another by one helper, the frame's structure holds
// the writer (and the bar) for several seconds at the start of a large
// frame's export while the other helpers wait.
TEST(ExportProgress, AWordDocumentsHelpersDrawALargeFiguresPartsSideBySide) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = parted_frame_document();
    ASSERT_TRUE(doc && doc->problem.figure);
    ASSERT_GT(pl::figure_part_count(*doc->problem.figure), 3);
    // (Its parts' captions begin with its own.)
    const std::string caption = doc->problem.figure->caption;
    ASSERT_FALSE(caption.empty());
    std::mutex held;
    std::set<std::thread::id> drawers;
    int drawing = 0, most = 0;
    pl::detail::set_figure_drawing_hook([&](const sch::Figure& f, bool done) {
        if (f.caption.rfind(caption, 0) != 0) return;
        const std::lock_guard hold(held);
        if (done) {
            --drawing;
            return;
        }
        drawers.insert(std::this_thread::get_id());
        most = std::max(most, ++drawing);
    });
    se::PdfExportControl control;
    control.threads = 4;
    se::export_docx(doc, folders / "frame.docx", std::nullopt, control);
    pl::detail::set_figure_drawing_hook({});
    EXPECT_GE(drawers.size(), 2u) << "helpers that drew the structure's parts";
    EXPECT_GE(most, 2) << "parts drawn at once";
}

// However its pictures are shared among the helpers, a Word document holds
// the same blocks in the same order, and the same pictures.
TEST(ExportProgress, AWordDocumentIsTheSameDrawnByOneHelperOrMany) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    std::vector<std::string> contents;
    for (const int helpers : {1, 5}) {
        se::PdfExportControl control;
        control.threads = helpers;
        const auto file = folders / ("frame-" + std::to_string(helpers) + ".docx");
        se::export_docx(doc, file, std::nullopt, control);
        contents.push_back(results_test::run("unzip -p " + results_test::quoted(file) + " word/document.xml") +
                           results_test::run("unzip -p " + results_test::quoted(file) + " 'word/media/*'"));
    }
    ASSERT_GT(contents[0].size(), 100000u);
    EXPECT_TRUE(contents[0] == contents[1]) << "the document differs with the helpers drawing it";
}

std::atomic<int> figures_parted{0};

TEST(ExportProgress, AWordDocumentMakesEachFiguresPartsOnce) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    // (The figures the pages show, each drawn in parts or whole.)
    const auto shown = test_support::figures_of(*doc, doc->mode);
    const auto in_parts = std::count_if(shown.begin(), shown.end(),
                                        [](const sch::Figure* f) { return pl::figure_part_count(*f) > 1; });
    ASSERT_GT(in_parts, 1);
    figures_parted = 0;
    pl::set_parts_made_hook([](const sch::Figure&) { figures_parted.fetch_add(1); });
    se::PdfExportControl control;
    std::int64_t last = -1;
    control.work = [&](std::int64_t done, std::int64_t) {
        EXPECT_GT(done, last);
        last = done;
    };
    se::export_docx(doc, folders / "frame.docx", std::nullopt, control);
    pl::set_parts_made_hook(nullptr);
    // (Counting the bar's work makes none: the pictures' jobs make them.)
    EXPECT_EQ(figures_parted.load(), in_parts);
}

}  // namespace
