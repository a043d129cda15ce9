// restart_probe PROGRAM [ARG...]: starts as kivo_desk does as far as its environment goes (it
// chooses the web view's painter), prints the painting variable as it now stands, and is then
// restarted as an installed update restarts kivo_desk, into PROGRAM with the arguments.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/painting.h"
#include "updater/install.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: restart_probe PROGRAM [ARG...]\n");
        return 2;
    }
    kivo::choose_painter();
    const char* painting = std::getenv(kivo::kCpuPaintingVariable);
    std::printf("chosen: %s\n", painting ? painting : "unset");
    auto restarted = kivo::restart_program(argv[1], std::vector<std::string>(argv + 1, argv + argc));
    std::fprintf(stderr, "%s\n", restarted.error().c_str());
    return 1;
}
