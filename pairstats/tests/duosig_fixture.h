// The built duosig in a scratch folder: residual files written by the test,
// the two names given on standard input.
#ifndef PAIRSTATS_TESTS_DUOSIG_FIXTURE_H
#define PAIRSTATS_TESTS_DUOSIG_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport.h"

class DuosigRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("TOOLBOX_BIN_DIR"), nullptr) << "TOOLBOX_BIN_DIR is not set";
        program_ = testsupport::program_path("duosig");
    }

    void write(const std::string& name, const std::string& text) { dir_.write(name, text); }

    // Runs duosig in the scratch folder with `input` on standard input;
    // `out` replaces the capture of standard output.
    testsupport::RunResult run(const std::string& input, const testsupport::Output& out = {}) {
        testsupport::RunOptions options;
        options.folder = dir_.path();
        options.input = input;
        options.out = out;
        return testsupport::run_program(program_, {}, options);
    }

    std::string program_;
    testsupport::ScratchDir dir_;
};

#endif
