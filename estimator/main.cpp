// kelvor: plate-rotation estimator. Reads "kelvor.drv" in the working
// directory; in pole mode 0 estimates one rotation per plate from the fixed
// sites and prints the fit report; in every mode writes the predicted,
// residual and summed velocities and the poles to the five result files.
// Input it cannot use, or a result it cannot write, ends the run with one
// message on standard error and exit status 1, the earlier result files
// left as they were.
#include "run.h"
#include "textio.h"

int main() { return textio::run_program("kelvor", kelvor::run); }
