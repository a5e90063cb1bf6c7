// Common-mode estimate of a network (stack or principal components) and the
// filtering of its stations' series; see common_mode.h.
#include "common_mode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>
#include <ostream>
#include <random>
#include <stdexcept>
#include <thread>

extern "C" {
// Eigenvalues (ascending) and eigenvectors of a symmetric matrix (LAPACK).
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);
}

namespace velfield {

namespace {

// A station enters the estimate with at least this many residuals at epochs
// with a common-mode value: its scatter (the stack's weight, the principal
// components' scale) and its loading need that many.
constexpr long MIN_EPOCHS = 30;

// Sizes of the subspace the principal components are sought in beyond the
// ones that may be removed: the extra vectors speed up the convergence of
// the last wanted one and give the share of the first one not removed.
constexpr int EXTRA_VECTORS = 2;
constexpr int MAX_VECTORS = 8;

int thread_count(int asked) {
    if (asked > 0) return asked;
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Runs f(begin, end) on `threads` contiguous blocks of [0, n). Each index is
// handled by one block, so sums per index do not depend on the threads.
template <class F>
void parallel_for(long n, int threads, const F& f) {
    long blocks = std::min<long>(threads, n);
    if (blocks <= 1) {
        if (n > 0) f(0L, n);
        return;
    }
    std::vector<std::thread> pool;
    long chunk = (n + blocks - 1) / blocks;
    for (long b = 1; b < blocks; ++b) {
        long begin = b * chunk, end = std::min(n, begin + chunk);
        if (begin < end) pool.emplace_back([&f, begin, end] { f(begin, end); });
    }
    f(0L, std::min(n, chunk));
    for (auto& t : pool) t.join();
}

// The network's epochs: every epoch of every series, epochs closer than the
// tolerance merged into one (their mean), and each series' values mapped to
// those epochs.
struct Epochs {
    std::vector<double> mjd;
    // index[list][station][component][i]: epoch of value i
    std::vector<std::vector<std::array<std::vector<int>, CM_COMPONENTS>>> index;
};

// Why a station's component cannot be used, or empty when it can.
std::string series_fault(const CommonModeStation& st, int c) {
    const noisefit::Series& s = st.component[c];
    if (s.value.size() != s.mjd.size() || (!s.sigma.empty() && s.sigma.size() != s.mjd.size()))
        return "epochs, values and sigmas differ in number";
    for (std::size_t i = 1; i < s.mjd.size(); ++i)
        if (!(s.mjd[i] > s.mjd[i - 1])) return "epochs not increasing";
    return "";
}

// The union of two sorted lists of distinct values.
void unite(std::vector<double>& into, const std::vector<double>& more,
           std::vector<double>& scratch) {
    scratch.clear();
    std::set_union(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(scratch));
    into.swap(scratch);
}

Epochs map_epochs(const std::vector<const std::vector<CommonModeStation>*>& lists, double tolerance,
                  int threads) {
    for (const auto* list : lists) {
        std::vector<std::array<std::string, CM_COMPONENTS>> fault(list->size());
        parallel_for(static_cast<long>(list->size()), threads, [&](long b, long e) {
            for (long s = b; s < e; ++s)
                for (int c = 0; c < CM_COMPONENTS; ++c) fault[s][c] = series_fault((*list)[s], c);
        });
        for (std::size_t s = 0; s < list->size(); ++s)
            for (int c = 0; c < CM_COMPONENTS; ++c)
                if (!fault[s][c].empty())
                    throw std::invalid_argument("common mode: " + (*list)[s].site + " " +
                                                common_mode_component_name(c) + ": " + fault[s][c]);
    }
    // Distinct epochs: unions of the sorted series, by blocks of stations,
    // then of the blocks.
    std::vector<const std::vector<double>*> all;
    for (const auto* list : lists)
        for (const auto& st : *list)
            for (int c = 0; c < CM_COMPONENTS; ++c)
                if (!st.component[c].mjd.empty()) all.push_back(&st.component[c].mjd);
    const long blocks = std::max<long>(1, std::min<long>(threads, static_cast<long>(all.size())));
    std::vector<std::vector<double>> part(blocks);
    parallel_for(blocks, threads, [&](long b, long e) {
        std::vector<double> scratch;
        for (long q = b; q < e; ++q)
            for (std::size_t i = static_cast<std::size_t>(q); i < all.size();
                 i += static_cast<std::size_t>(blocks))
                unite(part[q], *all[i], scratch);
    });
    std::vector<double> distinct, scratch;
    for (const auto& pt : part) unite(distinct, pt, scratch);
    // Clusters of epochs within the tolerance of their first.
    Epochs e;
    std::vector<int> cluster(distinct.size());
    std::size_t i = 0;
    while (i < distinct.size()) {
        std::size_t j = i;
        double sum = 0;
        while (j < distinct.size() && distinct[j] - distinct[i] <= tolerance) {
            cluster[j] = static_cast<int>(e.mjd.size());
            sum += distinct[j];
            ++j;
        }
        e.mjd.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    // Each series walked beside the distinct epochs.
    e.index.resize(lists.size());
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const auto& list = *lists[l];
        e.index[l].resize(list.size());
        parallel_for(static_cast<long>(list.size()), threads, [&](long b, long end) {
            for (long s = b; s < end; ++s)
                for (int c = 0; c < CM_COMPONENTS; ++c) {
                    const auto& m = list[s].component[c].mjd;
                    auto& idx = e.index[l][s][c];
                    idx.resize(m.size());
                    std::size_t k =
                        m.empty() ? 0
                                  : static_cast<std::size_t>(
                                        std::lower_bound(distinct.begin(), distinct.end(), m[0]) -
                                        distinct.begin());
                    for (std::size_t q = 0; q < m.size(); ++q) {
                        while (distinct[k] < m[q]) ++k;
                        idx[q] = cluster[k];
                    }
                }
        });
    }
    return e;
}

// The common mode of one component as scores per epoch and loadings per
// station: station s's common mode at epoch t is sum_j score[j][t] *
// loading[s][j], where has_value[t].
struct Model {
    std::vector<char> has_value;               // per epoch
    std::vector<std::vector<double>> score;    // per component, per epoch
    std::vector<std::vector<double>> loading;  // per station
    std::vector<char> filterable;              // per station: has a loading
    std::vector<char> in_estimate;             // per station
};

double common_mode_at(const Model& m, long t, std::size_t s) {
    double v = 0;
    for (std::size_t j = 0; j < m.loading[s].size(); ++j) v += m.score[j][t] * m.loading[s][j];
    return v;
}

// Residual scatter of a series: root mean square of its values at epochs
// marked in `use` (all when empty); counts them in `n`.
double scatter(const noisefit::Series& r, const std::vector<int>& idx, const std::vector<char>& use,
               long& n) {
    double sum = 0;
    n = 0;
    for (std::size_t i = 0; i < r.value.size(); ++i) {
        if (!use.empty() && !use[idx[i]]) continue;
        sum += r.value[i] * r.value[i];
        ++n;
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(h), v.end());
    double m = v[h];
    if (v.size() % 2 == 0)
        m = 0.5 * (m + *std::max_element(v.begin(), v.begin() + static_cast<long>(h)));
    return m;
}

// Stations and epochs of the estimate: stations not excluded whose scatter
// is positive and that have at least MIN_EPOCHS residuals at epochs seen by
// at least min_stations of them.
void choose_estimate(const std::vector<CommonModeStation>& res,
                     const std::vector<std::array<std::vector<int>, CM_COMPONENTS>>& idx, int c,
                     long n_epochs, int min_stations, Model& m) {
    std::size_t ns = res.size();
    m.in_estimate.assign(ns, 0);
    for (std::size_t s = 0; s < ns; ++s) {
        long n = 0;
        if (!res[s].excluded && scatter(res[s].component[c], idx[s][c], {}, n) > 0)
            m.in_estimate[s] = 1;
    }
    // Twice: stations short at the well-observed epochs leave the estimate,
    // which may leave some epochs short.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> count(n_epochs, 0);
        for (std::size_t s = 0; s < ns; ++s)
            if (m.in_estimate[s])
                for (int t : idx[s][c]) ++count[t];
        m.has_value.assign(n_epochs, 0);
        for (long t = 0; t < n_epochs; ++t) m.has_value[t] = count[t] >= min_stations;
        if (pass == 1) break;
        for (std::size_t s = 0; s < ns; ++s) {
            if (!m.in_estimate[s]) continue;
            long n = 0;
            for (int t : idx[s][c]) n += m.has_value[t];
            if (n < MIN_EPOCHS) m.in_estimate[s] = 0;
        }
    }
}

// Weight of each residual in the stack: the inverse of the station's
// residual variance, scaled by (median sigma / sigma)^2 when the station
// has formal sigmas, so that a day the solution itself marks as poor
// counts less without changing the station's overall weight.
void stack(const std::vector<CommonModeStation>& res,
           const std::vector<std::array<std::vector<int>, CM_COMPONENTS>>& idx, int c,
           long n_epochs, Model& m) {
    std::vector<double> num(n_epochs, 0.0), den(n_epochs, 0.0);
    for (std::size_t s = 0; s < res.size(); ++s) {
        if (!m.in_estimate[s]) continue;
        const noisefit::Series& r = res[s].component[c];
        long n = 0;
        double rms = scatter(r, idx[s][c], m.has_value, n);
        double w0 = 1.0 / (rms * rms);
        double sig_med = 0;
        if (!r.sigma.empty()) {
            std::vector<double> pos;
            for (double v : r.sigma)
                if (v > 0) pos.push_back(v);
            sig_med = median(pos);
        }
        for (std::size_t i = 0; i < r.value.size(); ++i) {
            int t = idx[s][c][i];
            if (!m.has_value[t]) continue;
            double w = w0;
            if (sig_med > 0 && r.sigma[i] > 0) w *= (sig_med / r.sigma[i]) * (sig_med / r.sigma[i]);
            num[t] += w * r.value[i];
            den[t] += w;
        }
    }
    m.score.assign(1, std::vector<double>(n_epochs, 0.0));
    for (long t = 0; t < n_epochs; ++t)
        if (m.has_value[t]) m.score[0][t] = num[t] / den[t];
    m.loading.assign(res.size(), {1.0});
    m.filterable.assign(res.size(), 1);
}

// Orthonormal columns (modified Gram-Schmidt, twice) of an n x p
// column-major matrix, p <= n. A column that (nearly) lies in the span of
// those before it is replaced by the next unit vector not in that span.
void orthonormalise(std::vector<double>& v, int n, int p) {
    int unit = 0;  // the next unit vector to offer
    for (int j = 0; j < p; ++j) {
        double* vj = v.data() + static_cast<std::size_t>(j) * n;
        double before = 0;
        for (int r = 0; r < n; ++r) before += vj[r] * vj[r];
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < j; ++i) {
                const double* vi = v.data() + static_cast<std::size_t>(i) * n;
                double d = 0;
                for (int r = 0; r < n; ++r) d += vi[r] * vj[r];
                for (int r = 0; r < n; ++r) vj[r] -= d * vi[r];
            }
        double norm = 0;
        for (int r = 0; r < n; ++r) norm += vj[r] * vj[r];
        if (!(norm > 1e-20 * before) && unit < n) {
            for (int r = 0; r < n; ++r) vj[r] = r == unit ? 1.0 : 0.0;
            ++unit;
            --j;  // orthogonalise the replacement
            continue;
        }
        norm = std::sqrt(norm);
        for (int r = 0; r < n; ++r) vj[r] = norm > 0 ? vj[r] / norm : 0.0;
    }
}

// Solves the small symmetric system a x = b (n <= 4) by elimination with
// partial pivoting; false when it is singular.
bool solve_small(std::vector<double> a, std::vector<double>& b, int n) {
    for (int k = 0; k < n; ++k) {
        int piv = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[piv * n + k])) piv = i;
        if (std::fabs(a[piv * n + k]) < 1e-12) return false;
        if (piv != k) {
            for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[piv * n + j]);
            std::swap(b[k], b[piv]);
        }
        for (int i = k + 1; i < n; ++i) {
            double f = a[i * n + k] / a[k * n + k];
            for (int j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
            b[i] -= f * b[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        double v = b[k];
        for (int j = k + 1; j < n; ++j) v -= a[k * n + j] * b[j];
        b[k] = v / a[k * n + k];
    }
    return true;
}

// The residual matrix X of the principal components: epochs by stations,
// column-major, with its gaps at zero in `x` and their current fill kept
// apart, listed by column (for X^T Y) and by row (for X V). Keeping the fill
// out of `x` spares each step a write to scattered places of a large matrix.
struct Matrix {
    long nr = 0;
    int ns = 0;
    std::vector<double> x;
    std::vector<long> col_start;  // gaps of column k: col_start[k] .. col_start[k+1]
    std::vector<long> col_row;    // their rows; gap g's fill is fill[g]
    std::vector<long> row_start;  // gaps of row r: row_start[r] .. row_start[r+1]
    std::vector<int> row_col;     // their columns
    std::vector<long> row_gap;    // and their gap numbers
    std::vector<double> fill;
};

// The two thin products of each step for a subspace of P vectors: Y = X V
// (nr x P, row-major; V given row by row, ns x P) over rows [b, e), and Z = X^T Y (ns x P,
// column-major) with the columns' sums of squares over columns [b, e). P a constant, so that the
// sums of the P vectors stay in registers.
template <int P>
void xv_kernel(const Matrix& a, const std::vector<double>& vt, long b, long e,
               std::vector<double>& y) {
    const long nr = a.nr;
    const int ns = a.ns;
    std::fill(y.data() + static_cast<std::size_t>(b) * P,
              y.data() + static_cast<std::size_t>(e) * P, 0.0);
    // Four columns at a time: a quarter of the passes over Y.
    int k = 0;
    for (; k + 4 <= ns; k += 4) {
        const double* c0 = a.x.data() + static_cast<std::size_t>(k) * nr;
        const double* c1 = c0 + nr;
        const double* c2 = c1 + nr;
        const double* c3 = c2 + nr;
        const double* v0 = vt.data() + static_cast<std::size_t>(k) * P;
        const double* v1 = v0 + P;
        const double* v2 = v1 + P;
        const double* v3 = v2 + P;
        for (long r = b; r < e; ++r) {
            double* yr = y.data() + static_cast<std::size_t>(r) * P;
            for (int j = 0; j < P; ++j)
                yr[j] += (c0[r] * v0[j] + c1[r] * v1[j]) + (c2[r] * v2[j] + c3[r] * v3[j]);
        }
    }
    for (; k < ns; ++k) {
        const double* col = a.x.data() + static_cast<std::size_t>(k) * nr;
        const double* vk = vt.data() + static_cast<std::size_t>(k) * P;
        for (long r = b; r < e; ++r) {
            double* yr = y.data() + static_cast<std::size_t>(r) * P;
            for (int j = 0; j < P; ++j) yr[j] += col[r] * vk[j];
        }
    }
    for (long r = b; r < e; ++r) {
        double* yr = y.data() + static_cast<std::size_t>(r) * P;
        for (long q = a.row_start[r]; q < a.row_start[r + 1]; ++q) {
            const double f = a.fill[a.row_gap[q]];
            const double* vk = vt.data() + static_cast<std::size_t>(a.row_col[q]) * P;
            for (int j = 0; j < P; ++j) yr[j] += f * vk[j];
        }
    }
}

template <int P>
void xty_kernel(const Matrix& a, const std::vector<double>& y, long b, long e,
                std::vector<double>& z, std::vector<double>& colsq) {
    const long nr = a.nr;
    for (long k = b; k < e; ++k) {
        const double* col = a.x.data() + static_cast<std::size_t>(k) * nr;
        double acc[P] = {};
        double sq = 0;
        for (long r = 0; r < nr; ++r) {
            const double xr = col[r];
            const double* yr = y.data() + static_cast<std::size_t>(r) * P;
            sq += xr * xr;
            for (int j = 0; j < P; ++j) acc[j] += xr * yr[j];
        }
        for (long g = a.col_start[k]; g < a.col_start[k + 1]; ++g) {
            const double f = a.fill[g];
            const double* yr = y.data() + static_cast<std::size_t>(a.col_row[g]) * P;
            sq += f * f;
            for (int j = 0; j < P; ++j) acc[j] += f * yr[j];
        }
        for (int j = 0; j < P; ++j) z[static_cast<std::size_t>(j) * a.ns + k] = acc[j];
        colsq[k] = sq;
    }
}

struct Products {
    void (*xv)(const Matrix&, const std::vector<double>&, long, long, std::vector<double>&);
    void (*xty)(const Matrix&, const std::vector<double>&, long, long, std::vector<double>&,
                std::vector<double>&);
};

template <int P>
Products products_of() {
    return {&xv_kernel<P>, &xty_kernel<P>};
}

// The kernels for a subspace of p vectors (1 to MAX_VECTORS).
Products products_for(int p) {
    static const Products table[] = {products_of<1>(), products_of<2>(), products_of<3>(),
                                     products_of<4>(), products_of<5>(), products_of<6>(),
                                     products_of<7>(), products_of<8>()};
    return table[p - 1];
}

// Principal components of the residual matrix X (epochs with a value by
// stations of the estimate), each station centred and scaled by its
// scatter. Gaps are filled with the current rank-k model and the leading
// eigenvectors of X^T X refined by one step of subspace iteration per fill
// (EM for principal components with missing data): each step costs two
// thin products with X, never the stations-by-stations matrix, and LAPACK
// solves the small eigenproblem of the subspace.
void principal_components(const std::vector<CommonModeStation>& res,
                          const std::vector<std::array<std::vector<int>, CM_COMPONENTS>>& idx,
                          int c, long n_epochs, const CommonModeOptions& opt, int threads, Model& m,
                          CommonModeComponent& out) {
    std::vector<long> row_of(n_epochs, -1), epoch_of;
    for (long t = 0; t < n_epochs; ++t)
        if (m.has_value[t]) {
            row_of[t] = static_cast<long>(epoch_of.size());
            epoch_of.push_back(t);
        }
    std::vector<std::size_t> station_of;
    for (std::size_t s = 0; s < res.size(); ++s)
        if (m.in_estimate[s]) station_of.push_back(s);
    const long nr = static_cast<long>(epoch_of.size());
    const int ns = static_cast<int>(station_of.size());
    m.loading.assign(res.size(), {});
    m.filterable.assign(res.size(), 0);
    m.score.clear();
    out.n_removed = 0;
    out.iterations = 0;
    out.converged = true;
    out.share_threshold = std::max(opt.min_share, ns > 0 ? 2.0 / ns : 1.0);
    if (ns < 2 || nr < 2) return;

    // The matrix, each station centred and scaled, its gaps listed.
    Matrix a;
    a.nr = nr;
    a.ns = ns;
    a.x.assign(static_cast<std::size_t>(nr) * ns, 0.0);
    a.col_start.assign(ns + 1, 0);
    std::vector<double> mean(ns), scale(ns);
    std::vector<char> seen(nr);
    for (int k = 0; k < ns; ++k) {
        const noisefit::Series& r = res[station_of[k]].component[c];
        const auto& ix = idx[station_of[k]][c];
        double sum = 0, sum2 = 0;
        long n = 0;
        for (std::size_t i = 0; i < r.value.size(); ++i)
            if (row_of[ix[i]] >= 0) {
                sum += r.value[i];
                ++n;
            }
        mean[k] = sum / static_cast<double>(n);
        for (std::size_t i = 0; i < r.value.size(); ++i)
            if (row_of[ix[i]] >= 0) sum2 += (r.value[i] - mean[k]) * (r.value[i] - mean[k]);
        scale[k] = std::sqrt(sum2 / static_cast<double>(n));
        if (!(scale[k] > 0)) scale[k] = 1;
        double* col = a.x.data() + static_cast<std::size_t>(k) * nr;
        std::fill(seen.begin(), seen.end(), 0);
        for (std::size_t i = 0; i < r.value.size(); ++i) {
            long row = row_of[ix[i]];
            if (row < 0) continue;
            col[row] = (r.value[i] - mean[k]) / scale[k];
            seen[row] = 1;
        }
        for (long row = 0; row < nr; ++row)
            if (!seen[row]) a.col_row.push_back(row);
        a.col_start[k + 1] = static_cast<long>(a.col_row.size());
    }
    const long n_gaps = static_cast<long>(a.col_row.size());
    a.fill.assign(n_gaps, 0.0);
    a.row_start.assign(nr + 1, 0);
    for (long r : a.col_row) ++a.row_start[r + 1];
    for (long r = 0; r < nr; ++r) a.row_start[r + 1] += a.row_start[r];
    a.row_col.resize(n_gaps);
    a.row_gap.resize(n_gaps);
    {
        std::vector<long> next(a.row_start.begin(), a.row_start.end() - 1);
        for (int k = 0; k < ns; ++k)
            for (long g = a.col_start[k]; g < a.col_start[k + 1]; ++g) {
                long q = next[a.col_row[g]]++;
                a.row_col[q] = k;
                a.row_gap[q] = g;
            }
    }

    const int kmax = std::min(opt.max_components, ns);
    const int p = std::min(kmax + EXTRA_VECTORS, ns);
    // Start: the uniform common mode, then pseudo-random directions.
    std::vector<double> v(static_cast<std::size_t>(ns) * p);
    std::mt19937_64 rng(20060101);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int k = 0; k < ns; ++k) v[k] = 1.0;
    for (std::size_t i = ns; i < v.size(); ++i) v[i] = gauss(rng);
    orthonormalise(v, ns, p);

    // y: nr x p row by row (the p values of an epoch together); z: ns x p
    // column-major like v.
    std::vector<double> y(static_cast<std::size_t>(nr) * p), z(static_cast<std::size_t>(ns) * p);
    const Products products = products_for(p);
    std::vector<double> vt(v.size());
    std::vector<double> colsq(ns), h(static_cast<std::size_t>(p) * p), lambda(p);
    int lwork = std::max(1, 3 * p - 1) + 64;
    std::vector<double> work(lwork);
    std::vector<double> scores, loads;  // nr x k row-major and ns x k column-major
    std::vector<double> all_scores(static_cast<std::size_t>(nr) * p),
        all_loads(static_cast<std::size_t>(ns) * p);
    std::vector<double> prev_lambda(p, 0.0);
    std::vector<double> change(ns, 0.0);
    int k_removed = 0;
    std::vector<double> shares;

    for (int iter = 1; iter <= opt.max_iterations; ++iter) {
        out.iterations = iter;
        for (int q = 0; q < ns; ++q)
            for (int j = 0; j < p; ++j)
                vt[static_cast<std::size_t>(q) * p + j] = v[static_cast<std::size_t>(j) * ns + q];
        parallel_for(nr, threads, [&](long b, long e) { products.xv(a, vt, b, e, y); });
        parallel_for(ns, threads, [&](long b, long e) { products.xty(a, y, b, e, z, colsq); });
        double total = 0;
        for (double q : colsq) total += q;
        // H = Y^T Y = V^T X^T X V: the Rayleigh-Ritz matrix of the subspace.
        for (int i = 0; i < p; ++i)
            for (int j = 0; j <= i; ++j) {
                double d = 0;
                for (int q = 0; q < ns; ++q)
                    d += v[static_cast<std::size_t>(i) * ns + q] *
                         z[static_cast<std::size_t>(j) * ns + q];
                h[static_cast<std::size_t>(j) * p + i] = h[static_cast<std::size_t>(i) * p + j] = d;
            }
        int info = 0;
        dsyev_("V", "U", &p, h.data(), &p, lambda.data(), work.data(), &lwork, &info, 1, 1);
        if (info != 0) throw std::runtime_error("common mode: eigenproblem of the subspace failed");
        // Descending order: column p-1-j of h is the j-th leading Ritz vector.
        std::vector<double> lam(p), w(static_cast<std::size_t>(p) * p);
        for (int j = 0; j < p; ++j) {
            lam[j] = std::max(0.0, lambda[p - 1 - j]);
            std::copy(h.data() + static_cast<std::size_t>(p - 1 - j) * p,
                      h.data() + static_cast<std::size_t>(p - j) * p,
                      w.data() + static_cast<std::size_t>(j) * p);
        }
        // Scores Y W (nr x p, row-major) and loadings V W (ns x p) of every
        // Ritz vector.
        for (long r = 0; r < nr; ++r) {
            const double* yr = y.data() + static_cast<std::size_t>(r) * p;
            double* ar = all_scores.data() + static_cast<std::size_t>(r) * p;
            for (int j = 0; j < p; ++j) {
                const double* wj = w.data() + static_cast<std::size_t>(j) * p;
                double sum = 0;
                for (int i = 0; i < p; ++i) sum += yr[i] * wj[i];
                ar[j] = sum;
            }
        }
        std::fill(all_loads.begin(), all_loads.end(), 0.0);
        for (int j = 0; j < p; ++j) {
            const double* wj = w.data() + static_cast<std::size_t>(j) * p;
            double* lj = all_loads.data() + static_cast<std::size_t>(j) * ns;
            for (int i = 0; i < p; ++i) {
                const double* vi = v.data() + static_cast<std::size_t>(i) * ns;
                for (int q = 0; q < ns; ++q) lj[q] += vi[q] * wj[i];
            }
        }
        // Each component's share of the variance of the observed values
        // alone: the fill holds nothing but the components removed, and
        // counting it would favour them the more, the more data are missing.
        // Component j holds lambda_j = sum over epochs of its score squared;
        // at station q it explains loading_q^2 times that sum less the
        // epochs q misses.
        double observed = total;
        for (double f : a.fill) observed -= f * f;
        shares.assign(p, 0.0);
        for (int j = 0; j < p && observed > 0; ++j) {
            const double* lj = all_loads.data() + static_cast<std::size_t>(j) * ns;
            double explained = 0;
            for (int q = 0; q < ns; ++q) {
                double missed = 0;
                for (long g = a.col_start[q]; g < a.col_start[q + 1]; ++g) {
                    const double sc = all_scores[static_cast<std::size_t>(a.col_row[g]) * p + j];
                    missed += sc * sc;
                }
                explained += lj[q] * lj[q] * (lam[j] - missed);
            }
            shares[j] = std::max(0.0, explained / observed);
        }
        int k = 0;
        while (k < kmax && shares[k] > out.share_threshold) ++k;
        k_removed = k;

        // The k leading components, and how far each is from an
        // eigenvector: |X^T X u - lambda u| / lambda.
        scores.assign(static_cast<std::size_t>(nr) * k, 0.0);
        loads.assign(all_loads.begin(), all_loads.begin() + static_cast<long>(ns) * k);
        for (long r = 0; r < nr; ++r)
            for (int j = 0; j < k; ++j)
                scores[static_cast<std::size_t>(r) * k + j] =
                    all_scores[static_cast<std::size_t>(r) * p + j];
        double worst = 0;
        for (int j = 0; j < k; ++j) {
            const double* wj = w.data() + static_cast<std::size_t>(j) * p;
            const double* lj = loads.data() + static_cast<std::size_t>(j) * ns;
            double res2 = 0;
            for (int q = 0; q < ns; ++q) {
                double cz = 0;
                for (int i = 0; i < p; ++i) cz += z[static_cast<std::size_t>(i) * ns + q] * wj[i];
                double d = cz - lam[j] * lj[q];
                res2 += d * d;
            }
            if (lam[j] > 0) worst = std::max(worst, std::sqrt(res2) / lam[j]);
        }
        // The fill: each gap takes the rank-k model.
        parallel_for(ns, threads, [&](long b, long e) {
            for (long q = b; q < e; ++q) {
                double ch = 0;
                for (long g = a.col_start[q]; g < a.col_start[q + 1]; ++g) {
                    const double* sr = scores.data() + static_cast<std::size_t>(a.col_row[g]) * k;
                    double f = 0;
                    for (int j = 0; j < k; ++j)
                        f += sr[j] * loads[static_cast<std::size_t>(j) * ns + q];
                    ch += (f - a.fill[g]) * (f - a.fill[g]);
                    a.fill[g] = f;
                }
                change[q] = ch;
            }
        });
        double fill_change = 0;
        for (double ch : change) fill_change += ch;
        fill_change = n_gaps > 0 ? std::sqrt(fill_change / static_cast<double>(n_gaps)) : 0.0;
        double lambda_change = 0;
        for (int j = 0; j < std::min(k + 1, p); ++j)
            if (lam[j] > 0)
                lambda_change =
                    std::max(lambda_change, std::fabs(lam[j] - prev_lambda[j]) / lam[j]);
        prev_lambda = lam;

        // Next subspace: X^T X V rotated to the Ritz vectors, orthonormal.
        std::vector<double> next(static_cast<std::size_t>(ns) * p, 0.0);
        for (int j = 0; j < p; ++j)
            for (int i = 0; i < p; ++i) {
                double wij = w[static_cast<std::size_t>(j) * p + i];
                const double* zi = z.data() + static_cast<std::size_t>(i) * ns;
                double* nj = next.data() + static_cast<std::size_t>(j) * ns;
                for (int q = 0; q < ns; ++q) nj[q] += zi[q] * wij;
            }
        orthonormalise(next, ns, p);
        v.swap(next);

        if (iter > 1 && fill_change < opt.tolerance && lambda_change < opt.tolerance &&
            worst < 10 * opt.tolerance) {
            out.converged = true;
            break;
        }
        out.converged = false;
    }

    // Signs: loadings whose sum is positive, so that the network's common
    // mode has the sign of the signal the stations share.
    for (int j = 0; j < k_removed; ++j) {
        double sum = 0;
        for (int q = 0; q < ns; ++q) sum += loads[static_cast<std::size_t>(j) * ns + q];
        if (sum < 0) {
            for (int q = 0; q < ns; ++q) loads[static_cast<std::size_t>(j) * ns + q] *= -1;
            for (long r = 0; r < nr; ++r) scores[static_cast<std::size_t>(r) * k_removed + j] *= -1;
        }
    }
    out.n_removed = k_removed;
    out.share.assign(shares.begin(), shares.begin() + std::min<int>(p, kmax + 1));
    m.score.assign(k_removed, std::vector<double>(n_epochs, 0.0));
    for (int j = 0; j < k_removed; ++j)
        for (long r = 0; r < nr; ++r)
            m.score[j][epoch_of[r]] = scores[static_cast<std::size_t>(r) * k_removed + j];
    for (int q = 0; q < ns; ++q) {
        std::vector<double> l(k_removed);
        for (int j = 0; j < k_removed; ++j)
            l[j] = scale[q] * loads[static_cast<std::size_t>(j) * ns + q];
        m.loading[station_of[q]] = l;
        m.filterable[station_of[q]] = 1;
    }
    // Stations outside the estimate: loadings by least squares on the
    // scores at their epochs with a value (with an intercept).
    for (std::size_t s = 0; s < res.size(); ++s) {
        if (m.in_estimate[s]) continue;
        const noisefit::Series& r = res[s].component[c];
        const int n = k_removed + 1;
        std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), b(n, 0.0), row(n);
        long used = 0;
        for (std::size_t i = 0; i < r.value.size(); ++i) {
            long t = idx[s][c][i];
            if (!m.has_value[t]) continue;
            row[0] = 1;
            for (int j = 0; j < k_removed; ++j) row[j + 1] = m.score[j][t];
            for (int i1 = 0; i1 < n; ++i1) {
                b[i1] += row[i1] * r.value[i];
                for (int i2 = 0; i2 < n; ++i2) a[i1 * n + i2] += row[i1] * row[i2];
            }
            ++used;
        }
        if (k_removed > 0 && (used < MIN_EPOCHS || !solve_small(a, b, n))) continue;
        m.loading[s].assign(b.begin() + 1, b.end());
        m.filterable[s] = 1;
    }
}

