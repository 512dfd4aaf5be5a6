// A viewer host that shows the worked solution of a storey frame solved by
// the stiffness method: storeys × bays of 3.5 m by 6 m, 8 kN sideways at
// each floor and 15 kN/m on every beam.  Display tests of the solution
// viewer open it on documents from a few pages to a few hundred.
#pragma once

#include "app/commands.hpp"
#include "support/structures.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

#include <memory>
#include <string_view>

namespace test_support {

class FrameViewerHost : public ui_tk::ViewerHost {
public:
    FrameViewerHost(platform::tk::Interp& t, int size) : t_(t), model_(storey_frame(size, size, 3.5, 6.0, 8.0, 15.0)) {
        const auto cls = app::commands::classify(model_);
        result_ = app::commands::run_analysis(model_, "direct_stiffness", std::nullopt, std::nullopt, cls);
        doc_ = app::commands::build_solution(model_, *result_, "student", cls);
    }
    platform::tk::Interp& interp() override { return t_; }
    platform::tk::Widget root_window() const override { return platform::tk::Widget(); }
    solution::schema::DocumentPtr document() override { return doc_; }
    solution::schema::DocumentPtr rebuild_document(std::string_view) override { return doc_; }
    void update_status(std::string_view text) override { status = std::string(text); }
    void keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& v) override { kept = v; }
    void viewer_closed(const ui_tk::SolutionViewer& v) override {
        if (kept.get() == &v) kept.reset();
    }
    std::shared_ptr<ui_tk::SolutionViewer> kept;
    solution::schema::DocumentPtr doc_;
    std::string status;  // the last status line

private:
    platform::tk::Interp& t_;
    model::structure::StructuralModel model_;
    solver::result::AnalysisResultPtr result_;
};

}  // namespace test_support
