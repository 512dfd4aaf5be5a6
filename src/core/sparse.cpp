#include "core/sparse.hpp"

#include "core/cancel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <Eigen/Eigenvalues>
#include <Eigen/OrderingMethods>

#include <cholmod.h>

// OpenBLAS's own setting of its thread count, when the BLAS that CHOLMOD was
// built with is OpenBLAS, and the OpenMP runtime's limit of nested parallel
// regions, when CHOLMOD was built with OpenMP (null otherwise).
extern "C" void openblas_set_num_threads(int threads) __attribute__((weak));
extern "C" void omp_set_max_active_levels(int levels) __attribute__((weak));

namespace core::sparse {

namespace {

using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;
using std::size_t;

constexpr size_t at(int k) { return static_cast<size_t>(k); }

// What the factorisation of a matrix needs beyond its values, found once per
// pattern.  The approximate minimum degree ordering depends on nothing but
// the pattern of the lower triangle (explicit zeros included), and so do the
// elimination tree, the column counts of L and the division of the work
// among threads; a matrix with the very same pattern (the stiffness of the
// same model with other member values, or shifted on its diagonal) gets the
// very same analysis and with it the very same factorisation, whether the
// analysis is made again or taken from here.  The classification's stability
// test and the analysis's solve of one model factorise such matrices one
// after the other, possibly on different threads: the record is immutable
// and replaced under a lock.
struct Analysis {
    std::vector<int> starts;  // per column, where its lower entries begin in rows
    std::vector<int> rows;    // row numbers of the lower entries, column by column
    Permutation P;            // the ordering (P·A·Pᵀ is factorised)
    Permutation Pinv;         // its inverse
    std::vector<int> parent;  // elimination tree of P·A·Pᵀ, −1 at a root
    std::vector<int> Lp;      // n + 1 column starts of L (its unit diagonal not stored)
    std::vector<double> row_work;  // multiply-adds of each row's elimination
    // The division among threads (see `divide`); no subtrees: every row on
    // the calling thread in ascending order.
    std::vector<std::vector<int>> subtrees;  // rows of each, ascending; heaviest first
    std::vector<int> subtree_above;          // the split row above each subtree, or −1
    std::vector<int> waits_for;  // per split row: subtrees and split rows right below it, else 0
    std::vector<int> split_parent;  // per split row: the split row above it, or −1
    unsigned threads = 1;
};

std::mutex known_mutex;
std::shared_ptr<const Analysis> known;

// The pattern of A's lower triangle (A compressed, column major).
std::pair<std::vector<int>, std::vector<int>> lower_pattern(const SparseMatrix& A) {
    std::vector<int> starts;
    std::vector<int> rows;
    starts.reserve(static_cast<size_t>(A.outerSize()) + 1);
    rows.reserve(static_cast<size_t>(A.nonZeros()));
    for (Index c = 0; c < A.outerSize(); ++c) {
        starts.push_back(static_cast<int>(rows.size()));
        for (SparseMatrix::InnerIterator it(A, c); it; ++it)
            if (it.row() >= c) rows.push_back(static_cast<int>(it.row()));
    }
    starts.push_back(static_cast<int>(rows.size()));
    return {std::move(starts), std::move(rows)};
}

// Elimination tree, column counts of L and the work of each row from the
// upper triangle of the permuted matrix: the textbook up-looking analysis
// (each row's pattern is the set of tree nodes reached from its entries;
// the row's elimination updates, for each column of its pattern, the
// entries that column has so far).
void symbolic(const SparseMatrix& ap, Analysis& a) {
    const int n = static_cast<int>(ap.rows());
    a.parent.assign(at(n), -1);
    a.row_work.assign(at(n), 1.0);
    std::vector<int> count(at(n), 0);
    std::vector<int> tags(at(n), -1);
    for (int k = 0; k < n; ++k) {
        tags[at(k)] = k;
        for (SparseMatrix::InnerIterator it(ap, k); it; ++it) {
            int i = static_cast<int>(it.index());
            if (i >= k) continue;
            for (; tags[at(i)] != k; i = a.parent[at(i)]) {
                if (a.parent[at(i)] == -1) a.parent[at(i)] = k;
                a.row_work[at(k)] += 1.0 + count[at(i)];
                ++count[at(i)];
                tags[at(i)] = k;
            }
        }
    }
    a.Lp.assign(at(n) + 1, 0);
    for (int k = 0; k < n; ++k) a.Lp[at(k) + 1] = a.Lp[at(k)] + count[at(k)];
}

// Factorisations below this estimate of multiply-adds run on one thread: a
// thread costs more to start than it would save.
constexpr double PARALLEL_WORK_FROM = 2e6;
constexpr unsigned MAX_THREADS = 8;

// The division of the elimination among threads.  Row k of L needs only the
// columns of its descendants in the elimination tree, and each of its
// entries lands in one of those columns, so disjoint subtrees can be
// eliminated at the same time, each in ascending order, and a row above them
// once all its descendants are done: every row sees the very columns, with
// the very entries, of the one-after-the-other elimination, and every number
// is the same.  From the roots down, the heaviest subtree is split (its root
// becomes a split row) until none exceeds a small share of the work; the
// subtrees are then taken heaviest first by whichever thread is free, and
// the thread that finishes the last piece below a split row eliminates it.
// Work is counted as each row's multiply-adds.
void divide(Analysis& a) {
    const int n = static_cast<int>(a.parent.size());
    a.subtrees.clear();
    a.subtree_above.clear();
    a.waits_for.assign(at(n), 0);
    a.split_parent.assign(at(n), -1);
    a.threads = 1;
    const std::vector<double>& own = a.row_work;
    double total = 0.0;
    for (int k = 0; k < n; ++k) total += own[at(k)];
    const unsigned threads = std::min(MAX_THREADS, std::max(1u, std::thread::hardware_concurrency()));
    if (threads < 2 || total < PARALLEL_WORK_FROM) return;

    // Subtree work (a parent's number exceeds its children's) and children.
    std::vector<double> below(own);
    std::vector<int> first_child(at(n), -1);
    std::vector<int> next_sibling(at(n), -1);
    std::vector<int> roots;
    for (int k = n - 1; k >= 0; --k) {
        const int p = a.parent[at(k)];
        if (p < 0) {
            roots.push_back(k);
        } else {
            next_sibling[at(k)] = first_child[at(p)];
            first_child[at(p)] = k;
        }
    }
    for (int k = 0; k < n; ++k)
        if (a.parent[at(k)] >= 0) below[at(a.parent[at(k)])] += below[at(k)];

    const auto lighter = [&](int x, int y) {
        return below[at(x)] < below[at(y)] || (below[at(x)] == below[at(y)] && x > y);
    };
    std::vector<char> split(at(n), 0);
    std::vector<int> heap(roots);
    std::make_heap(heap.begin(), heap.end(), lighter);
    const double share = total / (8.0 * threads);
    std::vector<int> pieces;
    while (!heap.empty() && below[at(heap.front())] > share) {
        std::pop_heap(heap.begin(), heap.end(), lighter);
        const int r = heap.back();
        heap.pop_back();
        if (first_child[at(r)] < 0) {
            pieces.push_back(r);
            continue;
        }
        split[at(r)] = 1;
        for (int c = first_child[at(r)]; c >= 0; c = next_sibling[at(c)]) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), lighter);
        }
    }
    pieces.insert(pieces.end(), heap.begin(), heap.end());
    std::sort(pieces.begin(), pieces.end(), [&](int x, int y) { return lighter(y, x); });

    for (int k = 0; k < n; ++k) {
        if (!split[at(k)]) continue;
        const int p = a.parent[at(k)];
        a.split_parent[at(k)] = p;
        if (p >= 0) ++a.waits_for[at(p)];
    }
    std::vector<int> stack;
    for (const int r : pieces) {
        std::vector<int> rows;
        stack.push_back(r);
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            rows.push_back(k);
            for (int c = first_child[at(k)]; c >= 0; c = next_sibling[at(c)]) stack.push_back(c);
        }
        std::sort(rows.begin(), rows.end());
        a.subtrees.push_back(std::move(rows));
        const int p = a.parent[at(r)];
        a.subtree_above.push_back(p);
        if (p >= 0) ++a.waits_for[at(p)];
    }
    a.threads = threads;
}

