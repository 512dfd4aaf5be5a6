#include "app/commands.hpp"

#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "beam_solver.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "engine/engine.hpp"
#include "platform/os/os.hpp"
#include "solver/direct_stiffness.hpp"
#include "solution/builder.hpp"
#include "solver/methods/entry.hpp"

namespace app::commands {

namespace ms = model::structure;

namespace {

// "name=(a, b, ...)": a sequence of records in stored order, each in its own
// text form (kind name and every field by name, in declaration order).
template <class Record>
void append_sequence(std::string& out, const char* name, const std::vector<Record>& records) {
    out += name;
    out += "=(";
    bool first = true;
    for (const Record& r : records) {
        if (!first) out += ", ";
        first = false;
        out += r.to_string();
    }
    out += ")\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Fingerprint

namespace detail {

std::string fingerprint_text(const ms::StructuralModel& model) {
    // Each record's text form names every field, writes reals in their
    // shortest round-trip form, quotes texts in full and writes a fixed word
    // for flags, absent values and empty sets; the released components of a
    // support come out in sorted order.  The title, the load-case name and
    // the conversion's issues and warnings stay out on purpose: renaming the
    // project or the load case does not make a solution stale.
    std::string out;
    append_sequence(out, "nodes", model.nodes());
    append_sequence(out, "members", model.members());
    append_sequence(out, "supports", model.supports());
    append_sequence(out, "nodal_loads", model.nodal_loads());
    append_sequence(out, "member_loads", model.member_loads());
    out += "declared_type=";
    out += model.declared_type() ? core::repr_text(*model.declared_type()) : std::string("None");
    out += "\ncable=";
    out += model.cable() ? model.cable()->to_string() : std::string("None");
    out += "\n";
    return out;
}

std::string sha1_hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
        size != 20) {
        throw std::runtime_error("SHA-1 digest failed");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (unsigned int k = 0; k < size; ++k) {
        out.push_back(HEX[digest[k] >> 4]);
        out.push_back(HEX[digest[k] & 0x0F]);
    }
    return out;
}

}  // namespace detail

std::string model_fingerprint(const ms::StructuralModel& model) {
    // The text is UTF-8 already (the records keep their texts as UTF-8).
    return detail::sha1_hex(detail::fingerprint_text(model));
}

// ---------------------------------------------------------------------------
// Classification

engine::types::ClassificationPtr classify(const ms::StructuralModel& model) {
    return engine::classify(model);
}

// ---------------------------------------------------------------------------
// Analysis run and worked solution

solver::result::AnalysisResultPtr run_analysis(
    const ms::StructuralModel& model, std::string_view primary,
    const std::optional<std::string>& deflection,
    const std::optional<solver::methods::AnalysisOptions>& options,
    engine::types::ClassificationPtr cls) {
    // A given classification is used as it is; only without one is the
    // model classified here (once).
    if (!cls) cls = classify(model);
    // Codes and options go to the solver entry unchanged: an absent
    // deflection code means no deflection method, absent options mean the
    // entry's defaults.  A refusal comes back as a result with ok false.
    return std::make_shared<const solver::result::AnalysisResult>(
        solver::methods::run(model, *cls, primary, deflection, options));
}

solution::schema::DocumentPtr build_solution(const ms::StructuralModel& model,
                                             const solver::result::AnalysisResult& result,
                                             std::string_view mode,
                                             engine::types::ClassificationPtr cls) {
    if (!cls) cls = classify(model);
    return solution::schema::share(solution::builder::build(model, *cls, result, mode));
}

// --- the older result path's plain-record commands ---------------------------

core::Value run_direct_stiffness(const core::Value& model, const std::string& structure_type) {
    const std::string type = core::text::lower(structure_type);
    try {
        if (type == "truss") return solver::direct_stiffness::solve_truss_2d(model);
        if (type == "frame" || type == "beam") return solver::direct_stiffness::solve_frame_2d(model);
    } catch (const core::AnalysisError& e) {
        return core::Value::Map{{"ok", false}, {"message", e.what()}, {"analysis_method", "direct_stiffness"}};
    }
    return core::Value::Map{{"ok", false}, {"message", "Unsupported V2 structure type: " + structure_type}};
}

core::Value run_full_analysis(const core::Value& model_state) {
    try {
        return beam_solver::analyze_beam(model_state);
    } catch (...) {
        return core::Value::Map{};
    }
}

namespace {

WorkbookExporter& workbook_exporter() {
    static WorkbookExporter exporter;
    return exporter;
}

}  // namespace

void set_workbook_exporter(WorkbookExporter exporter) { workbook_exporter() = std::move(exporter); }

void export_results(const core::Value& results, const std::string& destination) {
    std::string reason;
    if (const WorkbookExporter& exporter = workbook_exporter()) {
        try {
            exporter(results, destination);
            return;
        } catch (const std::exception& e) {
            reason = e.what();
        }
    } else {
        reason = "no workbook writer is available";
    }
    std::filesystem::path json_path(destination);
    json_path.replace_extension(".json");
    core::json::WriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    platform::os::write_file_atomic(json_path, core::json::dump(results, options) + "\n");
    throw core::ValueError("The workbook could not be written (" + reason + "); the results were saved as JSON to " +
                           json_path.string());
}

}  // namespace app::commands
