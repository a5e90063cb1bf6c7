// Fuzz target: yrday's argument handling. The input is split at NUL bytes
// into the arguments (at most seven); standard output goes to /dev/null. A
// refused argument must give one printable message of bounded length
// however long or binary the argument.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "textio.h"
#include "yrday_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (args.size() == 7) break;
            args.emplace_back();
            continue;
        }
        args.back() += static_cast<char>(data[i]);
    }
    std::vector<char*> argv;
    std::string program = "yrday";
    argv.push_back(&program[0]);
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    try {
        const int status = yrday_run(static_cast<int>(argv.size()) - 1, argv.data());
        fuzz::require(status == 0 || status == 1, "exit status other than 0 or 1");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    return 0;
}