// The numbers of an L·D·Lᵀ factorisation; `ok` when every pivot is finite
// and positive (the elimination stops at the first that is not).
struct Factor {
    std::shared_ptr<const Analysis> analysis;
    // Left unset when made: every entry is written by the elimination before
    // it is read (the elimination stops at a pivot that is not finite and
    // positive, and such a factor is never used for a solve), and the pages
    // are first touched by the threads that fill them.
    std::unique_ptr<int[]> Li;     // row numbers of L, column by column
    std::unique_ptr<double[]> Lx;  // their values
    std::unique_ptr<double[]> D;   // the pivots
    bool ok = false;
};

// One thread's scratch space: a dense row, a row pattern and visit marks.
struct Scratch {
    std::vector<double> y;
    std::vector<int> pattern;
    std::vector<int> tags;
    explicit Scratch(int n) : y(at(n), 0.0), pattern(at(n), 0), tags(at(n), -1) {}
};

// The elimination of P·A·Pᵀ + offset·I (`ap`, its upper triangle read).
struct Elimination {
    const SparseMatrix& ap;
    const Analysis& a;
    double offset;
    Factor& f;
    std::vector<int> count;  // entries of each column of L so far

    // Row k of L by a sparse triangular solve over the row's pattern in
    // topological order, and its pivot.  Writes only the columns of k's
    // descendants, their counts and D(k).  False when the pivot is not
    // finite and positive.
    bool row(int k, Scratch& w) {
        const int n = static_cast<int>(ap.rows());
        double* y = w.y.data();
        int* pattern = w.pattern.data();
        int* tags = w.tags.data();
        const int* parent = a.parent.data();
        const int* Lp = a.Lp.data();
        int* Lnz = count.data();
        int* Li = f.Li.get();
        double* Lx = f.Lx.get();
        double* D = f.D.get();
        y[k] = 0.0;
        int top = n;
        tags[k] = k;
        Lnz[k] = 0;
        for (SparseMatrix::InnerIterator it(ap, k); it; ++it) {
            int i = static_cast<int>(it.index());
            if (i > k) continue;
            y[i] += it.value();
            int len = 0;
            for (; tags[i] != k; i = parent[i]) {
                pattern[len++] = i;
                tags[i] = k;
            }
            while (len > 0) pattern[--top] = pattern[--len];
        }
        double d = y[k] + offset;
        y[k] = 0.0;
        for (; top < n; ++top) {
            const int i = pattern[top];
            const double yi = y[i];
            y[i] = 0.0;
            const double l_ki = yi / D[i];
            const int p2 = Lp[i] + Lnz[i];
            int p = Lp[i];
            for (; p < p2; ++p) y[Li[p]] -= Lx[p] * yi;
            d -= l_ki * yi;
            Li[p] = k;
            Lx[p] = l_ki;
            ++Lnz[i];
        }
        D[k] = d;
        return std::isfinite(d) && d > 0.0;
    }

    // Every row in ascending order, on this thread.
    bool serial() {
        Scratch w(static_cast<int>(ap.rows()));
        for (int k = 0; k < static_cast<int>(ap.rows()); ++k)
            if (!row(k, w)) return false;
        return true;
    }

