#include "updater/updater_table.h"

#include <csignal>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "common/process.h"
#include "common/text.h"
#include "support/wait.h"

namespace kivo {
namespace {

TEST(UpdaterTable, BindsInstallUpdateAndTheStartupCheck) {
    CommandBindings bindings;
    bind_updater_commands(bindings);
    EXPECT_EQ(bindings.errors(), std::vector<std::string>{});
    EXPECT_NE(bindings.body(*find_command("install_update")), nullptr);

    StartupServices services;
    int quits = 0;
    services.before_quit = [&quits] { ++quits; };
    fill_updater_services(services);
    EXPECT_TRUE(services.spawn_update_check);
    // A restart runs the quit hooks the other subsystems filled in.
    ASSERT_TRUE(process_updater().env().before_restart);
    process_updater().env().before_restart();
    EXPECT_EQ(quits, 1);
    process_updater().set_before_restart(nullptr);
}

// A command still running when the update restarts the program is stopped first, with whatever
// it started: after the restart nothing would reap it.
TEST(UpdaterTable, ARestartStopsTheRunningCommandsGroups) {
    StartupServices services;
    fill_updater_services(services);
    ProcessSpec spec;
    spec.program = "sh";
    spec.args = {"-c", "sleep 100 & echo $!; wait"};
    spec.at_exit = AtExit::stop;
    auto command = Child::spawn(spec);
    ASSERT_TRUE(command.ok()) << command.error();
    auto line = command->read_stdout_line(Clock::now() + test::kEventWait);
    ASSERT_TRUE(line.ok() && line->status == Child::ReadStatus::line);

    process_updater().env().before_restart();
    process_updater().set_before_restart(nullptr);
    // Nothing of the group runs any more: the leader waits to be reaped, its child is gone.
    auto status = command->wait_until(Clock::now() + std::chrono::milliseconds(0));
    ASSERT_TRUE(status.ok() && *status) << "the command still runs";
    EXPECT_EQ((*status)->signal, SIGTERM);
    // Its child has ended too (a zombie until whoever adopted it reaps it).
    const auto stat = read_process_stat(static_cast<pid_t>(std::stol(std::string(trim_unicode(line->line)))));
    EXPECT_TRUE(!stat || !stat->running()) << "state " << (stat ? stat->state : '-');
}

TEST(UpdaterTable, ProcessEnvironmentIsThisRun) {
    const UpdaterEnv& env = process_updater().env();
    EXPECT_EQ(env.executable, std::filesystem::canonical("/proc/self/exe"));
    ASSERT_FALSE(env.arguments.empty());
    EXPECT_TRUE(env.arguments[0].ends_with("updater_test")) << env.arguments[0];
    EXPECT_EQ(env.config.running_version, KIVO_TEST_VERSION);
    EXPECT_EQ(env.config.target, updater_target());
#if defined(__x86_64__)
    EXPECT_EQ(updater_target(), "linux-x86_64");
#endif
    EXPECT_FALSE(env.config.endpoint.empty());
    EXPECT_EQ(env.startup_delay, std::chrono::milliseconds(10000));
    EXPECT_TRUE(env.restart && env.sleep);
}

}  // namespace
}  // namespace kivo
