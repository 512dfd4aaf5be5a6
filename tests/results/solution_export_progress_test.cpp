// The bar of a long export moves as its work goes on: a PDF's while its
// pages are laid out (before their count is known), a Word document's
// while its pictures are drawn, and each while one large figure is drawn
// alone.  Its steps are measured against the figures drawn meanwhile, as
// the drawing hook tells them, never against time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "results/solution_export.hpp"
#include "results_test_support.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace se = results::solution_export;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

// A frame of six storeys and eight bays with a load on every beam: some
// hundred and fifty figures, its free-body diagram one of many loads.
const se::DocumentPtr& frame_document() {
    static const se::DocumentPtr doc = [] {
        const auto model = test_support::storey_frame(6, 8, 3.5, 6.0, 10.0, 10.0, 0.0);
        const auto run = app::commands::run_analysis(model, "direct_stiffness");
        EXPECT_TRUE(run->ok) << run->message;
        return app::commands::build_solution(model, *run, "student");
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
            if (done) drawn_.fetch_add(1);
        });
    }
    ~WorkRecord() { pl::detail::set_figure_drawing_hook({}); }
    WorkRecord(const WorkRecord&) = delete;
    WorkRecord& operator=(const WorkRecord&) = delete;

    struct Report {
        std::int64_t done, total;
        int drawn;
        bool largest_drawing;
    };
    void work(std::int64_t done, std::int64_t total) {
        std::lock_guard hold(mutex_);
        reports_.push_back({done, total, drawn_.load(), largest_drawing_.load() > 0});
    }
    std::vector<Report> reports() const {
        std::lock_guard hold(mutex_);
        return reports_;
    }
    int drawn() const { return drawn_.load(); }
    std::int64_t largest_share() const { return largest_share_; }

private:
    std::vector<std::shared_ptr<const sch::Figure>> parts_;
    const sch::Figure* largest_ = nullptr;
    std::int64_t largest_share_ = 0;
    std::atomic<int> drawn_{0};
    std::atomic<int> largest_drawing_{0};
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// The reports a bar takes: each one further than the last, ending at the
// whole; at most `most_figures` figures drawn between two of them, and at
// least `while_largest` of them while the largest figure is drawn.
void expect_a_moving_bar(const std::vector<WorkRecord::Report>& reports, int most_figures, int while_largest) {
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().done, reports.back().total);
    int gap = 0, during = 0;
    for (std::size_t k = 1; k < reports.size(); ++k) {
        EXPECT_GT(reports[k].done, reports[k - 1].done) << "report " << k;
        EXPECT_EQ(reports[k].total, reports[0].total);
        gap = std::max(gap, reports[k].drawn - reports[k - 1].drawn);
        during += reports[k].largest_drawing ? 1 : 0;
    }
    EXPECT_LE(gap, most_figures) << "figures drawn with the bar standing still";
    EXPECT_GE(during, while_largest) << "reports while the largest figure was drawn";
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

TEST(ExportProgress, AWordDocumentsBarMovesWhileItsPicturesAreDrawn) {
    results_test::PrivateFolders folders;
    const se::DocumentPtr& doc = frame_document();
    ASSERT_TRUE(doc);
    // (Its pictures are the figures as the pages draw them, parts and all.)
    WorkRecord record(*doc, true);
    se::PdfExportControl control;
    control.work = [&](std::int64_t done, std::int64_t total) { record.work(done, total); };
    se::export_docx(doc, folders / "frame.docx", std::nullopt, control);
    EXPECT_GT(record.drawn(), 100);
    // The writer reports as it takes each step's pictures and while it
    // waits for them; its helpers run at most some fourteen pictures ahead.
    // (The largest picture is now a part of the free body, drawn in a small
    // fraction of a second: two reports while it is drawn.)
    expect_a_moving_bar(record.reports(), 16, 2);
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