    // The subtrees on several threads, each split row by the thread that
    // finishes the last piece below it.  The countdown's release/acquire
    // makes every column below a split row visible to the thread that
    // eliminates it.
    bool parallel() {
        const int n = static_cast<int>(ap.rows());
        std::vector<std::atomic<int>> pending(at(n));
        for (int k = 0; k < n; ++k) pending[at(k)].store(a.waits_for[at(k)], std::memory_order_relaxed);
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        // Every scratch space is made here, so that a thread allocates nothing.
        std::vector<Scratch> scratch;
        scratch.reserve(a.threads);
        for (unsigned t = 0; t < a.threads; ++t) scratch.emplace_back(n);
        const auto work = [&](Scratch& w) {
            for (;;) {
                const size_t s = next.fetch_add(1, std::memory_order_relaxed);
                if (s >= a.subtrees.size()) return;
                if (failed.load(std::memory_order_relaxed)) continue;
                for (const int k : a.subtrees[s]) {
                    if (!row(k, w)) {
                        failed.store(true, std::memory_order_relaxed);
                        break;
                    }
                }
                for (int up = a.subtree_above[s]; up >= 0; up = a.split_parent[at(up)]) {
                    if (pending[at(up)].fetch_sub(1, std::memory_order_acq_rel) != 1) break;
                    if (failed.load(std::memory_order_relaxed)) break;
                    if (!row(up, w)) failed.store(true, std::memory_order_relaxed);
                }
            }
        };
        std::vector<std::thread> helpers;
        helpers.reserve(a.threads - 1);
        try {
            for (unsigned t = 1; t < a.threads; ++t) helpers.emplace_back(work, std::ref(scratch[t]));
        } catch (const std::system_error&) {
            // Fewer threads: the ones there are take every piece.
        }
        work(scratch[0]);
        for (std::thread& t : helpers) t.join();
        return !failed.load();
    }
};

// L·D·Lᵀ of A + offset·I (only A's lower triangle read; the offset is added
// to each pivot as its elimination starts, which needs every diagonal entry
// of A stored), with the known analysis when A has its pattern; otherwise
// the analysis made is kept for the next one.
Factor factorise(const SparseMatrix& A, double offset = 0.0) {
    auto [starts, rows] = lower_pattern(A);
    std::shared_ptr<const Analysis> entry;
    {
        const std::lock_guard<std::mutex> lock(known_mutex);
        entry = known;
    }
    const bool reuse = entry && entry->starts == starts && entry->rows == rows;
    std::shared_ptr<Analysis> fresh;
    if (!reuse) {
        fresh = std::make_shared<Analysis>();
        const SparseMatrix C = A.selfadjointView<Eigen::Lower>();
        Eigen::AMDOrdering<int>()(C, fresh->Pinv);
        fresh->P = fresh->Pinv.inverse();
    }
    const Analysis& a = reuse ? *entry : *fresh;
    const int n = static_cast<int>(A.rows());
    SparseMatrix ap(n, n);
    ap.selfadjointView<Eigen::Upper>() = A.selfadjointView<Eigen::Lower>().twistedBy(a.P);
    if (!reuse) {
        symbolic(ap, *fresh);
        divide(*fresh);
        fresh->starts = std::move(starts);
        fresh->rows = std::move(rows);
        entry = fresh;
        const std::lock_guard<std::mutex> lock(known_mutex);
        known = entry;
    }

    Factor f;
    f.analysis = entry;
    const auto nnz = at(a.Lp.back());
    f.Li = std::make_unique_for_overwrite<int[]>(nnz);
    f.Lx = std::make_unique_for_overwrite<double[]>(nnz);
    f.D = std::make_unique_for_overwrite<double[]>(at(n));
    Elimination e{ap, a, offset, f, std::vector<int>(at(n), 0)};
    f.ok = a.subtrees.empty() ? e.serial() : e.parallel();
    return f;
}

// x with A·x = b from the factorisation of P·A·Pᵀ: a forward solve with L,
// the pivots, a backward solve with Lᵀ, in the permuted numbering.
Vector solve_with(const Factor& f, const Vector& b) {
    const Analysis& a = *f.analysis;
    const int n = static_cast<int>(b.size());
    const int* Lp = a.Lp.data();
    const int* Li = f.Li.get();
    const double* Lx = f.Lx.get();
    Vector x(n);
    for (int i = 0; i < n; ++i) x(a.P.indices()(i)) = b(i);
    for (int i = 0; i < n; ++i) {
        const double t = x(i);
        if (t == 0.0) continue;
        for (int p = Lp[i]; p < Lp[i + 1]; ++p) x(Li[p]) -= t * Lx[p];
    }
    for (int i = 0; i < n; ++i) x(i) = (1.0 / f.D[at(i)]) * x(i);
    for (int i = n - 1; i >= 0; --i) {
        double t = x(i);
        for (int p = Lp[i]; p < Lp[i + 1]; ++p) t -= Lx[p] * x(Li[p]);
        x(i) = t;
    }
    Vector out(n);
    for (int i = 0; i < n; ++i) out(a.Pinv.indices()(i)) = x(i);
    return out;
}

// --- large systems: CHOLMOD's supernodal Cholesky factorisation -----------
//
// From this many unknowns the dense blocks at the top of the elimination
// tree dominate the work, and a supernodal factorisation (dense blocks
// through the BLAS) is several times quicker than the row-by-row
// elimination above.  Below it every system keeps the row-by-row
// factorisation and its very numbers.
constexpr Index SUPERNODAL_FROM = 15000;

