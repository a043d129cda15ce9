#pragma once
// Runs a shell command line for a test and collects its standard output and exit status.
// Test-only and deliberately small: the project's own process wrapper is what programs use.

#include <string>

namespace kivo::test {

struct ShellResult {
    std::string out;
    int exit_code = -1;  // -1 when it did not exit normally
};

ShellResult run_shell(const std::string& command);

// The text as one single-quoted sh word.
std::string sh_quote(const std::string& text);

}  // namespace kivo::test
