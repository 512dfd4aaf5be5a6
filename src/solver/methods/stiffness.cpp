#include "solver/methods/stiffness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/value.hpp"
#include "solver/matrix.hpp"

namespace solver::methods::stiffness {

namespace {

result::AnalysisResult refusal(std::string_view message) {
    return result::AnalysisResult{false, std::string(message)};
}

core::Value vector_value(const matrix::Vector& v) {
    core::Value::List out;
    out.reserve(static_cast<std::size_t>(v.size()));
    for (matrix::Index k = 0; k < v.size(); ++k) out.emplace_back(v(k));
    return core::Value(std::move(out));
}

core::Value matrix_value(const matrix::SparseMatrix& m) {
    if (m.rows() <= DENSE_K_LIMIT) {
        const matrix::Matrix dense(m);
        core::Value::List rows;
        rows.reserve(static_cast<std::size_t>(dense.rows()));
        for (matrix::Index r = 0; r < dense.rows(); ++r) {
            core::Value::List row;
            row.reserve(static_cast<std::size_t>(dense.cols()));
            for (matrix::Index c = 0; c < dense.cols(); ++c) row.emplace_back(dense(r, c));
            rows.emplace_back(std::move(row));
        }
        return core::Value(std::move(rows));
    }
    core::Value::List entries;
    entries.reserve(static_cast<std::size_t>(m.nonZeros()));
    for (matrix::Index c = 0; c < m.outerSize(); ++c) {
        for (matrix::SparseMatrix::InnerIterator it(m, c); it; ++it) {
            if (it.value() == 0.0) continue;
            entries.emplace_back(core::Value::List{core::Value(static_cast<std::int64_t>(it.row())),
                                                   core::Value(static_cast<std::int64_t>(it.col())),
                                                   core::Value(it.value())});
        }
    }
    core::Value::Map out;
    out.insert_or_assign("size", core::Value(static_cast<std::int64_t>(m.rows())));
    out.insert_or_assign("entries", core::Value(std::move(entries)));
    return core::Value(std::move(out));
}

}  // namespace

result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& /*options*/) {
    const std::string kind = cls.structure_type() == "truss" ? "truss" : "frame";

    for (const auto& m : model.members()) {
        // A bar in a frame bends not at all: it needs E and A alone.
        const bool usable = kind == "truss" || m.axial_only() ? m.has_EA() : (m.has_EI() && m.has_EA());
        if (!usable) return refusal(NEEDS_PROPERTIES);
    }

    matrix::MatrixResult mr = matrix::solve(model, kind);
    if (!mr.ok || !mr.system.has_value()) {
        // Overflow is no instability, nor are equations too ill-conditioned
        // to solve: each keeps the message every method gives.
        if (mr.message == result::TOO_LARGE || mr.message == result::ILL_CONDITIONED) return refusal(mr.message);
        return refusal(NO_UNIQUE_SOLUTION);
    }
    const matrix::MatrixSystem& sys = *mr.system;

    core::Value::List free;
    if (sys.Z.cols() > 0) {
        matrix::Vector row_max = matrix::Vector::Zero(sys.Z.rows());
        for (matrix::Index c = 0; c < sys.Z.outerSize(); ++c)
            for (matrix::SparseMatrix::InnerIterator it(sys.Z, c); it; ++it)
                row_max(it.row()) = std::max(row_max(it.row()), std::abs(it.value()));
        for (matrix::Index r = 0; r < sys.Z.rows(); ++r) {
            if (row_max(r) > 1e-12) free.emplace_back(static_cast<int>(r));
        }
    }
    core::Value::List labels;
    labels.reserve(sys.labels.size());
    for (const std::string& l : sys.labels) labels.emplace_back(l);

    core::Value::Map record;
    record.insert_or_assign("method", core::Value("direct_stiffness"));
    record.insert_or_assign("labels", core::Value(std::move(labels)));
    record.insert_or_assign("K", matrix_value(sys.K));
    record.insert_or_assign("P", vector_value(sys.P));
    record.insert_or_assign("d", vector_value(sys.d));
    record.insert_or_assign("free", core::Value(std::move(free)));
    record.insert_or_assign("kind", core::Value(kind));

    result::AnalysisResult out{true};
    out.reactions = std::move(mr.reactions);
    out.end_forces = std::move(mr.end_forces);
    out.axial = std::move(mr.axial);
    out.displacements = std::move(mr.displacements);
    out.end_rotations = std::move(mr.end_rotations);
    out.record = core::Value(std::move(record));
    return out;
}

}  // namespace solver::methods::stiffness