// One call's CHOLMOD workspace and settings: the approximate minimum degree
// ordering alone (no nested dissection tried), a supernodal L·Lᵀ, a quick
// return at the first pivot that is not positive, and no messages.  Each
// call has its own, so that calls on several threads share nothing but the
// immutable symbolic analysis.
class Workspace {
public:
    Workspace() {
        // The supernodes of a plane structure are small: the BLAS's own
        // threads gain nothing on them and, on a busy machine, spin against
        // the analysis's threads (a factorisation then takes many times
        // longer).  Nothing else in the program calls the BLAS.
        static std::once_flag one_thread;
        std::call_once(one_thread, [] {
            if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
        });
        // For the same reason CHOLMOD's own teams of four threads (one per
        // block update) stay on the calling thread: on a busy machine each
        // team waits for a thread the system has not scheduled, and the
        // factorisation takes ten times as long.  The limit is the calling
        // thread's own.
        if (omp_set_max_active_levels != nullptr) omp_set_max_active_levels(0);
        started_ = cholmod_start(&c_) != 0;
        c_.print = 0;
        c_.error_handler = nullptr;
        c_.supernodal = CHOLMOD_SUPERNODAL;
        c_.nmethods = 1;
        c_.method[0].ordering = CHOLMOD_AMD;
        c_.postorder = 1;
        c_.quick_return_if_not_posdef = 1;
    }
    ~Workspace() {
        if (started_) cholmod_finish(&c_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    bool started() const { return started_; }
    cholmod_common* get() { return &c_; }

private:
    cholmod_common c_{};
    bool started_ = false;
};

// The symbolic supernodal factor of one pattern (the ordering, the
// supernodes and the pattern of L), made once and shared like `Analysis`;
// nothing writes to it after it is made: each factorisation works on a copy.
struct SupernodalAnalysis {
    std::vector<int> starts;
    std::vector<int> rows;
    cholmod_factor* symbolic = nullptr;
    SupernodalAnalysis() = default;
    SupernodalAnalysis(const SupernodalAnalysis&) = delete;
    SupernodalAnalysis& operator=(const SupernodalAnalysis&) = delete;
    ~SupernodalAnalysis() {
        if (symbolic == nullptr) return;
        Workspace w;
        if (w.started()) cholmod_free_factor(&symbolic, w.get());
    }
};

std::shared_ptr<const SupernodalAnalysis> known_supernodal;

// A's lower triangle as CHOLMOD reads it (no copy: A must be compressed and
// outlive the view; the entries above the diagonal are ignored).
cholmod_sparse lower_view(const SparseMatrix& A) {
    cholmod_sparse v{};
    v.nrow = static_cast<size_t>(A.rows());
    v.ncol = static_cast<size_t>(A.cols());
    v.nzmax = static_cast<size_t>(A.nonZeros());
    v.p = const_cast<int*>(A.outerIndexPtr());
    v.i = const_cast<int*>(A.innerIndexPtr());
    v.x = const_cast<double*>(A.valuePtr());
    v.stype = -1;
    v.itype = CHOLMOD_INT;
    v.xtype = CHOLMOD_REAL;
    v.dtype = CHOLMOD_DOUBLE;
    v.sorted = 1;  // Eigen keeps the inner indices of a column ascending
    v.packed = 1;
    return v;
}

// A CHOLMOD object (factor or dense matrix), freed with its workspace.
template <typename T, int (*Free)(T**, cholmod_common*)>
struct Owned {
    T* p = nullptr;
    cholmod_common* c = nullptr;
    Owned(T* object, cholmod_common* common) : p(object), c(common) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (p != nullptr) Free(&p, c);
    }
};
using OwnedFactor = Owned<cholmod_factor, cholmod_free_factor>;
using OwnedDense = Owned<cholmod_dense, cholmod_free_dense>;

// The L·Lᵀ factorisation of A + beta·I (A compressed, its lower triangle
// read) with the known symbolic analysis when A has its pattern; otherwise
// the analysis made is kept for the next one.  Null when the factorisation
// does not succeed with every pivot positive and every entry of L finite
// (out of memory included): the caller then takes the row-by-row path.
std::unique_ptr<OwnedFactor> supernodal_factor(const SparseMatrix& A, double beta, Workspace& w) {
    if (!w.started()) return nullptr;
    cholmod_common* c = w.get();
    cholmod_sparse view = lower_view(A);
    auto [starts, rows] = lower_pattern(A);
    std::shared_ptr<const SupernodalAnalysis> entry;
    {
        const std::lock_guard<std::mutex> lock(known_mutex);
        entry = known_supernodal;
    }
    if (!entry || entry->starts != starts || entry->rows != rows) {
        auto fresh = std::make_shared<SupernodalAnalysis>();
        fresh->symbolic = cholmod_analyze(&view, c);
        if (fresh->symbolic == nullptr || c->status != CHOLMOD_OK) return nullptr;
        fresh->starts = std::move(starts);
        fresh->rows = std::move(rows);
        entry = fresh;
        const std::lock_guard<std::mutex> lock(known_mutex);
        known_supernodal = entry;
    }
    auto f = std::make_unique<OwnedFactor>(cholmod_copy_factor(entry->symbolic, c), c);
    if (f->p == nullptr) return nullptr;
    double shift[2] = {beta, 0.0};
    if (!cholmod_factorize_p(&view, shift, nullptr, 0, f->p, c) || c->status != CHOLMOD_OK ||
        f->p->minor != f->p->n || !f->p->is_super)
        return nullptr;
    // A pivot that is not a number passes the LAPACK-style test of the
    // blocks in some BLAS; every entry of L finite (and the test passed)
    // leaves only finite positive pivots.
    const double* x = static_cast<const double*>(f->p->x);
    for (size_t k = 0; k < f->p->xsize; ++k)
        if (!std::isfinite(x[k])) return nullptr;
    return f;
}

// x with A·x = b from A's supernodal factor, with one step of iterative
// refinement (the residual of A's own lower triangle, solved again): the
// answer then no longer carries the rounding of this particular
// factorisation, only the system's own sensitivity.  Nullopt when a
// solve fails.
std::optional<Vector> supernodal_solve(const SparseMatrix& A, const OwnedFactor& f, const Vector& b,
                                       Workspace& w, bool refine_once = true) {
    cholmod_common* c = w.get();
    const auto solve = [&](const Vector& rhs) -> std::optional<Vector> {
        cholmod_dense B{};
        B.nrow = static_cast<size_t>(rhs.size());
        B.ncol = 1;
        B.nzmax = B.nrow;
        B.d = B.nrow;
        B.x = const_cast<double*>(rhs.data());
        B.xtype = CHOLMOD_REAL;
        B.dtype = CHOLMOD_DOUBLE;
        const OwnedDense X(cholmod_solve(CHOLMOD_A, f.p, &B, c), c);
        if (X.p == nullptr || c->status != CHOLMOD_OK) return std::nullopt;
        return Vector(Eigen::Map<const Vector>(static_cast<const double*>(X.p->x), rhs.size()));
    };
    std::optional<Vector> x = solve(b);
    if (!x || !x->allFinite()) return std::nullopt;
    if (!refine_once) return x;
    const Vector r = b - A.selfadjointView<Eigen::Lower>() * *x;
    if (!r.allFinite()) return std::nullopt;
    const std::optional<Vector> dx = solve(r);
    if (!dx) return std::nullopt;
    *x += *dx;
    return x;
}

}  // namespace

