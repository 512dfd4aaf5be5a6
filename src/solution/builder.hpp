// The worked-solution builder: turns an analysed structure (model,
// classification, finished analysis result) into its worked-solution
// document.
//
// `build` makes one builder context (`Ctx`) per document and hands it to
// every section maker in document order: the classification, the free-body
// diagram, the method's derivation, the post-processing, deflection,
// deformed-shape and verification sections, then the final answers and
// tables.  Equation and figure numbers run on through the whole document
// through the context; each section maker records the part it adds as a
// completeness gate.  Headings read "STEP n — title" (U+2014) and are
// renumbered by position once the document is complete.
//
// This module also supplies the pieces the method sections share: the
// problem statement and load descriptions, the derivation of the support
// reactions by equilibrium (with the moment conditions at internal hinges)
// and the closing summary of the reactions.
//
// Everything a reader sees is written in the active display unit system:
// the derivation lines (equilibrium equations, resultants of distributed
// loads) convert their numbers before they are built, so that a value and
// the unit after it agree and every product still holds; the summary of
// the reactions, the given data and the load descriptions likewise.  The
// final tables keep the internal units.
//
// Everything runs on the calling thread; nothing is kept between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/completeness.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/scenes.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace solution::builder {

// ---------------------------------------------------------------------------
// Builder context

// The record every section maker of one document shares.  It refers to the
// model, classification and result (which must outlive it and are only
// read), owns its labels, load labels, counters and gates.
struct Ctx {
    const model::structure::StructuralModel& model;
    const engine::types::Classification& cls;
    const solver::result::AnalysisResult& result;
    std::string mode;  // audience mode, kept as given
    labels::Labels labels;
    equations::LoadLabels lbl;
    int eq_no = 0;   // last equation number given out
    int fig_no = 0;  // last figure number given out
    completeness::Gates gates{};
    // The records of the structure that every figure scene of the document
    // shares, made on first use.
    std::shared_ptr<scenes::StructureParts> parts = std::make_shared<scenes::StructureParts>();

    Ctx(const model::structure::StructuralModel& model, const engine::types::Classification& cls,
        const solver::result::AnalysisResult& result, std::string mode, labels::Labels labels,
        equations::LoadLabels lbl, int eq_no = 0, int fig_no = 0,
        completeness::Gates gates = {});

    // The next equation number (1 on a new context).
    int n();
    // The next figure: its caption reads "Figure <k>. " + caption.
    schema::Figure fig(std::string kind, schema::FigureScene scene, std::string_view caption,
                       std::vector<std::string> highlights = {});
    // The structure type, cls.structure_type() unchanged.
    const std::string& stype() const;
    // True exactly when stype() is "truss".
    bool truss() const;
    // The scene of the whole structure with the given options, its records
    // shared with every other scene of this context (StructureParts).
    schema::FigureScene scene(scenes::SceneOptions options = {}) const;
};

// ---------------------------------------------------------------------------
// Assembly

// The worked solution of one analysed structure.  A cable is handed whole to
// the cable worked solution.  Errors of the section makers pass through;
// only a failure to make the final tables is absorbed (no tables).
schema::SolutionDocument build(const model::structure::StructuralModel& model,
                               const engine::types::Classification& cls,
                               const solver::result::AnalysisResult& result,
                               std::string_view mode = "student");

// "STEP " + n + " — " + the heading's text after its first em dash,
// trimmed; a heading without an em dash is returned unchanged.
std::string renumber_heading(const std::string& heading, int n);

// ---------------------------------------------------------------------------
// Sections and pieces

// "STEP 1 — Structural Classification": kind, stability, determinacy
// count, method of analysis and (when no properties were given) the
// constant-stiffness assumption.
schema::Section classification_section(Ctx& ctx);

// The typeset determinacy line: "D_s = m + r - 2j = …" for a truss,
// "D_s = r + 3m - 3j - h = …" otherwise.
std::string det_latex(const engine::types::Determinacy& d, bool truss);

// Support kind code -> the words used in the given data.
const core::OrderedMap<std::string, std::string>& SUPPORT_WORDS();

// The problem statement (given data, required results, figure 1 of the
// structure and its loading); sets the gate "structural_diagram".
schema::Problem problem(Ctx& ctx);

// Which loads an analysis solves, in words for a sentence: "basic loads"
// for the basic load case (an empty case name or the model's default one),
// "load combination " + the combination's name (with its formula in
// brackets when there is one) when `combination`, "dead load + live-load
// pattern 2 (unfactored)" for the live-load case "Live-load pattern 2",
// else the case name as it stands.
std::string analysed_loads(bool combination, const std::string& case_name, const std::string& formula = "");
// The same for an analysed model and its result: the result's record says
// whether a combination was solved ("load_case_type", "load_combination_name",
// "load_combination_formula"); otherwise the model's load case name.
std::string analysed_loads(const model::structure::StructuralModel& model,
                           const solver::result::AnalysisResult& result);

// One applied load in words, without a leading "Load " or a final stop.
std::string describe_load(const Ctx& ctx, const model::structure::NodalLoad& ld);
std::string describe_load(const Ctx& ctx, const model::structure::MemberLoad& ld);

// The free-body diagram section: the resultant of every distributed load
// with its centroid, or with its couple C in place of the centroid when the
// load has no resultant force (equations::couple_of, the same couple its
// equations use), then the figure that draws them; sets the gate "fbd".  A resultant that is
// not finite throws core::OverflowError with solver::result::TOO_LARGE.
schema::Section fbd_section(Ctx& ctx, int number);

// " The resultants drawn: W1 = 12.00 kN and W2 = 8.00 kN." for the
// resultants a figure draws in place of distributed loads (its dashed
// loads), as their labels give them; "" where it draws none.
std::string resultants_drawn(const schema::Figure& figure);

// The moment conditions at internal hinges: at most one equation per joint
// with a released member end, for the portion on one side of it, in the
// order of the model's used joints.
std::vector<equations::LinEq> hinge_side_equations(const Ctx& ctx,
                                                   const std::vector<equations::Unknown>& unknowns);

// The support reactions by equilibrium, one unknown per step, the rest
// solved together, every value held against the analysis result, closed by
// the summary step; sets the gate "reactions".  A recomputed reaction that
// disagrees with the result throws core::AnalysisError with
// `reaction_mismatch` of its plain symbol; too few independent equations
// throws core::ValueError("insufficient equations"); an equation, value or
// reaction that is not finite throws core::OverflowError with
// solver::result::TOO_LARGE.
schema::Section reactions_by_equilibrium(Ctx& ctx, int number);

// The message of a reaction that the equilibrium working does not
// reproduce; `symbol` is the reaction's plain symbol ("Ay").
std::string reaction_mismatch(std::string_view symbol);

// The closing step listing every solved reaction in its actual direction,
// with a figure of the structure and the calculated reactions; `arms`
// where moment equations found them, whose arms the figure's chain of
// lengths then gives.
schema::Step summary_step(Ctx& ctx, bool arms = false);

}  // namespace solution::builder
