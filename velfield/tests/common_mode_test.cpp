// The common-mode estimate on synthetic networks whose common signal is
// known: what each method recovers, what it leaves alone, how it treats
// epochs with few stations, excluded stations and its inputs, and the
// velocities fitted from the filtered series.
#include "common_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit.h"
#include "network_sim.h"
#include "velfield_test_support.h"

namespace {

using velfield::CM_COMPONENTS;
using velfield::CommonModeMethod;
using velfield::CommonModeOptions;
using velfield::CommonModeResult;
using velfield::CommonModeStation;

// The first fit of every station: intercept, trend and annual term with
// white noise, as the residuals the estimate works on.
std::vector<CommonModeStation> residuals_of(const std::vector<CommonModeStation>& stations) {
    std::vector<CommonModeStation> out = stations;
    for (auto& st : out)
        for (auto& s : st.component) {
            if (s.mjd.empty()) continue;
            noisefit::Request rq;
            rq.series = s;
            rq.periods_days = {365.25};
            rq.noise = noisefit::NoiseModel::white;
            s.value = noisefit::fit(rq).residual_mm;
        }
    return out;
}

using velfield_test::correlation;

double rms(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s / v.size());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The truth at the epochs the estimate gave a value to (daily epochs).
std::vector<double> truth_at(const netsim::Network& net, int comp, const std::vector<double>& mjd) {
    std::vector<double> t;
    for (double m : mjd) t.push_back(net.common[comp][static_cast<int>(m - netsim::START_MJD)]);
    return t;
}

// The common signal both methods must find: a stack of thirty stations
// leaves the independent noise divided by thirty in variance; with the
// common and the own noise of equal size that is a correlation of
// 1 / sqrt(1 + 1/30) = 0.98. The threshold 0.95 leaves room for the part of
// the common flicker the first fits absorb (their trends and annual terms
// see it over gapped spans), while an estimate off by one day, or one that
// weighted a single station, would fall far below (the daily white part
// decorrelates from one day to the next).
constexpr double MIN_CORRELATION = 0.95;

struct RecoveryCase {
    const char* name;
    CommonModeMethod method;
};

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, CommonModeCorrelatesWithTheTruthAndReducesTheScatter) {
    netsim::Case c;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    CommonModeOptions opt;
    opt.method = GetParam().method;
    CommonModeResult r = velfield::filter_network(net.stations, res, opt);
    CommonModeResult again = velfield::filter_residuals(res, opt);
    for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
        const auto& k = r.component[comp];
        SCOPED_TRACE(velfield::common_mode_component_name(comp));
        EXPECT_EQ(k.stations_used, c.stations);
        EXPECT_EQ(k.epochs_too_few, 0);
        EXPECT_EQ(k.values_unfiltered, 0);
        ASSERT_GT(k.mjd.size(), static_cast<std::size_t>(c.days * 0.99));
        EXPECT_GT(correlation(k.value_mm, truth_at(net, comp, k.mjd)), MIN_CORRELATION);
        // Common and own noise of equal size: about half the variance goes.
        EXPECT_GT(k.variance_removed, 0.35);
        EXPECT_LT(k.variance_removed, 0.75);
        if (opt.method == CommonModeMethod::pca) {
            EXPECT_EQ(k.n_removed, 1);
            EXPECT_TRUE(k.converged);
        }
        // The series lose exactly what their residuals lose.
        for (std::size_t s = 0; s < net.stations.size(); ++s) {
            const auto& raw = net.stations[s].component[comp];
            const auto& f = r.filtered[s].component[comp];
            const auto& fr = again.filtered[s].component[comp];
            ASSERT_EQ(f.value.size(), raw.value.size());
            for (std::size_t i = 0; i < raw.value.size(); i += 97)
                EXPECT_NEAR(raw.value[i] - f.value[i],
                            res[s].component[comp].value[i] - fr.value[i], 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, Recovery,
                         ::testing::Values(RecoveryCase{"stack", CommonModeMethod::stack},
                                           RecoveryCase{"pca", CommonModeMethod::pca}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a common signal the stack can only take each station's own share
// of the mean (1/30 of the variance) and the components stay below their
// threshold: no meaningful reduction.
TEST(CommonMode, NoCommonSignalNoMeaningfulReduction) {
    netsim::Case c;
    c.common_white_mm = 0;
    c.common_flicker = 0;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    for (CommonModeMethod method : {CommonModeMethod::stack, CommonModeMethod::pca}) {
        CommonModeOptions opt;
        opt.method = method;
        CommonModeResult r = velfield::filter_residuals(res, opt);
        for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
            SCOPED_TRACE(std::string(velfield::common_mode_method_name(method)) + " " +
                         velfield::common_mode_component_name(comp));
            EXPECT_LT(r.component[comp].variance_removed, 0.06);
            if (method == CommonModeMethod::pca) {
                EXPECT_EQ(r.component[comp].n_removed, 0);
                EXPECT_LT(r.component[comp].share[0], r.component[comp].share_threshold);
            }
        }
    }
}

// The number of principal components follows the signals the network
// shares: none, one, and a second one that changes sign across it.
TEST(CommonMode, PrincipalComponentsCountTheSharedSignals) {
    struct Row {
        double common_white, common_flicker, second;
        int expected;
    } rows[] = {{0.0, 0.0, 0.0, 0}, {1.5, 3.0, 0.0, 1}, {1.5, 3.0, 2.0, 2}};
    for (const Row& row : rows) {
        netsim::Case c;
        c.days = 1100;
        c.common_white_mm = row.common_white;
        c.common_flicker = row.common_flicker;
        c.second_mm = row.second;
        netsim::Network net = netsim::make(c);
        CommonModeOptions opt;
        opt.method = CommonModeMethod::pca;
        CommonModeResult r = velfield::filter_residuals(residuals_of(net.stations), opt);
        for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
            SCOPED_TRACE(row.expected);
            EXPECT_EQ(r.component[comp].n_removed, row.expected);
            for (const auto& l : r.loading) EXPECT_EQ(l[comp].size(), std::size_t(row.expected));
        }
    }
}

// A common signal whose size grows across the network (loading 0.4 at one
// end, 1.6 at the other): the stack removes its mean size everywhere, the
// principal component each station's own; each station's removed signal
// follows its own share of the truth.
TEST(CommonMode, PrincipalComponentsFollowALoadingThatChangesAcrossTheNetwork) {
    netsim::Case c;
    c.gradient = 0.6;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    CommonModeOptions opt;
    opt.method = CommonModeMethod::pca;
    CommonModeResult pca = velfield::filter_residuals(res, opt);
    opt.method = CommonModeMethod::stack;
    CommonModeResult stk = velfield::filter_residuals(res, opt);
    for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
        EXPECT_GT(pca.component[comp].variance_removed,
                  stk.component[comp].variance_removed + 0.02);
        std::vector<double> corr, loading, truth_loading;
        for (std::size_t s = 0; s < net.stations.size(); ++s) {
            const auto& raw = res[s].component[comp];
            std::vector<double> removed, truth;
            for (std::size_t i = 0; i < raw.value.size(); ++i) {
                removed.push_back(raw.value[i] - pca.filtered[s].component[comp].value[i]);
                truth.push_back(
                    net.station_common[s][comp][static_cast<int>(raw.mjd[i] - netsim::START_MJD)]);
            }
            corr.push_back(correlation(removed, truth));
            ASSERT_EQ(pca.loading[s][comp].size(), 1u);
            loading.push_back(pca.loading[s][comp][0]);
            truth_loading.push_back(1.0 + c.gradient * (-1.0 + 2.0 * s / (c.stations - 1)));
        }
        // The loadings grow across the network as the truth's.
        EXPECT_GT(correlation(loading, truth_loading), 0.9);
        EXPECT_GT(median(corr), MIN_CORRELATION);
    }
}

// Stations that share everything (a residual matrix of rank one, the
// other directions of the subspace empty): both methods take it all but the
// stations' means, which the principal components leave (they work on
// centred series) and the residuals of a fit do not have.
TEST(CommonMode, IdenticalStationsLoseEverything) {
    std::vector<CommonModeStation> res(6);
    for (std::size_t s = 0; s < res.size(); ++s) {
        res[s].site = "R00" + std::to_string(s);
        for (int k = 0; k < 200; ++k) {
            res[s].component[velfield::CM_UP].mjd.push_back(56000.5 + k);
            res[s].component[velfield::CM_UP].value.push_back(std::sin(0.37 * k) + (k % 5) - 2.0);
        }
    }
    for (CommonModeMethod method : {CommonModeMethod::stack, CommonModeMethod::pca}) {
        SCOPED_TRACE(velfield::common_mode_method_name(method));
        CommonModeOptions opt;
        opt.method = method;
        CommonModeResult r = velfield::filter_residuals(res, opt);
        const auto& k = r.component[velfield::CM_UP];
        EXPECT_GT(k.variance_removed, 0.999);
        if (method == CommonModeMethod::pca) {
            EXPECT_EQ(k.n_removed, 1);
        }
        for (const auto& st : r.filtered) {
            const auto& v = st.component[velfield::CM_UP].value;
            const auto range = std::minmax_element(v.begin(), v.end());
            EXPECT_LT(*range.second - *range.first, 1e-9);
        }
    }
}

// The weights: one station ten times noisier than the others must not
// bring its noise into the stack.
TEST(CommonMode, StackWeighsStationsByTheirScatter) {
    std::vector<CommonModeStation> res(6);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> common(400);
    for (auto& v : common) v = 2.0 * gauss(rng);
    for (std::size_t s = 0; s < res.size(); ++s) {
        res[s].site = "W00" + std::to_string(s);
        double own = s == 0 ? 20.0 : 0.5;
        for (int k = 0; k < 400; ++k) {
            res[s].component[velfield::CM_EAST].mjd.push_back(56000.5 + k);
            res[s].component[velfield::CM_EAST].value.push_back(common[k] + own * gauss(rng));
        }
    }
    CommonModeOptions opt;
    CommonModeResult r = velfield::filter_residuals(res, opt);
    const auto& k = r.component[velfield::CM_EAST];
    std::vector<double> err;
    for (std::size_t i = 0; i < k.mjd.size(); ++i) err.push_back(k.value_mm[i] - common[i]);
    // Equal weights would leave 20/6 = 3.3 mm; the weighted mean about
    // 0.5/sqrt(5) = 0.22 mm.
    EXPECT_LT(rms(err), 0.4);
}

// The formal sigmas: a day a station's solution marks as poor (sigma ten
// times its median) counts a hundredth as much, so its 30 mm error there
// stays out of the stack. Three such days leave the station's scatter, and
// so its weight, near the others' (without the sigmas 1.7 mm would enter).
TEST(CommonMode, StackWeighsADayByItsFormalSigma) {
    std::vector<CommonModeStation> res(6);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> common(300);
    for (auto& v : common) v = 2.0 * gauss(rng);
    for (std::size_t s = 0; s < res.size(); ++s) {
        res[s].site = "D00" + std::to_string(s);
        auto& n = res[s].component[velfield::CM_NORTH];
        for (int k = 0; k < 300; ++k) {
            const bool poor = s == 0 && k % 100 == 0;
            n.mjd.push_back(56000.5 + k);
            n.value.push_back(common[k] + 0.3 * gauss(rng) + (poor ? 30.0 : 0.0));
            n.sigma.push_back(poor ? 10.0 : 1.0);
        }
    }
    CommonModeResult r = velfield::filter_residuals(res, CommonModeOptions{});
    const auto& k = r.component[velfield::CM_NORTH];
    ASSERT_EQ(k.mjd.size(), 300u);
    for (int day = 0; day < 300; day += 100) EXPECT_NEAR(k.value_mm[day], common[day], 0.8) << day;
}

// Epochs seen by fewer stations than the minimum get no value and keep
// their data; the count says how many. Eight stations, three of which
// observe days 100 to 149 alone.
TEST(CommonMode, EpochsWithTooFewStationsStayUnfiltered) {
    struct Row {
        int min_stations;
        long expected_short;
    } rows[] = {{5, 50}, {3, 0}, {4, 50}};
    std::vector<CommonModeStation> res(8);
    std::mt19937_64 rng(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (std::size_t s = 0; s < res.size(); ++s) {
        res[s].site = "F00" + std::to_string(s);
        for (int comp = 0; comp < CM_COMPONENTS; ++comp)
            for (int k = 0; k < 300; ++k) {
                if (s >= 3 && k >= 100 && k < 150) continue;
                res[s].component[comp].mjd.push_back(56000.5 + k);
                res[s].component[comp].value.push_back(gauss(rng) + (k % 7) - 3.0);
            }
    }
    for (const Row& row : rows)
        for (CommonModeMethod method : {CommonModeMethod::stack, CommonModeMethod::pca}) {
            SCOPED_TRACE(std::to_string(row.min_stations) + " " +
                         velfield::common_mode_method_name(method));
            CommonModeOptions opt;
            opt.method = method;
            opt.min_stations = row.min_stations;
            CommonModeResult r = velfield::filter_residuals(res, opt);
            for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
                const auto& k = r.component[comp];
                EXPECT_EQ(k.epochs_too_few, row.expected_short);
                EXPECT_EQ(k.values_unfiltered, 3 * row.expected_short);
                EXPECT_EQ(k.mjd.size(), static_cast<std::size_t>(300 - row.expected_short));
                for (std::size_t s = 0; s < 3; ++s) {
                    EXPECT_EQ(r.unfiltered[s][comp], row.expected_short);
                    for (int day = 100; day < 150; day += 7) {
                        double in = res[s].component[comp].value[day];
                        double out = r.filtered[s].component[comp].value[day];
                        if (row.expected_short > 0)
                            EXPECT_EQ(out, in);
                        else
                            EXPECT_NE(out, in);
                    }
                }
            }
        }
}

// An excluded station takes no part in the estimate (which is then that of
// the network without it) but is filtered all the same.
TEST(CommonMode, ExcludedStationIsFilteredButNotUsed) {
    netsim::Case c;
    c.stations = 12;
    c.days = 800;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    // Its own signal, large and local.
    for (auto& v : res[3].component[velfield::CM_EAST].value) v += 30.0 * std::sin(v);
    for (CommonModeMethod method : {CommonModeMethod::stack, CommonModeMethod::pca}) {
        SCOPED_TRACE(velfield::common_mode_method_name(method));
        CommonModeOptions opt;
        opt.method = method;
        auto with = res;
        with[3].excluded = true;
        auto without = res;
        without.erase(without.begin() + 3);
        CommonModeResult a = velfield::filter_residuals(with, opt);
        CommonModeResult b = velfield::filter_residuals(without, opt);
        const auto& ka = a.component[velfield::CM_EAST];
        const auto& kb = b.component[velfield::CM_EAST];
        EXPECT_EQ(ka.stations_used, c.stations - 1);
        ASSERT_EQ(ka.mjd, kb.mjd);
        for (std::size_t i = 0; i < ka.value_mm.size(); ++i)
            ASSERT_NEAR(ka.value_mm[i], kb.value_mm[i], 1e-6);
        EXPECT_EQ(a.unfiltered[3][velfield::CM_EAST], 0);
        ASSERT_FALSE(a.loading[3][velfield::CM_EAST].empty());
        EXPECT_NE(a.filtered[3].component[velfield::CM_EAST].value[10],
                  with[3].component[velfield::CM_EAST].value[10]);
    }
}

// Epochs a few minutes apart are one epoch; the threads change nothing.
TEST(CommonMode, EpochsMatchedWithinTheToleranceAndThreadsChangeNothing) {
    netsim::Case c;
    c.stations = 10;
    c.days = 700;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    auto shifted = res;
    for (auto& comp : shifted[2].component)
        for (auto& m : comp.mjd) m += 0.01;
    for (CommonModeMethod method : {CommonModeMethod::stack, CommonModeMethod::pca}) {
        CommonModeOptions opt;
        opt.method = method;
        opt.threads = 1;
        CommonModeResult one = velfield::filter_residuals(res, opt);
        opt.threads = 5;
        CommonModeResult five = velfield::filter_residuals(res, opt);
        CommonModeResult moved = velfield::filter_residuals(shifted, opt);
        for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
            EXPECT_EQ(one.component[comp].value_mm, five.component[comp].value_mm);
            EXPECT_EQ(moved.component[comp].mjd.size(), one.component[comp].mjd.size());
            EXPECT_EQ(moved.component[comp].values_unfiltered,
                      one.component[comp].values_unfiltered);
            EXPECT_EQ(moved.filtered[2].component[comp].value,
                      one.filtered[2].component[comp].value);
        }
    }
}