namespace {

// b − A·x for the symmetric A read from its lower triangle, each entry's sum
// of products a compensated sum (core::linalg::CompensatedSum).
Vector symmetric_residual_extended(const SparseMatrix& A, const Vector& x, const Vector& b) {
    std::vector<core::linalg::CompensatedSum> sum;
    sum.reserve(static_cast<size_t>(b.size()));
    for (Index i = 0; i < b.size(); ++i) sum.emplace_back(b(i));
    for (Index c = 0; c < A.outerSize(); ++c) {
        const double xc = x(c);
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            const Index r = it.row();
            if (r < c) continue;
            sum[static_cast<size_t>(r)].add_product(-it.value(), xc);
            if (r != c) sum[static_cast<size_t>(c)].add_product(-it.value(), x(r));
        }
    }
    Vector out(b.size());
    for (Index i = 0; i < b.size(); ++i) out(i) = sum[static_cast<size_t>(i)].value();
    return out;
}

Vector lower_diagonal_weights(const SparseMatrix& A) {
    Vector w = Vector::Ones(A.rows());
    for (Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            if (it.row() != c) continue;
            const double d = std::sqrt(std::abs(it.value()));
            if (d > 0.0 && std::isfinite(d)) w(c) = d;
        }
    return w;
}

// The solution of either factorisation, and its refinement by the same one.
std::optional<core::linalg::Refined> solve_and_refine(const SparseMatrix& A, const Vector& b, bool refine,
                                                      const core::linalg::Residual& residual,
                                                      const core::linalg::Residual& screen) {
    if (A.rows() == 0) return core::linalg::Refined{Vector(0), true, 0.0, 0};
    const auto finish = [&](Vector x, const std::function<std::optional<Vector>(const Vector&)>& correct,
                            bool supernodal) -> std::optional<core::linalg::Refined> {
        if (!refine) return core::linalg::Refined{std::move(x), true, 0.0, 0};
        const core::linalg::Residual own = [&](const Vector& v) { return symmetric_residual_extended(A, v, b); };
        const core::linalg::Residual plain = [&](const Vector& v) {
            return Vector(b - A.selfadjointView<Eigen::Lower>() * v);
        };
        // The supernodal solution comes unrefined: the screen's correction
        // is its one step of refinement.
        return core::linalg::refine(std::move(x), lower_diagonal_weights(A), residual ? residual : own, correct,
                                    screen ? screen : plain, supernodal);
    };
    if (A.rows() >= SUPERNODAL_FROM && A.rows() == A.cols() && A.isCompressed()) {
        Workspace w;
        if (const auto f = supernodal_factor(A, 0.0, w)) {
            std::optional<Vector> x = supernodal_solve(A, *f, b, w, !refine);
            if (x && x->allFinite()) {
                return finish(
                    std::move(*x),
                    [&](const Vector& r) -> std::optional<Vector> {
                        std::optional<Vector> dx = supernodal_solve(A, *f, r, w, false);
                        if (!dx || !dx->allFinite()) return std::nullopt;
                        return dx;
                    },
                    true);
            }
        }
    }
    const Factor f = factorise(A);
    if (!f.ok) return std::nullopt;
    Vector x = solve_with(f, b);
    if (!x.allFinite()) return std::nullopt;
    return finish(std::move(x), [&](const Vector& r) -> std::optional<Vector> { return solve_with(f, r); }, false);
}

}  // namespace

std::optional<Vector> solve_spd(const SparseMatrix& A, const Vector& b) {
    std::optional<core::linalg::Refined> s = solve_and_refine(A, b, false, {}, {});
    if (!s) return std::nullopt;
    return std::move(s->x);
}

std::optional<core::linalg::Refined> solve_spd_refined(const SparseMatrix& A, const Vector& b,
                                                       const core::linalg::Residual& residual,
                                                       const core::linalg::Residual& screen) {
    return solve_and_refine(A, b, true, residual, screen);
}

bool positive_definite_above(const SparseMatrix& A, double shift) {
    if (A.rows() == 0) return true;
    // With every diagonal entry stored, A's own factorisation with its
    // pivots shifted by −shift is that of A − shift·I operation for
    // operation (each pivot starts as a(k,k) − shift, the sparse difference's
    // entry, and the rest is untouched) and needs no copy of A; otherwise
    // the difference is formed.
    bool diagonal_stored = A.rows() == A.cols();
    for (Index c = 0; diagonal_stored && c < A.outerSize(); ++c) {
        diagonal_stored = false;
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            if (it.row() == c) {
                diagonal_stored = true;
                break;
            }
        }
    }
    // A large matrix is taken to the supernodal factorisation first; only
    // its "yes" is final (every pivot of a backward-stable factorisation
    // positive), anything else is left to the row-by-row factorisation.
    if (A.rows() >= SUPERNODAL_FROM && diagonal_stored && A.isCompressed()) {
        Workspace w;
        if (supernodal_factor(A, -shift, w)) return true;
    }
    if (diagonal_stored) return factorise(A, -shift).ok;
    SparseMatrix I(A.rows(), A.cols());
    I.setIdentity();
    const SparseMatrix S = A - shift * I;
    return factorise(S).ok;
}

double gershgorin_bound(const SparseMatrix& A) {
    if (A.rows() == 0) return 0.0;
    Vector sums = Vector::Zero(A.rows());
    for (Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) sums(it.row()) += std::abs(it.value());
    return sums.maxCoeff();
}

