// A result file that cannot be created or written stops the run with a
// message naming the file; it is never reported as a success.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output.h"
#include "test_output_util.h"
#include "testsupport.h"

using kelvor_test::fs::create_directory;
using kelvor_test::fs::create_symlink;
using testsupport::ScratchDir;

namespace {

// Two sites on two plates, with each plate's rotation variance 1e-20 on the diagonal of a 6x6
// column-major matrix.
kelvor::Tables two_plates() {
    kelvor::Tables t;
    t.nsite = 2;
    t.cgeotot = {10.0, 45.0, -100.0, 40.0};
    t.veltot = {20.0, 15.0, -15.0, -2.0};
    t.covveltot = {{1.0, 0.0, 1.0}, {0.25, 0.0, 0.25}};
    t.stnametot = {"AAAA", "BBBB"};
    t.nplate = 2;
    t.plate = {"EU", "NA"};
    t.omega = {-0.4e-9, -2.5e-9, 3.6e-9, 0.2e-9, -3.2e-9, -0.5e-9};
    t.covomega.assign(36, 0.0);
    for (int i = 0; i < 6; ++i) t.covomega[i + 6 * i] = 1e-20;
    return t;
}

TEST(OutputErrors, UncreatableOrFullResultFileIsReported) {
    // Cases that need /dev/full are skipped where it does not exist.
    const bool have_dev_full = kelvor_test::fs::exists("/dev/full");
    struct Case {
        const char* label;
        const char* file;
        bool full;  // true: the file is a link to /dev/full; false: a folder
    };
    const Case cases[] = {
        {"first file is a folder", "rescalc.out", false},
        {"last file is a folder", "xyzpole.out", false},
        {"site file on a full disk", "velcalc.out", true},
        {"pole file on a full disk", "xyzpole.out", true},
    };
    const kelvor::Angles ang = kelvor::make_angles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.full && !have_dev_full) continue;
        // The test works inside the scratch directory, because the file names blocked below are
        // relative to it.
        ScratchDir dir{ScratchDir::Enter::yes};
        // A link to /dev/full opens but fails on write; a directory in the file's place cannot be
        // opened as a file at all.
        if (c.full)
            create_symlink("/dev/full", c.file);
        else
            create_directory(c.file);
        kelvor::Driver drv;
        testing::internal::CaptureStdout();
        try {
            kelvor::write_results(drv, two_plates(), ang);
            testing::internal::GetCapturedStdout();
            // Returning normally counts as a failure: a write that did not happen must not pass
            // unnoticed.
            ADD_FAILURE() << "write_results returned normally";
        } catch (const textio::Error& e) {
            // Captured output is taken back on both paths, so the capture does not run into the
            // next case.
            testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
}

}  // namespace
