#include "session_seed.h"

#include <chrono>
#include <optional>
#include <string>

#include "pages/page_table.h"
#include "shell/gtk_shell.h"

namespace kivo::bench {
namespace {

constexpr auto kWait = std::chrono::seconds(60);

// The keys the account client and the frame read at start; the cached account spares the page a
// request to the service, so the main page shows without one.
constexpr const char* kSeed = R"JS(
const user = { id: 'u-bench', email: 'bench@example.com', displayName: 'Bench User', isAdmin: false };
localStorage.setItem('kivo_auth_tokens', JSON.stringify({ accessToken: 'bench-access-token' }));
localStorage.setItem('kivo_user_cache', JSON.stringify({ data: user, expiresAt: Date.now() + 30 * 86400000 }));
localStorage.setItem('kivo_onboarding_complete', 'true');
localStorage.setItem('kivo_permissions_checked', 'true');
return localStorage.length;)JS";

constexpr const char* kRead = "return localStorage.getItem('kivo_onboarding_complete');";

std::optional<std::string> run(GtkShell& shell, const char* body) {
    std::optional<std::string> out;
    shell.run_page_script(body, [&](Result<std::string> r) { out = r ? *r : ""; });
    if (!shell.pump_until([&] { return out.has_value(); }, kWait)) return std::nullopt;
    return out;
}

Result<void> open_and_run(const std::filesystem::path& web_data_dir, const char* body, std::string& answer) {
    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = web_data_dir;
    GtkShell shell(options);
    if (auto started = shell.start(ShellApp{}); !started) return started;
    if (!shell.pump_until([&] { return shell.pages_loaded() >= 1; }, kWait))
        return err("the page never loaded");
    auto out = run(shell, body);
    if (!out || out->empty()) return err("the page did not answer");
    answer = *out;
    return {};
}

}  // namespace

Result<void> seed_signed_in_session(const std::filesystem::path& web_data_dir) {
    std::string answer;
    if (auto seeded = open_and_run(web_data_dir, kSeed, answer); !seeded) return seeded;
    // WebKit writes local storage to disk behind the page; a second window on the same folder
    // reads it back once it is there.
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto read = open_and_run(web_data_dir, kRead, answer); !read) return read;
        if (answer == "\"true\"") return {};
    }
    return err("the signed-in session never reached the disk");
}

}  // namespace kivo::bench
