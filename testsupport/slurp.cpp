// slurp: a whole file into a string.
#include "testsupport.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
