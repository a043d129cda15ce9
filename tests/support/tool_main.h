#pragma once
// The common frame of the test programs (kivo_fake_model, kivo_pageserve, kivo_cmdhost): their
// one option, the ready line tests wait for, and the stop signals.

#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::test {

// A port number written in decimal digits only, 0 to 65535; nullopt for anything else.
std::optional<std::uint16_t> parse_port(std::string_view text);

// Reads a command line whose only option is "--port N"; nullopt (after printing the usage
// line) when it holds anything else. The inner value is empty when no port was given.
std::optional<std::optional<std::uint16_t>> parse_port_option(int argc, char** argv,
                                                              std::string_view program);

// Blocks SIGTERM and SIGINT in the calling thread, and so in every thread it starts afterwards,
// so that only wait_for_stop_signal takes them.
sigset_t block_stop_signals();
void wait_for_stop_signal(const sigset_t& signals);

// "ready URL" or "ready URL token=HEX" on standard output, flushed.
void print_ready_line(const std::string& url, std::string_view token = {});

}  // namespace kivo::test
