#include "app/commands.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "engine/engine.hpp"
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
    return std::make_shared<const solution::schema::SolutionDocument>(
        solution::builder::build(model, *cls, result, mode));
}

}  // namespace app::commands
