// A viewer host on a structure solved in the test: the model, its
// classification, the analysis result and the student document, as the main
// window holds them after an analysis.  Records the status line and answers
// the save dialog with `save_answer` (empty: cancelled).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "platform/tk/bridge.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace test_support {

class SolvedViewerHost : public ui_tk::ViewerHost {
public:
    SolvedViewerHost(platform::tk::Interp& t, model::structure::StructuralModel model, const char* method,
                     std::optional<std::string> deflection = std::nullopt)
        : model_(std::make_shared<const model::structure::StructuralModel>(std::move(model))), t_(t) {
        cls_ = app::commands::classify(*model_);
        result_ = app::commands::run_analysis(*model_, method, deflection, std::nullopt, cls_);
        doc_ = app::commands::build_solution(*model_, *result_, "student", cls_);
    }
    platform::tk::Interp& interp() override { return t_; }
    platform::tk::Widget root_window() const override { return platform::tk::Widget(); }
    solution::schema::DocumentPtr document() override { return doc_; }
    solution::schema::DocumentPtr rebuild_document(std::string_view) override { return doc_; }
    void update_status(std::string_view text) override { status = std::string(text); }
    model::structure::ModelPtr held_model() override { return model_; }
    engine::types::ClassificationPtr held_classification() override { return cls_; }
    solver::result::AnalysisResultPtr held_result() override { return result_; }
    std::string unit_code() override { return units; }
    std::string ask_save_path(const core::Value& options) override {
        save_questions.push_back(options);
        return save_answer;
    }
    void keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& v) override { kept = v; }
    void viewer_closed(const ui_tk::SolutionViewer& v) override {
        if (kept.get() == &v) kept.reset();
    }

    std::shared_ptr<ui_tk::SolutionViewer> kept;
    std::string status;
    std::string units = "SI";
    std::string save_answer;
    std::vector<core::Value> save_questions;
    solution::schema::DocumentPtr doc_;
    model::structure::ModelPtr model_;
    engine::types::ClassificationPtr cls_;
    solver::result::AnalysisResultPtr result_;

private:
    platform::tk::Interp& t_;
};

}  // namespace test_support
