// The record a noisefit figure is drawn from, filled from a request and a
// result made by hand: observations at the kept epochs only, outliers with
// their observed values, offset kinds, transients, the title's noise model,
// the spectrum's parts.
#include <gtest/gtest.h>

#include "plot.h"

using namespace noisefit;

namespace {

TEST(PlotRecord, FromTheRequestAndTheResult) {
    Request req;
    req.series.mjd = {100, 101, 102, 103, 104};
    req.series.value = {1, 2, 50, 4, 5};
    req.series.sigma = {0.1, 0.2, 0.3, 0.4, 0.5};
    req.noise = NoiseModel::powerlaw;
    Result res;
    res.kept_mjd = {100, 101, 103, 104};  // 102 dropped as an outlier
    res.model_mm = {1.1, 2.1, 3.9, 5.2};
    res.residual_mm = {-0.1, -0.1, 0.1, -0.2};
    res.outlier_mjd = {102};
    res.offsets = {{101, {3, 1}}, {103, {1, 1}}, {104, {1, 1}}};
    res.transients = {{{103, TransientKind::log, 30}, {2, 1}}};
    res.warnings = {"something is amiss"};
    res.trend_mm_per_yr = {3.5, 0.25};
    res.noise.kappa = {-0.85, 0.05};
    res.spectrum.frequency_cpy = {1, 2};
    res.spectrum.residual_power = {5, 3};
    res.spectrum.model_total = {4, 2};
    res.spectrum.model_white = {1, 1};
    res.spectrum.model_coloured = {3, 1};
    // Day 101: user; day 103: an equipment change and an earthquake.
    const std::vector<seriesplot::Offset> kinds = {{103, seriesplot::OffsetKind::earthquake},
                                                   {103.2, seriesplot::OffsetKind::equipment},
                                                   {104, seriesplot::OffsetKind::equipment}};

    const seriesplot::Component c = plot_component(req, res, "east", kinds);
    EXPECT_EQ(c.name, "east");
    EXPECT_EQ(c.mjd, res.kept_mjd);
    EXPECT_EQ(c.value_mm, (std::vector<double>{1, 2, 4, 5}));
    EXPECT_EQ(c.sigma_mm, (std::vector<double>{0.1, 0.2, 0.4, 0.5}));
    EXPECT_EQ(c.model_mm, res.model_mm);
    EXPECT_EQ(c.residual_mm, res.residual_mm);
    EXPECT_EQ(c.outlier_mjd, (std::vector<double>{102}));
    EXPECT_EQ(c.outlier_mm, (std::vector<double>{50}));
    ASSERT_EQ(c.offsets.size(), 3u);
    EXPECT_EQ(c.offsets[0].kind, seriesplot::OffsetKind::user);
    EXPECT_EQ(c.offsets[1].kind, seriesplot::OffsetKind::earthquake);
    EXPECT_EQ(c.offsets[2].kind, seriesplot::OffsetKind::equipment);
    ASSERT_EQ(c.transients.size(), 1u);
    EXPECT_EQ(c.transients[0].mjd, 103);
    EXPECT_EQ(c.transients[0].label, "log, 30 d");
    EXPECT_EQ(c.warnings, res.warnings);
    EXPECT_EQ(c.trend_mm_per_yr, 3.5);
    EXPECT_EQ(c.trend_sigma_mm_per_yr, 0.25);
    EXPECT_EQ(c.noise_model, "white + power-law noise (index -0.85)");
    EXPECT_EQ(c.power, res.spectrum.residual_power);
    EXPECT_EQ(c.spectrum_coloured, res.spectrum.model_coloured);

    // No sigmas in the file: none in the figure; white noise has no
    // coloured part, and its white part is the whole spectrum.
    req.series.sigma.clear();
    req.noise = NoiseModel::white;
    const seriesplot::Component w = plot_component(req, res, "");
    EXPECT_TRUE(w.sigma_mm.empty());
    EXPECT_TRUE(w.spectrum_coloured.empty());
    EXPECT_TRUE(w.spectrum_white.empty());
    EXPECT_EQ(w.spectrum_total, res.spectrum.model_total);
    EXPECT_EQ(w.noise_model, "white noise");
    EXPECT_EQ(w.offsets[2].kind, seriesplot::OffsetKind::user);
}

TEST(PlotRecord, StationFromTheFileName) {
    EXPECT_EQ(station_of("data/USUD.icd.final_igs08.pos.neu"), "USUD");
    EXPECT_EQ(station_of("p156.tenv3"), "p156");
    EXPECT_EQ(station_of("dir.with.dots/series"), "series");
    EXPECT_EQ(station_of(".hidden"), ".hidden");
}

}  // namespace
