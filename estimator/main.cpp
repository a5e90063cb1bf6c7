// kelvor: plate-rotation estimator. Reads "kelvor.drv" in the working
// directory; in pole mode 0 estimates one rotation per plate from the fixed
// sites and prints the fit report; in every mode writes the predicted,
// residual and summed velocities and the poles to the five result files.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "estimator.h"
#include "fit.h"
#include "readers.h"
#include "report.h"
#include "textio.h"

namespace {

const char* const PROGRAM = "kelvor";

int fail(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message);
    return 1;
}

}  // namespace

int main() {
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
