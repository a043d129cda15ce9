/*
 * Checks that the updater registers its command and start-up hook, and that the process-wide
 * updater's environment describes the running test binary.
 */
#include "updater/updater_table.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(UpdaterTable, BindsInstallUpdateAndTheStartupCheck) {
    CommandBindings bindings;
    bind_updater_commands(bindings);
    EXPECT_EQ(bindings.errors(), std::vector<std::string>{});
    EXPECT_NE(bindings.body(*find_command("install_update")), nullptr);

    StartupServices services;
    fill_updater_services(services);
    // Only the hook's presence is tested; calling it would start a real check.
    EXPECT_TRUE(services.spawn_update_check);
}

TEST(UpdaterTable, ProcessEnvironmentIsThisRun) {
    const UpdaterEnv& env = process_updater().env();
    // canonical resolves the /proc link, so the real path is compared.
    EXPECT_EQ(env.executable, std::filesystem::canonical("/proc/self/exe"));
    ASSERT_FALSE(env.arguments.empty());
    // Only the ending is compared, as argument zero may carry a folder.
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
