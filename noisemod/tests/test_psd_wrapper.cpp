// psd_wrapper: the count of zero flags over all models picks the search,
// and the search receives the arguments in the fixed order, records by value.
#include "support.h"
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

class PsdWrapper : public ::testing::Test {
  protected:
    void SetUp() override {
        support_reset();
        // Each field gets a value distinct from the others and from zero, so a field handed on in
        // the wrong place shows up in the checks below; n_psd 3 matches the three-entry P and f
        // arrays.
        ts.n_data = 11;
        ts.n_psd = 3;
        ts.fs = 2.5;
        ts.f = f;
        ts.P = P;
        dk.n_par = 4;
        dk.n_data = 11;
        // MLE points at the fixture's own double, so a test can tell that the model record
        // reaching a search still refers to the caller's arrays.
        dk.MLE = &mle;
        op.verbose = 3;
        op.delta = 0.25;
        // Two different standard streams, so swapping fpout and fpsd would fail the stream checks.
        op.fpout = stdout;
        op.fpsd = stderr;
    }
    // Models with the given flags; n_pvec follows each list's length.
    void models(const std::vector<std::vector<int>>& flags) {
        // flag_store owns the flag lists and each pvec_flag points into one of its vectors;
        // assigning it frees the old buffers, so nm is rebuilt right after.
        flag_store = flags;
        nm.assign(flags.size(), noise_model{});
        for (std::size_t m = 0; m < flags.size(); ++m) {
            nm[m].n_pvec = static_cast<int>(flag_store[m].size());
            // An empty list gives n_pvec 0 and a null pointer, which psd_wrapper must then not
            // read.
            nm[m].pvec_flag = flag_store[m].empty() ? nullptr : flag_store[m].data();
        }
    }
    void call() {
        // With no models a null array and count 0 go in; P, f and 3 are the same arrays and length
        // that SetUp stored in ts.
        psd_wrapper(nm.empty() ? nullptr : nm.data(), static_cast<int>(nm.size()), ts, dk, op, P, f,
                    3);
    }

    double P[3] = {1.0, 2.0, 3.0};
    double f[3] = {0.1, 0.2, 0.3};
    double mle = 0.0;
    time_series ts{};
    data_kernel dk{};
    options op{};
    std::vector<std::vector<int>> flag_store;
    std::vector<noise_model> nm;
};

TEST_F(PsdWrapper, ZeroFlagCountChoosesTheSearch) {
    struct Case {
        const char* label;
        std::vector<std::vector<int>> flags;
        bool outer;
    };
    // Only an entry equal to 0 counts: -1 and 5 still pick the inner search, as do empty lists and
    // an empty model array. A zero in the last model shows every model is scanned, and several
    // zeros still give a single outer call.
    const Case cases[] = {
        {"no models", {}, false},
        {"models without spectral parameters", {{}, {}}, false},
        {"no zero flag", {{1, 1}, {2}, {-1, 5}}, false},
        {"one zero flag in the last model", {{1}, {1, 1}, {1, 0}}, true},
        {"one zero flag in the first model", {{0}}, true},
        {"several zero flags", {{0, 0}, {0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset for each case, so the counts read below come from this case's one call.
        support_reset();
        models(c.flags);
        call();
        // Exactly one of the two searches runs in every case.
        EXPECT_EQ(support_inner.calls, c.outer ? 0 : 1);
        EXPECT_EQ(support_outer.calls, c.outer ? 1 : 0);
    }
}

TEST_F(PsdWrapper, InnerSearchReceivesFsAndFlagOne) {
    models({{1, 1}});
    call();
    ASSERT_EQ(support_inner.calls, 1);
    EXPECT_EQ(support_inner.P, P);
    EXPECT_EQ(support_inner.f, f);
    EXPECT_EQ(support_inner.n_psd, 3);
    // fs arrives as a plain value taken from ts, since the inner search gets no series record.
    EXPECT_EQ(support_inner.fs, 2.5);
    EXPECT_EQ(support_inner.dk.n_par, 4);
    EXPECT_EQ(support_inner.dk.MLE, &mle);  // a copy sharing the caller's arrays
    // The model array is passed as the same pointer, not as a copy of its entries.
    EXPECT_EQ(support_inner.nm, nm.data());
    EXPECT_EQ(support_inner.n_models, 1);
    EXPECT_EQ(support_inner.op.verbose, 3);
    EXPECT_EQ(support_inner.op.delta, 0.25);
    EXPECT_EQ(support_inner.op.fpout, stdout);
    EXPECT_EQ(support_inner.op.fpsd, stderr);
    EXPECT_EQ(support_inner.flag, 1);
}

TEST_F(PsdWrapper, OuterSearchReceivesTheWholeSeriesRecord) {
    models({{1}, {0, 1}});
    call();
    ASSERT_EQ(support_outer.calls, 1);
    EXPECT_EQ(support_outer.P, P);
    EXPECT_EQ(support_outer.f, f);
    EXPECT_EQ(support_outer.n_psd, 3);
    // The outer search gets the whole record by value; its P field still points at the fixture
    // array.
    EXPECT_EQ(support_outer.ts.n_data, 11);
    EXPECT_EQ(support_outer.ts.fs, 2.5);
    EXPECT_EQ(support_outer.ts.P, P);
    EXPECT_EQ(support_outer.dk.n_par, 4);
    EXPECT_EQ(support_outer.nm, nm.data());
    EXPECT_EQ(support_outer.n_models, 2);
    EXPECT_EQ(support_outer.op.fpout, stdout);
}

}  // namespace
