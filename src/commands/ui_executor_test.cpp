#include "commands/ui_executor.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// The UI thread destroys the executor as soon as the task it waited for has run, while the
// thread that posted it is still returning from post(). ThreadSanitizer reports a poster that
// still touches the executor (its condition variable) after queuing the task.
TEST(LoopUiExecutor, MayBeDestroyedOnceThePostedTaskRan) {
    for (int round = 0; round < 50; ++round) {
        auto ui = std::make_unique<LoopUiExecutor>();
        LoopUiExecutor* target = ui.get();
        bool ran = false;
        std::thread poster([target, &ran] { target->post([&ran] { ran = true; }); });
        while (!ran) ui->run_for(std::chrono::seconds(1));
        ui.reset();
        poster.join();
    }
}

}  // namespace
}  // namespace kivo
