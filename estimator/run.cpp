// kelvor: one whole run, from the driver file to the result files.
#include "run.h"

#include <string>

#include "estimator.h"
#include "fit.h"
#include "readers.h"
#include "report.h"
#include "textio.h"

namespace kelvor {

int run() {
    const Angles ang = make_angles();
    Driver drv;
    Tables t;
    read_inputs("kelvor.drv", ang, drv, t);
    if (drv.polemode == 0) {
        // Every refusal of the estimate comes before the first report line
        // and before any result file is touched.
        Fit fit;
        estimate(ang, drv.velfile, t, fit);
        print_report(t, fit);
    }
    write_results(drv, t, ang);
    return 0;
}

}  // namespace kelvor
