// kelvor: plate-rotation estimator. Reads "kelvor.drv" in the working
// directory; in pole mode 0 estimates one rotation per plate from the fixed
// sites and prints the fit report; in every mode writes the predicted,
// residual and summed velocities and the poles to the five result files.
// Takes no arguments; --help and --version are answered without touching a
// file, anything else is refused with status 2. Input it cannot use, or a
// result it cannot write, ends the run with one message on standard error
// and exit status 1, the earlier result files left as they were.
#include "command_line.h"
#include "run.h"
#include "textio.h"

#include <string>
#include <vector>

namespace {

const char* const USAGE =
    "Usage: kelvor\n"
    "       kelvor --help | --version\n"
    "Estimates plate rotations from GNSS site velocities. Takes no arguments:\n"
    "reads the driver file kelvor.drv in the working directory (line 1: pole\n"
    "mode 0, 1 or 2 and covariance option; lines 2-4: velocity file, pole file,\n"
    "fixed-site list) and writes velcalc.out, rescalc.out, addcalc.out,\n"
    "enupole.out and xyzpole.out there. See kelvor(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // Any argument but --help or --version is refused before a file is read
    // or written.
    const textio::CommandLine command_line("kelvor", TOOLBOX_VERSION, USAGE);
    return command_line.run(argc, argv,
                            [](const std::vector<std::string>&) { return kelvor::run(); });
}