double eigenvalue_bound(const SparseMatrix& A) {
    const double gershgorin = gershgorin_bound(A);
    if (A.rows() == 0 || !(gershgorin > 0.0) || !std::isfinite(gershgorin)) return gershgorin;
    // A start with a share of every mode: fixed pseudo-random entries in
    // [−1, 1).
    Vector v(A.rows());
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (Index k = 0; k < v.size(); ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v(k) = static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
    }
    v.normalize();
    double rho = 0.0;
    for (int step = 0; step < 30; ++step) {
        Vector w = A * v;
        rho = v.dot(w);
        const double norm = w.norm();
        if (!(norm > 0.0) || !std::isfinite(norm)) return gershgorin;
        v = w / norm;
    }
    const double u = 1.02 * rho;
    if (!(u > 0.0) || !(u < gershgorin)) return gershgorin;
    const SparseMatrix negated = -A;
    return positive_definite_above(negated, -u) ? u : gershgorin;
}

double max_abs(const SparseMatrix& A) {
    double m = 0.0;
    for (Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) m = std::max(m, std::abs(it.value()));
    return m;
}

namespace {

// A fixed pseudo-random start with a share of every mode, unit length.
Vector pseudo_random_start(Index n, std::uint64_t seed) {
    Vector v(n);
    std::uint64_t state = seed;
    for (Index k = 0; k < n; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v(k) = static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
    }
    return v.normalized();
}

// Orthonormal columns spanning those of V (modified Gram–Schmidt, twice);
// a column that nothing is left of is dropped.
Matrix orthonormal_columns(const Matrix& V) {
    Matrix Q(V.rows(), V.cols());
    Index k = 0;
    for (Index c = 0; c < V.cols(); ++c) {
        Vector v = V.col(c);
        const double size = v.norm();
        for (int pass = 0; pass < 2; ++pass)
            for (Index j = 0; j < k; ++j) v -= Q.col(j).dot(v) * Q.col(j);
        const double left = v.norm();
        if (!(left > 1e-10 * size) || !std::isfinite(left)) continue;
        Q.col(k++) = v / left;
    }
    return Q.leftCols(k);
}

}  // namespace

EigenvalueBracket largest_eigenvalue(const SparseMatrix& A) {
    const double gershgorin = gershgorin_bound(A);
    if (A.rows() == 0 || !(gershgorin > 0.0) || !std::isfinite(gershgorin)) return {0.0, 0.0};
    // Lanczos with full reorthogonalisation: the largest eigenvalue of the
    // tridiagonal matrix of the steps so far is a Ritz value, never above the
    // largest eigenvalue of A, and after a few dozen steps close to it.
    const Index n = A.rows();
    const Index steps = std::min<Index>(60, n);
    Matrix Q(n, steps);
    Vector alpha = Vector::Zero(steps);
    Vector beta = Vector::Zero(steps);
    Q.col(0) = pseudo_random_start(n, 0x9E3779B97F4A7C15ull);
    Index m = 0;
    for (Index k = 0; k < steps; ++k) {
        core::cancel::check();  // each step of a large model's takes a good part of a tenth of a second
        Vector w = A * Q.col(k);
        alpha(k) = Q.col(k).dot(w);
        m = k + 1;
        for (int pass = 0; pass < 2; ++pass)
            for (Index j = 0; j <= k; ++j) w -= Q.col(j).dot(w) * Q.col(j);
        const double b = w.norm();
        if (!std::isfinite(b)) return {gershgorin, gershgorin};
        if (k + 1 == steps || !(b > 1e-12 * gershgorin)) break;
        beta(k) = b;
        Q.col(k + 1) = w / b;
    }
    Matrix T = Matrix::Zero(m, m);
    for (Index k = 0; k < m; ++k) {
        T(k, k) = alpha(k);
        if (k + 1 < m) T(k, k + 1) = T(k + 1, k) = beta(k);
    }
    const double ritz = Eigen::SelfAdjointEigenSolver<Matrix>(T, Eigen::EigenvaluesOnly).eigenvalues().maxCoeff();
    if (!(ritz > 0.0) || !std::isfinite(ritz)) return {0.0, gershgorin};
    const double lower = std::min(ritz, gershgorin);
    const SparseMatrix negated = -A;
    for (const double margin : {1e-6, 1e-3, 1e-1}) {
        const double upper = lower * (1.0 + margin);
        if (!(upper < gershgorin)) break;
        if (positive_definite_above(negated, -upper)) return {lower, upper};
    }
    return {lower, gershgorin};
}