void check_options(const CommonModeOptions& o) {
    if (o.min_stations < 2)
        throw std::invalid_argument("common mode: at least 2 stations per epoch are needed");
    if (!(o.min_share >= 0 && o.min_share < 1))
        throw std::invalid_argument("common mode: the share must lie in [0, 1)");
    if (o.max_components < 1 || o.max_components > MAX_VECTORS - EXTRA_VECTORS)
        throw std::invalid_argument("common mode: principal components must number 1 to " +
                                    std::to_string(MAX_VECTORS - EXTRA_VECTORS));
    if (!(o.tolerance > 0) || o.max_iterations < 1)
        throw std::invalid_argument("common mode: tolerance and iterations must be positive");
    if (!(o.epoch_tolerance_days >= 0 && o.epoch_tolerance_days < 0.5))
        throw std::invalid_argument("common mode: epoch tolerance must lie in [0, 0.5) days");
    if (o.threads < 0) throw std::invalid_argument("common mode: threads must not be negative");
}

}  // namespace

const char* common_mode_method_name(CommonModeMethod method) {
    return method == CommonModeMethod::pca ? "pca" : "stack";
}

bool parse_common_mode_method(const std::string& text, CommonModeMethod& method) {
    if (text == "stack") {
        method = CommonModeMethod::stack;
        return true;
    }
    if (text == "pca") {
        method = CommonModeMethod::pca;
        return true;
    }
    return false;
}

