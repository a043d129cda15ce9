#pragma once
// The shell of the headless build: no window, no tray, no page. run() runs the setup hook and
// ends at once with 0, since nothing could call a command or keep the program alive.

#include "main/shell.h"
#include "main/ui_executor.h"

namespace kivo {

class HeadlessShell final : public Shell {
  public:
    UiExecutor& ui() override { return ui_; }
    Result<void> build_context() override { return {}; }
    Result<int> run(ShellApp app) override;
    WebWindow* main_window() override { return nullptr; }
    Result<void> emit(std::string_view event, const Json& payload) override;
    void exit(int) override {}

  private:
    LoopUiExecutor ui_;
};

}  // namespace kivo