std::optional<LowModes> modes_below(const SparseMatrix& A, double limit, Index max_width) {
    const Index n = A.rows();
    if (n == 0 || !(limit > 0.0) || !std::isfinite(limit)) return std::nullopt;
    // With every diagonal entry stored the shift enters the pivots alone.
    SparseMatrix I(n, n);
    I.setIdentity();
    const SparseMatrix S = A + limit * I;
    const Factor f = factorise(S);
    if (!f.ok) return std::nullopt;
    // The eigenvalues λ < limit of A are those with 1/(λ + limit) > 1/(2·limit)
    // of the inverse of A + limit·I, its largest.  Subspace iteration on a
    // block of `width` columns: settled when the Ritz pairs below the limit
    // have residuals far below it and the block reaches past them (its next
    // Ritz value above the limit, and not near it, or steady for twenty
    // steps); a block whose Ritz values all lie below the limit is widened.
    // Quick where the modes stand apart from the rest of the spectrum, as a
    // mechanism's do.
    // A residual far below the limit, or at the rounding of products with A.
    const double tolerance = 1e-6 * limit + 1e-13 * gershgorin_bound(A);
    for (Index width = std::min<Index>(n, 6);; width = std::min(n, 2 * width)) {
        if (max_width > 0 && width > max_width) return std::nullopt;
        Matrix V(n, width);
        for (Index c = 0; c < width; ++c)
            V.col(c) = pseudo_random_start(n, 0x9E3779B97F4A7C15ull + 7919u * static_cast<std::uint64_t>(c));
        Vector theta;
        Matrix ritz;
        Index below = 0;
        bool settled = false;
        for (int it = 0; it < 100 && !settled; ++it) {
            core::cancel::check();
            Matrix W(n, V.cols());
            for (Index c = 0; c < V.cols(); ++c) W.col(c) = solve_with(f, V.col(c));
            if (!W.allFinite()) return std::nullopt;
            const Matrix Q = orthonormal_columns(W);
            if (Q.cols() == 0) return std::nullopt;
            const Matrix AQ = A * Q;
            const Matrix H = Q.transpose() * AQ;
            const Eigen::SelfAdjointEigenSolver<Matrix> eig((H + H.transpose()) / 2.0);
            theta = eig.eigenvalues();
            ritz = Q * eig.eigenvectors();
            V = ritz;
            below = 0;
            while (below < theta.size() && theta(below) < limit) ++below;
            if (below == theta.size()) break;
            const Matrix R = AQ * eig.eigenvectors().leftCols(below) - ritz.leftCols(below) * theta.head(below).asDiagonal();
            settled = true;
            for (Index c = 0; c < below && settled; ++c) settled = R.col(c).norm() <= tolerance;
            if (settled && theta(below) < 4.0 * limit) settled = it >= 20;
        }
        if (settled) return LowModes{ritz.leftCols(below), theta.head(below)};
        if (below < theta.size() || width >= n) {
            if (width >= n && below == theta.size()) return LowModes{ritz, theta};
            return std::nullopt;
        }
    }
}

// ---------------------------------------------------------------------------
// Left-looking elimination with partial pivoting

namespace {

// The columns of a rectangular matrix eliminated one after the other (the
// left-looking LU of Gilbert and Peierls): per pivot its row, the column of
// L below it (the multipliers of the rows not pivoted yet) and, when asked,
// the column of U above it.  The pivots a column meets are the rows reached
// from its entries through earlier pivots' columns, taken in topological
// order (a depth-first search from each entry, each pivot emitted after
// every pivot its column leads to), so that a column costs the
// multiply-adds of its own elimination, never a pass over every earlier
// pivot.
class ColumnElimination {
public:
    ColumnElimination(Index rows, bool keep_u)
        : keep_u_(keep_u),
          pivot_of_(static_cast<size_t>(rows), -1),
          x_(static_cast<size_t>(rows), 0.0),
          mark_(static_cast<size_t>(rows), -1) {}

    // Eliminates column c of A by the pivots so far.  Its largest remainder
    // in the rows not pivoted yet (lowest row among equal magnitudes)
    // becomes the next pivot when it exceeds tol times the column's largest
    // entry; returns that remainder relative to the column's largest entry
    // (0 for a zero column), and whether it became a pivot.
    std::pair<double, bool> column(const SparseMatrix& A, Index c, double tol) {
        ++step_;
        pattern_.clear();
        topo_.clear();
        double scale = 0.0;
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) scale = std::max(scale, std::abs(it.value()));
        if (!(scale > 0.0)) return {0.0, false};
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            reach(it.row());
            x_[static_cast<size_t>(it.row())] += it.value();
        }
        // Each pivot met before every pivot its column reaches.
        for (auto t = topo_.rbegin(); t != topo_.rend(); ++t) {
            const size_t s0 = l_start_[static_cast<size_t>(*t)];
            const size_t s1 = l_start_[static_cast<size_t>(*t) + 1];
            const double v = x_[static_cast<size_t>(l_rows_[s0])];
            if (v == 0.0) continue;
            for (size_t e = s0 + 1; e < s1; ++e) x_[static_cast<size_t>(l_rows_[e])] -= l_values_[e] * v;
        }
        Index best = -1;
        double big = 0.0;
        for (const Index r : pattern_) {
            if (pivot_of_[static_cast<size_t>(r)] >= 0) continue;
            const double a = std::abs(x_[static_cast<size_t>(r)]);
            if (a > big || (a == big && a > 0.0 && r < best)) {
                big = a;
                best = r;
            }
        }
        const double remainder = big / scale;
        const bool pivot = remainder > tol;
        if (pivot) {
            if (keep_u_) {
                for (auto t = topo_.rbegin(); t != topo_.rend(); ++t) {
                    const double v = x_[static_cast<size_t>(l_rows_[l_start_[static_cast<size_t>(*t)]])];
                    if (v != 0.0) {
                        u_rows_.push_back(*t);
                        u_values_.push_back(v);
                    }
                }
                u_start_.push_back(u_rows_.size());
            }
            pivot_of_[static_cast<size_t>(best)] = static_cast<Index>(l_start_.size()) - 1;
            const double piv = x_[static_cast<size_t>(best)];
            l_rows_.push_back(best);
            l_values_.push_back(piv);
            for (const Index r : pattern_) {
                if (r == best || pivot_of_[static_cast<size_t>(r)] >= 0) continue;
                const double v = x_[static_cast<size_t>(r)];
                if (v == 0.0) continue;
                l_rows_.push_back(r);
                l_values_.push_back(v / piv);
            }
            l_start_.push_back(l_rows_.size());
        }
        for (const Index r : pattern_) x_[static_cast<size_t>(r)] = 0.0;
        return {remainder, pivot};
    }

    Index pivots() const { return static_cast<Index>(l_start_.size()) - 1; }

    // x of the pivot columns with L·U·x = b in the pivot rows: pivot k's
    // unknown at place k.  Rows that are no pivot are not read.
    Vector solve(const Vector& b) const {
        Vector w = b;
        const Index n = pivots();
        Vector y(n);
        for (Index k = 0; k < n; ++k) {
            const size_t s0 = l_start_[static_cast<size_t>(k)];
            const size_t s1 = l_start_[static_cast<size_t>(k) + 1];
            const double v = w(l_rows_[s0]);
            y(k) = v;
            if (v == 0.0) continue;
            for (size_t e = s0 + 1; e < s1; ++e) w(l_rows_[e]) -= l_values_[e] * v;
        }
        for (Index k = n; k-- > 0;) {
            const double z = y(k) / l_values_[l_start_[static_cast<size_t>(k)]];
            y(k) = z;
            if (z == 0.0) continue;
            for (size_t e = u_start_[static_cast<size_t>(k)]; e < u_start_[static_cast<size_t>(k) + 1]; ++e)
                y(u_rows_[e]) -= u_values_[e] * z;
        }
        return y;
    }