const char* common_mode_component_name(int component) {
    switch (component) {
        case CM_EAST:
            return "east";
        case CM_NORTH:
            return "north";
        default:
            return "up";
    }
}

CommonModeResult filter_network(const std::vector<CommonModeStation>& series,
                                const std::vector<CommonModeStation>& residuals,
                                const CommonModeOptions& options) {
    check_options(options);
    if (series.size() != residuals.size())
        throw std::invalid_argument("common mode: series and residuals of different stations");
    for (std::size_t s = 0; s < series.size(); ++s)
        if (series[s].site != residuals[s].site)
            throw std::invalid_argument("common mode: series of " + series[s].site +
                                        " beside residuals of " + residuals[s].site);
    const int threads = thread_count(options.threads);
    // Residuals filtered themselves are mapped once.
    const bool same = &series == &residuals;
    Epochs ep = same ? map_epochs({&residuals}, options.epoch_tolerance_days, threads)
                     : map_epochs({&residuals, &series}, options.epoch_tolerance_days, threads);
    const long n_epochs = static_cast<long>(ep.mjd.size());
    const auto& ridx = ep.index[0];
    const auto& sidx = ep.index[same ? 0 : 1];

    CommonModeResult result;
    result.method = options.method;
    result.filtered.resize(series.size());
    parallel_for(static_cast<long>(series.size()), threads, [&](long b, long e) {
        for (long s = b; s < e; ++s) result.filtered[s] = series[s];
    });
    result.loading.resize(series.size());
    result.unfiltered.assign(series.size(), {0, 0, 0});
    // The components side by side, the threads shared among them.
    const int inner = std::max(1, (threads + CM_COMPONENTS - 1) / CM_COMPONENTS);
    auto one_component = [&](int c) {
        CommonModeComponent& out = result.component[c];
        Model m;
        choose_estimate(residuals, ridx, c, n_epochs, options.min_stations, m);
        if (options.method == CommonModeMethod::stack)
            stack(residuals, ridx, c, n_epochs, m);
        else
            principal_components(residuals, ridx, c, n_epochs, options, inner, m, out);
        for (std::size_t s = 0; s < series.size(); ++s) out.stations_used += m.in_estimate[s];

        // The network's value: the mean loading of the estimate's stations.
        std::vector<double> mean_loading(m.score.size(), 0.0);
        for (std::size_t s = 0; s < series.size(); ++s)
            if (m.in_estimate[s])
                for (std::size_t j = 0; j < m.score.size(); ++j)
                    mean_loading[j] += m.loading[s][j] / out.stations_used;
        out.scores.assign(m.score.size(), {});
        for (long t = 0; t < n_epochs; ++t) {
            if (!m.has_value[t]) continue;
            double v = 0;
            for (std::size_t j = 0; j < m.score.size(); ++j) {
                v += m.score[j][t] * mean_loading[j];
                out.scores[j].push_back(m.score[j][t]);
            }
            out.mjd.push_back(ep.mjd[t]);
            out.value_mm.push_back(v);
        }
        // Share of the residual variance removed, over the estimate.
        double before = 0, after = 0;
        for (std::size_t s = 0; s < residuals.size(); ++s) {
            if (!m.in_estimate[s]) continue;
            const noisefit::Series& r = residuals[s].component[c];
            for (std::size_t i = 0; i < r.value.size(); ++i) {
                long t = ridx[s][c][i];
                if (!m.has_value[t]) continue;
                double f = r.value[i] - common_mode_at(m, t, s);
                before += r.value[i] * r.value[i];
                after += f * f;
            }
        }
        out.variance_removed = before > 0 ? 1.0 - after / before : 0.0;

        // The series, filtered where they can be.
        std::vector<char> short_epoch(n_epochs, 0);
        for (std::size_t s = 0; s < series.size(); ++s) {
            noisefit::Series& f = result.filtered[s].component[c];
            const bool has_loading = m.filterable[s];
            result.loading[s][c] = m.loading[s];
            for (std::size_t i = 0; i < f.value.size(); ++i) {
                long t = sidx[s][c][i];
                if (m.has_value[t] && has_loading) {
                    f.value[i] -= common_mode_at(m, t, s);
                } else {
                    ++result.unfiltered[s][c];
                    ++out.values_unfiltered;
                    if (!m.has_value[t]) short_epoch[t] = 1;
                }
            }
        }
        for (long t = 0; t < n_epochs; ++t) out.epochs_too_few += short_epoch[t];
    };
    if (threads == 1) {
        for (int c = 0; c < CM_COMPONENTS; ++c) one_component(c);
    } else {
        std::exception_ptr failure[CM_COMPONENTS];
        std::vector<std::thread> pool;
        for (int c = 1; c < CM_COMPONENTS; ++c)
            pool.emplace_back([&, c] {
                try {
                    one_component(c);
                } catch (...) {
                    failure[c] = std::current_exception();
                }
            });
        try {
            one_component(0);
        } catch (...) {
            failure[0] = std::current_exception();
        }
        for (auto& t : pool) t.join();
        for (auto& f : failure)
            if (f) std::rethrow_exception(f);
    }
    return result;
}

