// kelvor: plate-rotation estimator. Reads "kelvor.drv" in the working
// directory; in pole mode 0 estimates one rotation per plate from the fixed
// sites and prints the fit report; in every mode writes the predicted,
// residual and summed velocities and the poles to the five result files.
// Takes no arguments; --help and --version are answered without touching a
// file, anything else is refused with status 2.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "estimator.h"
#include "fit.h"
#include "options.h"
#include "readers.h"
#include "report.h"
#include "textio.h"

namespace {

const char* const PROGRAM = "kelvor";

const char* const USAGE =
    "Usage: kelvor\n"
    "       kelvor --help | --version\n"
    "Estimates plate rotations from GNSS site velocities. Takes no arguments:\n"
    "reads the driver file kelvor.drv in the working directory (line 1: pole\n"
    "mode 0, 1 or 2 and covariance option; lines 2-4: velocity file, pole file,\n"
    "fixed-site list) and writes velcalc.out, rescalc.out, addcalc.out,\n"
    "enupole.out and xyzpole.out there. See kelvor(1).\n";

int fail(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument but --help or --version is refused before a file is read
    // or written.
    const int status = textio::handle_standard_options(argc, argv, PROGRAM, USAGE, TOOLBOX_VERSION,
                                                       textio::Arguments::NONE);
    if (status >= 0) return status;
    try {
        const kelvor::Angles ang = kelvor::make_angles();
        kelvor::Driver drv;
        kelvor::Tables t;
        kelvor::read_inputs("kelvor.drv", ang, drv, t);
        if (drv.polemode == 0) {
            // Every refusal of the estimate comes before the first report
            // line and before any result file is touched.
            kelvor::Fit fit;
            kelvor::estimate(ang, drv.velfile, t, fit);
            kelvor::print_report(t, fit);
        }
        kelvor::write_results(drv, t, ang);
        textio::finish_stdout();
    } catch (const textio::Error& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