private:
    // The rows column entry `row` reaches, and the pivots among them in
    // reverse topological order.
    void reach(Index row) {
        if (mark_[static_cast<size_t>(row)] == step_) return;
        mark_[static_cast<size_t>(row)] = step_;
        pattern_.push_back(row);
        const Index p0 = pivot_of_[static_cast<size_t>(row)];
        if (p0 < 0) return;
        stack_.emplace_back(p0, l_start_[static_cast<size_t>(p0)] + 1);
        while (!stack_.empty()) {
            const Index p = stack_.back().first;
            size_t& next = stack_.back().second;
            const size_t end = l_start_[static_cast<size_t>(p) + 1];
            Index down = -1;
            while (next < end && down < 0) {
                const Index r = l_rows_[next++];
                if (mark_[static_cast<size_t>(r)] == step_) continue;
                mark_[static_cast<size_t>(r)] = step_;
                pattern_.push_back(r);
                down = pivot_of_[static_cast<size_t>(r)];
            }
            if (down >= 0) {
                stack_.emplace_back(down, l_start_[static_cast<size_t>(down)] + 1);
                continue;
            }
            topo_.push_back(p);
            stack_.pop_back();
        }
    }

    bool keep_u_;
    std::vector<Index> pivot_of_;  // row → pivot number, −1 while none
    // Per pivot: its row, then the rows below it with their multipliers
    // (l_values_ holds the pivot itself at the pivot's row).
    std::vector<size_t> l_start_{0};
    std::vector<Index> l_rows_;
    std::vector<double> l_values_;
    // Per pivot: the pivots above it and the entries of U there.
    std::vector<size_t> u_start_{0};
    std::vector<Index> u_rows_;
    std::vector<double> u_values_;

    std::vector<double> x_;
    std::vector<Index> mark_;  // row → step that last reached it
    Index step_ = 0;
    std::vector<Index> pattern_;
    std::vector<Index> topo_;
    std::vector<std::pair<Index, size_t>> stack_;
};

}  // namespace

ColumnChoice independent_columns(const SparseMatrix& A, const std::vector<Index>& order,
                                 double tol, double doubt) {
    ColumnChoice out;
    out.independent.assign(static_cast<size_t>(A.cols()), false);
    ColumnElimination e(A.rows(), false);
    for (const Index c : order) {
        const auto [remainder, pivot] = e.column(A, c, tol);
        if (remainder > tol && remainder <= doubt) ++out.doubtful;
        out.independent[static_cast<size_t>(c)] = pivot;
    }
    out.rank = e.pivots();
    return out;
}

ColumnDependences column_dependences(const SparseMatrix& A, const std::vector<Index>& order, double tol,
                                     double doubt) {
    ColumnDependences out;
    out.choice.independent.assign(static_cast<size_t>(A.cols()), false);
    ColumnElimination e(A.rows(), true);
    std::vector<Index> pivot_columns;
    std::vector<Index> dependent;
    for (const Index c : order) {
        const auto [remainder, pivot] = e.column(A, c, tol);
        if (remainder > tol && remainder <= doubt) ++out.choice.doubtful;
        out.choice.independent[static_cast<size_t>(c)] = pivot;
        (pivot ? pivot_columns : dependent).push_back(c);
    }
    out.choice.rank = e.pivots();
    for (const Index c : dependent) {
        Vector b = Vector::Zero(A.rows());
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) b(it.row()) = -it.value();
        const Vector y = e.solve(b);
        Vector x = Vector::Zero(A.cols());
        x(c) = 1.0;
        for (size_t k = 0; k < pivot_columns.size(); ++k) x(pivot_columns[k]) = y(static_cast<Index>(k));
        out.null_vectors.push_back(std::move(x));
    }
    return out;
}

struct SparseLu::Factor {
    std::vector<Index> order;  // column of A at each pivot
    ColumnElimination elimination;
    Index cols;
};

SparseLu::SparseLu(std::shared_ptr<const Factor> f) : f_(std::move(f)) {}

std::optional<SparseLu> SparseLu::factor(const SparseMatrix& A, double doubt) {
    if (A.rows() < A.cols()) return std::nullopt;
    for (Index k = 0; k < A.outerSize(); ++k)
        for (SparseMatrix::InnerIterator it(A, k); it; ++it)
            if (!std::isfinite(it.value())) return std::nullopt;
    // The fill-reducing column order (the ordering's permutation gives each
    // column its place).
    SparseMatrix compressed = A;
    compressed.makeCompressed();
    Permutation perm;
    Eigen::COLAMDOrdering<int>()(compressed, perm);
    std::vector<Index> order(static_cast<size_t>(A.cols()));
    for (Index c = 0; c < A.cols(); ++c) order[static_cast<size_t>(perm.indices()(c))] = c;

    auto f = std::make_shared<Factor>(Factor{std::move(order), ColumnElimination(A.rows(), true), A.cols()});
    for (const Index c : f->order) {
        if (!f->elimination.column(compressed, c, doubt).second) return std::nullopt;
    }
    return SparseLu(std::move(f));
}

std::optional<Vector> SparseLu::solve(const Vector& b) const {
    const Vector y = f_->elimination.solve(b);
    Vector x(f_->cols);
    for (size_t k = 0; k < f_->order.size(); ++k) x(f_->order[k]) = y(static_cast<Index>(k));
    if (!x.allFinite()) return std::nullopt;
    return x;
}

}  // namespace core::sparse
