// kelvor: one whole run in the working directory.
#ifndef KELVOR_RUN_H
#define KELVOR_RUN_H

namespace kelvor {

// Reads "kelvor.drv" and the files it names, estimates the rotations (pole
// mode 0) and prints the fit report, then writes the five result files.
// Returns 0; throws textio::Error for input it cannot use and for a result
// or standard output that cannot be written, the earlier result files then
// left as they were.
int run();

}  // namespace kelvor

#endif