TEST(CommonMode, RefusesOptionsAndInputsItCannotUse) {
    std::vector<CommonModeStation> good(6);
    for (std::size_t s = 0; s < good.size(); ++s) {
        good[s].site = "G00" + std::to_string(s);
        good[s].component[0].mjd = {56000.5, 56001.5};
        good[s].component[0].value = {1.0, 2.0};
    }
    auto unsorted = good;
    unsorted[1].component[0].mjd = {56001.5, 56000.5};
    auto short_values = good;
    short_values[2].component[0].value.pop_back();
    auto renamed = good;
    renamed[4].site = "XXXX";
    auto with = [](auto change) {
        CommonModeOptions o;
        change(o);
        return o;
    };
    struct Row {
        const char* what;
        std::vector<CommonModeStation> series;
        CommonModeOptions options;
    } rows[] = {
        {"one station per epoch", good, with([](auto& o) { o.min_stations = 1; })},
        {"share of one", good, with([](auto& o) { o.min_share = 1.0; })},
        {"no components", good, with([](auto& o) { o.max_components = 0; })},
        {"tolerance of half a day", good, with([](auto& o) { o.epoch_tolerance_days = 0.5; })},
        {"negative threads", good, with([](auto& o) { o.threads = -1; })},
        {"unsorted epochs", unsorted, CommonModeOptions{}},
        {"fewer values than epochs", short_values, CommonModeOptions{}},
        {"other sites", renamed, CommonModeOptions{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_THROW(velfield::filter_network(row.series, good, row.options),
                     std::invalid_argument);
    }
}

TEST(CommonMode, TableNamesTheMethodAndListsNorthEastUp) {
    std::vector<CommonModeStation> res(5);
    for (std::size_t s = 0; s < res.size(); ++s) {
        res[s].site = "T00" + std::to_string(s);
        for (int comp = 0; comp < CM_COMPONENTS; ++comp)
            for (int k = 0; k < 40; ++k) {
                res[s].component[comp].mjd.push_back(56000.5 + k);
                // Common value: 1 east, 2 north, 3 up on even days; own noise
                // of +-0.1.
                double common = (k % 2 == 0) ? (comp == velfield::CM_EAST    ? 1.0
                                                : comp == velfield::CM_NORTH ? 2.0
                                                                             : 3.0)
                                             : 0.0;
                res[s].component[comp].value.push_back(common + ((s + k) % 2 ? 0.1 : -0.1));
            }
    }
    CommonModeResult r = velfield::filter_residuals(res, CommonModeOptions{});
    std::ostringstream out;
    velfield::write_common_mode(out, r);
    std::istringstream in(out.str());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("method stack"), std::string::npos) << line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line[0] == '#') continue;
        std::istringstream f(line);
        double mjd, n, e, u;
        ASSERT_TRUE(f >> mjd >> n >> e >> u) << line;
        int k = static_cast<int>(mjd - 56000.5 + 0.5);
        double even = k % 2 == 0 ? 1.0 : 0.0;
        EXPECT_NEAR(n, 2.0 * even, 0.1) << line;
        EXPECT_NEAR(e, 1.0 * even, 0.1) << line;
        EXPECT_NEAR(u, 3.0 * even, 0.1) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 40);
}