CommonModeResult filter_residuals(const std::vector<CommonModeStation>& residuals,
                                  const CommonModeOptions& options) {
    return filter_network(residuals, residuals, options);
}

void write_common_mode(std::ostream& out, const CommonModeResult& result) {
    const char* method = common_mode_method_name(result.method);
    out << "# common mode of the network, method " << method
        << (result.method == CommonModeMethod::stack
                ? " (weighted mean of the residuals of the stations observed each epoch)"
                : " (principal components of the residual matrix, the mean over the stations "
                  "of the signal removed from them)")
        << "\n";
    // Order of the columns: north, east, up.
    const int order[CM_COMPONENTS] = {CM_NORTH, CM_EAST, CM_UP};
    char line[200];
    for (int c : order) {
        const CommonModeComponent& k = result.component[c];
        std::snprintf(line, sizeof line,
                      "# %-5s stations %d, epochs %zu, epochs with too few stations %ld, "
                      "variance removed %.1f%%",
                      common_mode_component_name(c), k.stations_used, k.mjd.size(),
                      k.epochs_too_few, 100.0 * k.variance_removed);
        out << line;
        if (result.method == CommonModeMethod::pca) {
            out << ", components removed " << k.n_removed << " (shares";
            for (double s : k.share) {
                std::snprintf(line, sizeof line, " %.3f", s);
                out << line;
            }
            std::snprintf(line, sizeof line, "; threshold %.3f)", k.share_threshold);
            out << line;
        }
        out << "\n";
    }
    out << "# MJD north_mm east_mm up_mm\n";
    // Union of the components' epochs (the same epoch values in each).
    std::vector<double> all;
    for (int c = 0; c < CM_COMPONENTS; ++c)
        all.insert(all.end(), result.component[c].mjd.begin(), result.component[c].mjd.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::size_t pos[CM_COMPONENTS] = {0, 0, 0};
    for (double t : all) {
        std::snprintf(line, sizeof line, "%.4f", t);
        out << line;
        for (int c : order) {
            const CommonModeComponent& k = result.component[c];
            if (pos[c] < k.mjd.size() && k.mjd[pos[c]] == t) {
                std::snprintf(line, sizeof line, " %.3f", k.value_mm[pos[c]]);
                ++pos[c];
            } else {
                std::snprintf(line, sizeof line, " nan");
            }
            out << line;
        }
        out << "\n";
    }
}

}  // namespace velfield
