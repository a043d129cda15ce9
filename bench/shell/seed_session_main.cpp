// kivo_bench_seed_session <web-data-dir>: leaves a signed-in session in the local storage that
// kivo_desk keeps in that folder (for memory.sh's signed-in case). Needs a display.

#include <cstdio>

#include "session_seed.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kivo_bench_seed_session <web-data-dir>\n", stderr);
        return 2;
    }
    auto seeded = kivo::bench::seed_signed_in_session(argv[1]);
    if (!seeded) {
        std::fprintf(stderr, "kivo_bench_seed_session: %s\n", seeded.error().c_str());
        return 1;
    }
    return 0;
}
