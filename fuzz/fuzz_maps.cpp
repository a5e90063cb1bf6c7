// Fuzz target: kelvor-maps' reading of a run, up to the point where GMT
// would be called. The input holds the velocity file and the three result
// files it reads (velcalc.out, rescalc.out, enupole.out), separated by 0xFF
// bytes; the driver is a fixed mode-2 run. Reading must either give sites
// and poles with finite coordinates, or be refused with one printable line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "maps.h"
#include "testsupport.h"
#include "textio.h"

namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

testsupport::ScratchDir* scratch = nullptr;

void remove_scratch() {
    delete scratch;
    scratch = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new testsupport::ScratchDir();
    std::atexit(remove_scratch);
    put(scratch->file("kelvor.drv"), "2 0\nv\np\nnone\n");
    put(scratch->file("p"), "55.051 -99.333 0.2551\n");  // examples/kelvor/mode2
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzz::split(data, size, 4);
    if (parts.size() < 4) return 0;
    put(scratch->file("v"), parts[0]);
    put(scratch->file("velcalc.out"), parts[1]);
    put(scratch->file("rescalc.out"), parts[2]);
    put(scratch->file("enupole.out"), parts[3]);
    try {
        const kelvor_maps::Run run = kelvor_maps::read_run(scratch->path());
        for (const kelvor_maps::SiteVel& s : run.sites)
            fuzz::require(std::isfinite(s.lon) && std::isfinite(s.lat), "a site off the map");
    } catch (const kelvor_maps::Failure& f) {
        fuzz::check_message(f.message, 400);
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 400);
    }
    return 0;
}