// Velocities of the filtered series keep their truth within their (now
// smaller) sigmas: thirty stations, three components, flicker noise fitted.
// 90 velocities: 68% expected within one sigma (61, binomial sd 4.4), 95%
// within two (86, sd 2): the bounds 55% and 85% sit 2.5 sd below.
TEST(CommonMode, FilteredVelocitiesKeepTheirTruthWithinSmallerSigmas) {
    netsim::Case c;
    c.seed = 3;
    netsim::Network net = netsim::make(c);
    auto res = residuals_of(net.stations);
    CommonModeResult r = velfield::filter_network(net.stations, res, CommonModeOptions{});
    std::vector<double> sig_raw, sig_filt;
    int within1 = 0, within2 = 0, total = 0;
    for (std::size_t s = 0; s < net.stations.size(); ++s)
        for (int comp = 0; comp < CM_COMPONENTS; ++comp) {
            noisefit::Request rq;
            rq.periods_days = {365.25};
            rq.noise = noisefit::NoiseModel::flicker;
            rq.series = net.stations[s].component[comp];
            noisefit::Result raw = noisefit::fit(rq);
            rq.series = r.filtered[s].component[comp];
            noisefit::Result filt = noisefit::fit(rq);
            sig_raw.push_back(raw.trend_mm_per_yr.sigma);
            sig_filt.push_back(filt.trend_mm_per_yr.sigma);
            double err = std::fabs(filt.trend_mm_per_yr.value - net.velocity[s][comp]);
            within1 += err <= filt.trend_mm_per_yr.sigma;
            within2 += err <= 2 * filt.trend_mm_per_yr.sigma;
            ++total;
        }
    EXPECT_LT(median(sig_filt), 0.8 * median(sig_raw));
    EXPECT_GE(within1, 0.55 * total);
    EXPECT_GE(within2, 0.85 * total);
}

}  // namespace
