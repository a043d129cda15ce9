// The desktop window end to end under a virtual display: the fixture site served at
// app://localhost, the bridge with the real command table, links, the page's policy, the tray
// and the window's lifecycle.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "commands/dispatch.h"
#include "common/json_reader.h"
#include "main/app_commands.h"
#include "main/startup.h"
#include "main/subsystems.h"
#include "mcp/mcp_test_support.h"
#include "pages/page_table.h"
#include "shell/gtk_shell.h"
#include "shell/page_script.h"
#include "stores/store_table.h"
#include "support/http_server.h"
#include "support/standin.h"
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"
#include "tray_host.h"
#include "ws_echo.h"

// Last: Xlib's macros (None, Status, Bool ...) would break the headers above.
#include <gdk/gdkx.h>

namespace kivo {
namespace {

using namespace std::chrono_literals;

class DeskWindow : public test::TempHomeTest {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a display and a session bus (xvfb-run -a dbus-run-session)";
        // The skip above returns before the base class has set anything up. Past it the order
        // counts: home() is used only after the base SetUp, and the services are filled before
        // init_stores takes them.
        TempHomeTest::SetUp();
        migrate_data_folder(home());
        StartupServices services;
        fill_store_services(services);
        init_stores(services);
        bind_app_commands(bindings_);
        bind_store_commands(bindings_);
    }

    // Opens the window on the fixture site and waits for the page.
    void open(bool with_tray = true) {
        GtkShellOptions options;
        options.pages = &embedded_page_table();
        // The web data lies in the test's temporary home, so a second open() in the same test
        // finds what the first window stored, while another test's home starts without it.
        options.web_data_dir = home() / "web";
        options.before_quit = [this] { ++before_quit_runs_; };
        shell_ = std::make_unique<GtkShell>(options);
        // The dispatcher is built from the shell's ui() and pointer, so it has to follow the
        // shell, and it has to exist before start() because the handler below calls it without a
        // null check.
        dispatcher_ = std::make_unique<Dispatcher>(bindings_, states_, shell_->ui(), shell_.get());
        ShellApp app;
        app.handle_command = [this](std::string_view name, Payload payload, WebWindow* window,
                                    ReplyFn reply) {
            // The name is logged before dispatch, so unknown commands and ones with bad arguments
            // are recorded too. An empty commands_ therefore means that the call was turned away
            // before it reached the dispatcher.
            commands_.emplace_back(name);
            return dispatcher_->dispatch(name, std::move(payload), window, std::move(reply));
        };
        if (with_tray) app.setup = [](Shell& shell) { return shell.build_tray(); };
        auto started = shell_->start(std::move(app));
        ASSERT_TRUE(started.ok()) << started.error();
        ASSERT_TRUE(wait([&] { return shell_->pages_loaded() >= 1; })) << "the page never loaded";
    }

    // Returns what pump_until reports for `done` within `limit`. The loop runs meanwhile; a plain
    // sleep would hold back the very page answers, bus calls and window events the condition waits
    // for.
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = test::kEventWait) {
        return shell_->pump_until(done, limit);
    }

    // Expected values are written in reading order; the page's answers come with sorted keys.
    static Json sorted(Json value) {
        // Example: an object written as frozen, kept, keys, leaks, direct, guessed becomes direct,
        // frozen, guessed, kept, keys, leaks, the order in which the page's answer arrives. Arrays
        // keep their order.
        sort_keys(value);
        return value;
    }

    // Runs `body` as an async function in the page: {"value": ...} or {"error": "text"}.
    Json page(const std::string& body) {
        // The body needs its own `return`: "return document.title;" gives {"value": "Kivo"}. A
        // rejection that is already a string is passed on unchanged, so the bridge's error texts
        // can be compared exactly; anything else thrown goes through String().
        std::string wrapped = "try { return {value: await (async () => {" + body +
                              "})()}; } catch (e) { return {error: typeof e === 'string' ? e : String(e)}; }";
        // Two layers: the optional is empty until the callback has run, and the Result inside
        // tells whether the script itself ran. A missing answer, a failed script and unreadable
        // JSON all become an {"error": ...} object, so a comparison with the expected value fails
        // and prints the reason.
        std::optional<Result<std::string>> answer;
        shell_->run_page_script(wrapped, [&](Result<std::string> r) { answer = std::move(r); });
        if (!wait([&] { return answer.has_value(); })) return Json{{"error", "no answer"}};
        if (!*answer) return Json{{"error", "script failed: " + answer->error()}};
        auto parsed = parse_json(**answer);
        return parsed ? *parsed : Json{{"error", parsed.error()}};
    }

    // Members are destroyed in reverse order, so at the end of a test the dispatcher goes before
    // the shell, the states and the bindings it was built from.
    CommandBindings bindings_;
    StateRegistry states_;
    std::unique_ptr<GtkShell> shell_;
    std::unique_ptr<Dispatcher> dispatcher_;
    // Names in the order they arrived. Tests that expect no command clear it after open(), so that
    // nothing logged while the page loaded counts against them.
    std::vector<std::string> commands_;
    int before_quit_runs_ = 0;
};

TEST_F(DeskWindow, ShowsTheFixturePageAndTakesAScreenshot) {
    open();
    EXPECT_EQ(shell_->page_uri(), "app://localhost/");
    EXPECT_EQ(page("return document.title;")["value"], "Kivo");
    std::filesystem::path png = std::filesystem::path(KIVO_TEST_OUTPUT_DIR) / "desk_window.png";
    // The snapshot is delivered through a callback, so `shot` stays empty until the loop has been
    // pumped; only then does it hold success or an error.
    std::optional<Result<void>> shot;
    shell_->snapshot_png(png, [&](Result<void> r) { shot = std::move(r); });
    ASSERT_TRUE(wait([&] { return shot.has_value(); }));
    ASSERT_TRUE(shot->ok()) << shot->error();
    // A floor that rules out an empty or stub file. The picture's content is not compared.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST_F(DeskWindow, CommandsAnswerOrRejectWithTheirTexts) {
    open();
    struct Case {
        std::string call;
        Json expected;  // {"value": ..} or {"error": ".."}
    };
    // The cases share one store and run in this order: the empty list is only right before 'c1' is
    // saved. A missing createdAt and one that is null are told apart by their texts, and command
    // names are matched with their case.
    const Case cases[] = {
        {"invoke('conversations_list')", Json{{"value", Json::array()}}},
        {"invoke('conversations_save', {id: 'c1', title: 'T', messages: '[]', createdAt: '2026-01-01'})",
         Json{{"value", "saved"}}},
        {"invoke('no_such_command', {})", Json{{"error", "Command no_such_command not found"}}},
        {"invoke('Conversations_list')", Json{{"error", "Command Conversations_list not found"}}},
        {"invoke('conversations_save', {id: 'c2', title: 'T', messages: '[]'})",
         Json{
             {"error",
              "invalid args `createdAt` for command `conversations_save`: command conversations_save missing "
              "required key createdAt"}}},
        {"invoke('conversations_save', {id: 'c2', title: 'T', messages: '[]', createdAt: null})",
         Json{{"error",
               "invalid args `createdAt` for command `conversations_save`: invalid type: null, expected a "
               "string"}}},
    };
    for (const auto& c : cases) {
        // Each call is spliced into a page body, for example "return await
        // window.__KIVO_IPC__.invoke('no_such_command', {});". The rejection's string then arrives
        // under "error".
        Json got = page("return await window.__KIVO_IPC__." + c.call + ";");
        EXPECT_EQ(got, c.expected) << c.call;
    }
    // The saved conversation is there: arguments reached the body as sent.
    Json list = page("return await window.__KIVO_IPC__.invoke('conversations_list');");
    ASSERT_TRUE(list["value"].is_array()) << list.dump();
    // Exactly one entry: the two rejected saves of 'c2' left nothing behind.
    ASSERT_EQ(list["value"].size(), 1u);
    EXPECT_EQ(list["value"][0]["id"], "c1");
}

TEST_F(DeskWindow, BridgeIsFrozenAndRefusesCallsWithoutItsToken) {
    open();
    commands_.clear();
    // The assignments sit in try blocks because writing to a frozen object throws in strict code
    // and is ignored elsewhere; `kept` judges the outcome either way. The two direct posts go
    // around ipc.invoke to the message handler, first with no token, then with a made-up one of 64
    // hex digits. `leaks` searches the source text of both functions for a run of that same
    // length.
    Json got = page(R"JS(
        const ipc = window.__KIVO_IPC__;
        try { window.__KIVO_IPC__ = null; } catch (e) {}
        try { ipc.invoke = null; } catch (e) {}
        let direct;
        try {
            await window.webkit.messageHandlers.kivo.postMessage(
                JSON.stringify({kind: 'invoke', cmd: 'conversations_list', args: {}}));
            direct = 'answered';
        } catch (e) { direct = 'refused'; }
        let guessed;
        try {
            await window.webkit.messageHandlers.kivo.postMessage(
                JSON.stringify({kind: 'invoke', cmd: 'conversations_list', args: {}, token: 'f'.repeat(64)}));
            guessed = 'answered';
        } catch (e) { guessed = 'refused'; }
        return {
            frozen: Object.isFrozen(ipc),
            kept: window.__KIVO_IPC__ === ipc && typeof ipc.invoke === 'function',
            keys: Object.keys(ipc).sort(),
            leaks: /[0-9a-f]{64}/.test(String(ipc.invoke) + String(ipc.listen)),
            direct, guessed,
        };
    )JS");
    EXPECT_EQ(got, sorted(Json{{"value",
                                {{"frozen", true},
                                 {"kept", true},
                                 {"keys", {"invoke", "listen"}},
                                 {"leaks", false},
                                 {"direct", "refused"},
                                 {"guessed", "refused"}}}}));
    // A refusal seen by the page is only half the proof; this shows that neither call got as far
    // as handle_command.
    EXPECT_TRUE(commands_.empty());
}

TEST_F(DeskWindow, NativeEventsReachListeners) {
    open();
    // Raised before the page listens: kept until it does.
    ASSERT_TRUE(shell_->emit("update-available", "0.6.0").ok());
    // Both listen() calls are awaited before the script returns, so both listeners are in place
    // for the emits that follow. The returned function is kept on window because a later script
    // has to call it.
    Json listening = page(R"JS(
        window.got = [];
        window.unlisten = await window.__KIVO_IPC__.listen('update-available', (payload) => got.push(payload));
        await window.__KIVO_IPC__.listen('probe', (payload) => got.push('probe ' + payload));
        return typeof window.unlisten;
    )JS");
    ASSERT_EQ(listening, (Json{{"value", "function"}}));
    // Each call runs a script in the page and pumps the loop for its answer, so using it inside
    // wait() nests one pump in another.
    auto got = [&] { return page("return got;")["value"]; };
    ASSERT_TRUE(wait([&] { return got().size() == 1; }));
    // An event without a listener must neither fail nor appear in `got`; the count of 2 awaited
    // below is made up of the two update-available payloads alone.
    ASSERT_TRUE(shell_->emit("nobody-listens", 1).ok());
    ASSERT_TRUE(shell_->emit("update-available", Json{{"v", "0.7.0"}}).ok());
    ASSERT_TRUE(wait([&] { return got().size() == 2; }));
    page("unlisten(); return null;");
    // This one is raised after unlisten() and must not arrive. The probe event that follows marks
    // the point to check: once the third entry is there, it has to be "probe 1" and not "0.8.0".
    ASSERT_TRUE(shell_->emit("update-available", "0.8.0").ok());
    ASSERT_TRUE(shell_->emit("probe", 1).ok());
    ASSERT_TRUE(wait([&] { return got().size() == 3; }));
    EXPECT_EQ(got(), (Json{"0.6.0", {{"v", "0.7.0"}}, "probe 1"}));

    // A reload drops the old page's waiting request; events raised meanwhile reach the new page.
    page("location.reload(); return null;");
    // The counter runs over the shell's whole life: open() waited for the first load, so the
    // reload makes it 2. Emitting before that could still meet the old page.
    ASSERT_TRUE(wait([&] { return shell_->pages_loaded() >= 2; }));
    ASSERT_TRUE(shell_->emit("update-available", "0.9.0").ok());
    page(R"JS(
        window.got = [];
        await window.__KIVO_IPC__.listen('update-available', (payload) => got.push(payload));
        return null;
    )JS");
    ASSERT_TRUE(wait([&] { return got().size() == 1; }));
    // Json{"0.9.0"} is an array of one, so this also shows that no payload from before the reload
    // was delivered a second time.
    EXPECT_EQ(got(), Json{"0.9.0"});
}

TEST_F(DeskWindow, InlineScriptWithoutAListedHashDoesNotRun) {
    open();
    // The 200 ms pause lets the violation event arrive, as it is sent after the append has
    // returned. `ran` and `blocked` are checked together, so a script that failed for a reason
    // other than the policy does not pass.
    Json got = page(R"JS(
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const script = document.createElement('script');
        script.textContent = 'window.unlisted = 1;';
        document.body.appendChild(script);
        await new Promise((resolve) => setTimeout(resolve, 200));
        return {listed: JSON.stringify(self.__boot), ran: window.unlisted === 1, blocked: violations.length > 0};
    )JS");
    // The page's own inline scripts (hashes in the policy) ran; the added one did not.
    EXPECT_EQ(got,
              sorted(Json{{"value", {{"listed", R"([[1,"index"]])"}, {"ran", false}, {"blocked", true}}}}));
}

TEST_F(DeskWindow, SandboxedFrameCannotReachCommands) {
    open();
    commands_.clear();
    // The frame is sandboxed with scripts but without allow-same-origin, which gives it an opaque
    // origin of its own. It can only report through postMessage, so the listener is added before
    // the frame. The timer turns silence into a rejection, which the check for "value" below
    // prints.
    Json got = page(R"JS(
        return await new Promise((resolve, reject) => {
            window.addEventListener('message', (e) => resolve(e.data));
            const frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.src = '/bridge-probe.html';
            document.body.appendChild(frame);
            setTimeout(() => reject('no report from the frame'), 10000);
        });
    )JS");
    ASSERT_TRUE(got.contains("value")) << got.dump();
    EXPECT_EQ(got["value"]["ipc"], "undefined");
    EXPECT_EQ(got["value"]["parent"], "blocked");
    // The frame can post to the handler, but without the token the call is refused.
    EXPECT_EQ(got["value"]["call"], "refused");
    EXPECT_TRUE(commands_.empty());
}

TEST_F(DeskWindow, NewWindowLinksGoToTheSystemOpener) {
    test::StandinFolder standins({"xdg-open"});
    test::ScopedStandinEnv env(standins);
    open();
    page(R"JS(
        const click = (href, target) => {
            const a = document.createElement('a');
            a.href = href;
            if (target) a.target = target;
            document.body.appendChild(a);
            a.click();
        };
        click('https://example.com/docs?q=1', '_blank');
        click('mailto:someone@example.com', '_blank');
        click('file:///etc/passwd', '_blank');
        click('app://localhost/features.html', '_blank');
        click('javascript:void(0)', '_blank');
        return null;
    )JS");
    ASSERT_TRUE(wait([&] { return standins.calls().size() >= 2; }));
    // Two calls are expected, but a third link let through by mistake could come a little later.
    // The predicate is never true, so the loop runs for the full 500 ms before the calls are
    // compared.
    shell_->pump_until([] { return false; }, 500ms);
    // A set, because the two openers are separate processes and may be recorded in either order.
    std::set<std::vector<std::string>> opened;
    for (const auto& call : standins.calls()) opened.insert(call.argv);
    EXPECT_EQ(opened, (std::set<std::vector<std::string>>{{"xdg-open", "https://example.com/docs?q=1"},
                                                          {"xdg-open", "mailto:someone@example.com"}}));
    // None of the five clicks may move the window itself, not even the one whose target is a page
    // of the site.
    EXPECT_EQ(shell_->page_uri(), "app://localhost/");

    // A plain link navigates the window itself.
    page(
        "const a = document.createElement('a'); a.href = '/features.html'; document.body.appendChild(a); "
        "a.click(); return null;");
    EXPECT_TRUE(wait([&] { return shell_->page_uri() == "app://localhost/features.html"; }));
}

TEST_F(DeskWindow, LoopbackIsReachableUnderThePolicy) {
    auto server = test::LoopbackServer::start([](const test::ReceivedRequest&, test::ResponseWriter& out) {
        out.send(200, "pong", {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}});
    });
    ASSERT_TRUE(server.ok());
    test::WsEchoServer ws;
    open();
    std::string http_port = std::to_string((*server)->port());
    // The ports are known only at run time and cannot be written into a raw string, so they are
    // put in front of the script as constants.
    Json got = page("const port = " + http_port + ", wsPort = " + std::to_string(ws.port()) + ";" + R"JS(
        const text = await (await fetch(`http://localhost:${port}/ping`)).text();
        let other;
        try { await fetch(`http://127.0.0.1:${port}/ping`); other = 'reached'; } catch (e) { other = 'blocked'; }
        const echoed = await new Promise((resolve, reject) => {
            const socket = new WebSocket(`ws://localhost:${wsPort}/`);
            socket.onopen = () => socket.send('hello');
            socket.onmessage = (e) => { resolve(e.data); socket.close(); };
            socket.onerror = () => reject('WebSocket failed');
        });
        return {text, other, echoed};
    )JS");
    EXPECT_EQ(got, sorted(Json{{"value", {{"text", "pong"}, {"other", "blocked"}, {"echoed", "hello"}}}}));
}

TEST_F(DeskWindow, ToggleDevtoolsOpensAndClosesTheInspector) {
    open();
    // A failed query counts as closed, so the wait for `true` below passes only on a definite
    // answer.
    auto devtools_open = [&] {
        auto open = shell_->main_window()->is_devtools_open();
        return open.ok() && *open;
    };
    ASSERT_FALSE(devtools_open());
#ifdef NDEBUG
    // Release builds start with WebKit's default: no inspector, no "Inspect Element" entry.
    EXPECT_FALSE(shell_->developer_extras());
#else
    EXPECT_TRUE(shell_->developer_extras());
#endif
    // The same command is sent twice: the first call has to open the inspector, the second to
    // close it. The command answers null without saying which, so the state is read from the
    // window and waited for.
    for (bool expected : {true, false}) {
        EXPECT_EQ(page("return await window.__KIVO_IPC__.invoke('toggle_devtools');"),
                  (Json{{"value", nullptr}}));
        EXPECT_TRUE(wait([&] { return devtools_open() == expected; })) << expected;
    }
    // Checked in both kinds of build: where the extras were off at the start, the first toggle has
    // turned them on, and closing the inspector leaves them on.
    EXPECT_TRUE(shell_->developer_extras());
}

TEST_F(DeskWindow, LocalStorageOutlivesTheWindow) {
    open();
    // Local storage is kept per origin, so the scheme has to give the page a real origin. An
    // opaque one would read "null" and have no lasting storage.
    EXPECT_EQ(page("localStorage.setItem('kivo_probe', 'kept'); return location.origin;"),
              (Json{{"value", "app://localhost"}}));
    // The first window is gone before the second opens on the same folder, so the value read below
    // can only have come from disk, not from a page still alive.
    shell_.reset();
    EXPECT_FALSE(std::filesystem::is_empty(home() / "web"));
    open();
    EXPECT_EQ(page("return localStorage.getItem('kivo_probe');"), (Json{{"value", "kept"}}));
}

TEST_F(DeskWindow, OnlyTheLocalhostHostIsServed) {
    open();
    // The same file name is asked for on both hosts, so the host is the only thing that differs
    // between the two requests.
    Json got = page(R"JS(
        const own = await (await fetch('app://localhost/robots.txt')).status;
        let other;
        try { await fetch('app://elsewhere/robots.txt'); other = 'served'; } catch (e) { other = 'failed'; }
        return {own, other};
    )JS");
    EXPECT_EQ(got, sorted(Json{{"value", {{"own", 200}, {"other", "failed"}}}}));
}

// The page parses long replies in a worker: a script of the site runs as one under the page's
// policy, as a classic and as a module worker.
TEST_F(DeskWindow, WorkerScriptsOfTheSiteRun) {
    open();
    // Each worker is sent its own type and must send it back with "echo " in front. The two run
    // one after the other, which fixes the order of the answers, and each is terminated on success
    // and on error alike.
    Json got = page(R"JS(
        const echo = (options) => new Promise((resolve, reject) => {
            const worker = new Worker('/static/chunks/echo-worker-5e1a.js', options);
            worker.addEventListener('message', (event) => { worker.terminate(); resolve(event.data); });
            worker.addEventListener('error', () => { worker.terminate(); reject('the worker failed'); });
            worker.postMessage(options.type);
        });
        return [await echo({type: 'classic'}), await echo({type: 'module'})];
    )JS");
    EXPECT_EQ(got, sorted(Json{{"value", {"echo classic", "echo module"}}}));
}

TEST_F(DeskWindow, PageBackFromTheCacheStillHearsEvents) {
    open();
    // A reloaded page has no window.got and answers 'fresh page'; a page brought back from the
    // cache still has its array. Without this mark a reload and an array that lost its entries
    // would look alike.
    auto got = [&] { return page("return window.got === undefined ? 'fresh page' : got;")["value"]; };
    page("window.got = []; await window.__KIVO_IPC__.listen('probe', (p) => got.push(p)); return null;");
    ASSERT_TRUE(shell_->emit("probe", 1).ok());
    ASSERT_TRUE(wait([&] { return got() == Json{1}; }));

    page("location.href = '/features.html'; return null;");
    ASSERT_TRUE(wait([&] { return shell_->page_uri() == "app://localhost/features.html"; }));
    page("history.back(); return null;");
    ASSERT_TRUE(wait([&] { return shell_->page_uri() == "app://localhost/"; }));
    // The same page came back, listener and all, from WebKit's back/forward cache.
    ASSERT_TRUE(wait([&] { return got() == Json{1}; })) << got().dump();
    // That the array survived shows only that the page's memory did. A second event ending up in
    // it shows that the listener is still connected to the native side.
    ASSERT_TRUE(shell_->emit("probe", 2).ok());
    EXPECT_TRUE(wait([&] { return got() == Json{1, 2}; })) << got().dump();
}

TEST_F(DeskWindow, PrototypeTrapsNeverSeeTheToken) {
    open();
    // A setter on Object.prototype would catch the bridge assigning a token to a plain object, and
    // a toJSON getter would catch it serialising an object that carries one. own() reads the
    // property descriptor, so the check does not set off the trap itself. Both traps are deleted
    // before the return, so the test's own answer is not serialised through them.
    Json got = page(R"JS(
        const seen = [];
        const own = (o) => { const d = o && Object.getOwnPropertyDescriptor(o, 'token'); return d && d.value; };
        Object.defineProperty(Object.prototype, 'token', {
            configurable: true, get() { return undefined; }, set(v) { seen.push('token setter: ' + typeof v); },
        });
        Object.defineProperty(Object.prototype, 'toJSON', {
            configurable: true, get() { if (own(this) !== undefined) seen.push('toJSON getter'); return undefined; },
        });
        let answered;
        try { answered = await window.__KIVO_IPC__.invoke('conversations_list'); }
        catch (e) { answered = 'refused: ' + e; }
        delete Object.prototype.token;
        delete Object.prototype.toJSON;
        return {seen, answered};
    )JS");
    // `answered` has to be the empty list of a fresh store: the call still worked with the traps
    // in place, so an empty `seen` does not come from a call that was never made.
    EXPECT_EQ(got, sorted(Json{{"value", {{"seen", Json::array()}, {"answered", Json::array()}}}}));
}

TEST_F(DeskWindow, WebViewFoldersAreTheUsersOnly) {
    open();
    for (const auto& dir : {home() / "web", home() / "web" / "cache"}) {
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        // The mask keeps the nine read, write and execute bits, so 0700 passes and 0755 does not.
        EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << dir;
    }
}

// The menu as a tray host reads it: one row per item, "-" for a separator, "label|enabled".
std::vector<std::string> menu_rows(GVariant* layout, std::map<std::string, int>* ids = nullptr) {
    // A GetLayout reply is a revision and a root node of (id, properties, children), where each
    // child is a variant holding a node of the same shape. Only the root's direct children are
    // read. `ids`, when given, maps each label to the id that a later click event must name;
    // separators are left out of it.
    std::vector<std::string> rows;
    guint32 revision = 0;
    GVariant* root = nullptr;
    // The "@" form hands out a new reference to the root, which is released at the end. The layout
    // itself stays the caller's to release.
    g_variant_get(layout, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* props = nullptr;
        g_variant_get_child(child, 0, "i", &id);
        props = g_variant_get_child_value(child, 1);
        const char* type = nullptr;
        const char* label = nullptr;
        // Stays TRUE when the property is absent, since dbusmenu lets an item leave out properties
        // that have their default value.
        gboolean enabled = TRUE;
        // "&s" lends a pointer into `props` instead of copying, so the row and the map key are
        // built before `props` is released.
        g_variant_lookup(props, "type", "&s", &type);
        g_variant_lookup(props, "label", "&s", &label);
        g_variant_lookup(props, "enabled", "b", &enabled);
        if (type && std::string_view(type) == "separator") {
            rows.push_back("-");
        } else {
            rows.push_back(std::string(label ? label : "") + (enabled ? "|on" : "|off"));
            if (ids && label) (*ids)[label] = id;
        }
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return rows;
}

// Compared as a whole by the tests that read the menu, so a changed text, order or enabled state
// in the tray has to be changed here too. The rows marked off only show a state and cannot be
// clicked.
const std::vector<std::string> kMenuRows = {
    "Open Kivo|on",
    "-",
    "Gateway: ws://localhost:18790|off",
    "Observer: Active|off",
    "Heartbeat: Every 15min|off",
    "iMessage: Auto-reply on|off",
    "-",
    "Dating|on",
    "Settings...|on",
    "-",
    "Quit Kivo|on",
};

TEST_F(DeskWindow, ClosingWithATrayHostHidesAndTheTrayRestores) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    open();
    ASSERT_TRUE(wait([&] { return shell_->tray_registered(); }));
    // One window registers one item. Its service name is the bus address to which the calls below
    // are sent.
    ASSERT_EQ(host.items().size(), 1u);
    const std::string item = host.items()[0].service;

    shell_->request_close();
    EXPECT_EQ(shell_->window_state(), WindowState::hidden);
    // Secondary click and scrolling leave it hidden; the primary click brings it back.
    for (const char* method : {"SecondaryActivate", "Scroll"}) {
        // The two methods take different arguments: Scroll a distance and a direction,
        // SecondaryActivate a pair of screen coordinates.
        GVariant* params = std::string_view(method) == "Scroll" ? g_variant_new("(is)", 1, "vertical")
                                                                : g_variant_new("(ii)", 0, 0);
        std::string error;
        GVariant* reply =
            host.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, params, &error);
        ASSERT_NE(reply, nullptr) << error;
        g_variant_unref(reply);
        EXPECT_EQ(shell_->window_state(), WindowState::hidden) << method;
    }
    GVariant* reply = host.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 0, 0));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    EXPECT_TRUE(wait([&] { return shell_->window_state() == WindowState::shown; }));
}

TEST_F(DeskWindow, ClosingWithoutATrayHostMinimises) {
    open();
    shell_->request_close();
    // There is no condition to wait for, so the loop simply runs for 200 ms and lets the window's
    // state change arrive before it is read.
    shell_->pump_until([] { return false; }, 200ms);
    EXPECT_EQ(shell_->window_state(), WindowState::minimized);
    EXPECT_FALSE(shell_->tray_registered());
}

TEST_F(DeskWindow, ClosingHidesOnlyWhileAHostHoldsTheItem) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    struct Case {
        const char* name;
        bool refuse;
        bool host_registered;
        TrayState tray;
        WindowState closed;
    };
    // The middle case is the telling one: the watcher accepts the item, but no host is there to
    // show it, so a hidden window could not be brought back and closing has to minimise instead.
    const Case cases[] = {
        {"refused", true, true, TrayState::refused, WindowState::minimized},
        {"no host behind the watcher", false, false, TrayState::registered, WindowState::minimized},
        {"held by a host", false, true, TrayState::registered, WindowState::hidden},
    };
    for (const auto& c : cases) {
        // Both settings are made before open(), because the tray registers while the window starts
        // and has to meet them then.
        host.set_refuse_items(c.refuse);
        host.set_host_registered(c.host_registered);
        open();
        ASSERT_TRUE(wait([&] { return shell_->tray_state() == c.tray; })) << c.name;
        shell_->request_close();
        EXPECT_EQ(shell_->window_state(), c.closed) << c.name;
        // The dispatcher was made from this shell, so it goes first. Each case then starts with a
        // new window and a new registration.
        dispatcher_.reset();
        shell_.reset();
    }
}

TEST_F(DeskWindow, HiddenWindowReturnsWhenTheHostGoesAway) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    open();
    ASSERT_TRUE(wait([&] { return shell_->tray_state() == TrayState::registered; }));
    shell_->request_close();
    ASSERT_EQ(shell_->window_state(), WindowState::hidden);
    host.set_host_registered(false);
    // Either shown or minimised will do: what counts is that the user can reach the window again
    // without the tray.
    EXPECT_TRUE(wait([&] { return shell_->window_state() != WindowState::hidden; }));

    // A host again: closing hides again.
    host.set_host_registered(true);
    // The host's return is learned over the bus. Closing before that news has arrived would still
    // go by the old state and not hide the window.
    ASSERT_TRUE(wait([&] { return shell_->tray_can_restore(); }));
    shell_->request_close();
    EXPECT_EQ(shell_->window_state(), WindowState::hidden);
}

// Keeps every thread of GLib's task pool busy until it is gone, as a loaded machine does: work
// handed to that pool (dbusmenu's asynchronous export of the menu waits on it) comes late.
class BusyTaskPool {
  public:
    BusyTaskPool() {
        for (int i = 0; i < kThreads; ++i) {
            GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
            g_task_set_task_data(task, this, nullptr);
            // Each task holds one pool thread from here until the destructor sets released_. One
            // condition variable serves the start, the release and the end, which is why every
            // change uses notify_all and every wait has its own predicate.
            g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
                auto* self = static_cast<BusyTaskPool*>(data);
                std::unique_lock lock(self->mutex_);
                ++self->running_;
                self->changed_.notify_all();
                self->changed_.wait(lock, [&] { return self->released_; });
                ++self->ended_;
                self->changed_.notify_all();
            });
            // Drops only this function's reference; GLib holds its own on the task while it runs
            // in the thread.
            g_object_unref(task);
        }
        std::unique_lock lock(mutex_);
        // The constructor returns only when all ten tasks are running at the same time, so any
        // work handed to the pool afterwards has to queue behind them.
        changed_.wait(lock, [&] { return running_ == kThreads; });
    }
    ~BusyTaskPool() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        // The tasks use this object's mutex and counters, so it may not go away until the last of
        // them has counted itself as ended.
        changed_.wait(lock, [&] { return ended_ == kThreads; });
    }

  private:
    static constexpr int kThreads = 10;  // the pool's size before it grows
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int ended_ = 0;
    bool released_ = false;
};

TEST_F(DeskWindow, TrayAnswersItsMenuTheMomentItRegisters) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    // The host asks for the layout before it has even answered the registration; the menu has
    // to be on the bus by then, however late its export. The first item on a bus connection
    // still being made, the others on the made one.
    for (std::size_t n = 1; n <= 3; ++n) {
        // Declared outside the inner block, so the tray outlives the busy pool, and the menu is
        // judged after the threads have been released. The host keeps the entries of earlier
        // trays, which is why round n waits for n items and looks at the last one.
        std::unique_ptr<Tray> tray;
        {
            BusyTaskPool busy;
            auto created = Tray::create({});
            ASSERT_TRUE(created.ok()) << created.error();
            tray = std::move(*created);
            // `done` ends the wait for a failed call as well as for an answered one; the check on
            // `reply` below tells them apart. The wait lies inside the block so that the answer
            // has to come while the pool is still full.
            ASSERT_TRUE(pump_main_context_until(
                [&] { return host.items().size() == n && host.items().back().first_layout->done; },
                test::kEventWait));
        }
        const auto& layout = *host.items().back().first_layout;
        ASSERT_NE(layout.reply, nullptr) << "item " << n << ": " << layout.error;
        EXPECT_EQ(menu_rows(layout.reply), kMenuRows) << "item " << n;
    }
}

// A virtual display of this test process's own, so a focus check meets no other program's
// window: on the shared display another test's secret call can open the keyring's password prompt,
// which holds the keyboard until it is cancelled. It takes effect only where GTK has not yet opened
// a display in this process, as in a ctest run (one case a process); otherwise the shared one
// serves. The display lives as long as the process, as GTK's connection to it does; the guard
// stops it at exit.
void use_own_display() {
    // Both the owner of the server and the mark that it was started: a second call in the same
    // process returns at once.
    static std::optional<test::TestProgram> xvfb;
    if (xvfb || gdk_display_get_default()) return;
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor, here its standard output, once it accepts connections. Reading that line thus
    // also waits for the server: "99" becomes DISPLAY ":99".
    auto started = test::TestProgram::start(
        {.program = "Xvfb",
         .args = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
         .read_stdout = true});
    if (!started) return;
    auto number = started->read_line(test::kEventWait);
    // Kept before the line is judged, so a server that gave no number is still owned and stopped
    // at exit. DISPLAY is then left as it was.
    xvfb.emplace(std::move(*started));
    if (number && !number->empty()) ::setenv("DISPLAY", (":" + *number).c_str(), 1);
}

TEST_F(DeskWindow, TrayRestoreTakesTheFocusBackFromAnotherWindow) {
    // Has to come before the window opens, since GTK connects to whatever DISPLAY names at that
    // time and stays with it.
    use_own_display();
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    open();
    ASSERT_TRUE(wait([&] { return shell_->tray_registered(); }));
    GdkWindow* kivo = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    // The shell does not hand out its GTK window, so it is found by its widget name among the
    // process's toplevels. g_list_free releases only the list, not the windows in it.
    for (GList* w = toplevels; w; w = w->next)
        if (std::string_view(gtk_widget_get_name(GTK_WIDGET(w->data))) == "main")
            kivo = gtk_widget_get_window(GTK_WIDGET(w->data));
    g_list_free(toplevels);
    ASSERT_TRUE(kivo && GDK_IS_X11_WINDOW(kivo)) << "needs the X11 display";

    // The user last acted in Kivo at `used`; then another window took the focus, later.
    guint32 used = gdk_x11_get_server_time(kivo);
    // Stamps Kivo's last use with `used`, then spins until the server's clock has moved on. With
    // `used` at 5000 the other window's focus change can come at 5001 at the earliest, so the two
    // times are never equal.
    gdk_x11_window_set_user_time(kivo, used);
    while (gdk_x11_get_server_time(kivo) == used) {
        // The server's clock counts milliseconds; the focus change below must come later.
    }
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    bool mapped = false;
    // Returns FALSE so that GTK's own handling of the event goes on. The window has to be mapped
    // before it can be given the focus.
    g_signal_connect(other, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
                         *static_cast<bool*>(flag) = true;
                         return FALSE;
                     }),
                     &mapped);
    gtk_widget_show(other);
    ASSERT_TRUE(wait([&] { return mapped; }));
    // Kivo's own first focus may still be on its way on a loaded machine and take the focus back:
    // the other window asks again, now and then, until it holds the focus.
    auto asked = std::chrono::steady_clock::time_point{};
    // `asked` starts at the clock's epoch, so the first request goes out at once and later ones at
    // least 500 ms apart. Both sides are checked, as the other window may become active a moment
    // before Kivo has noticed its loss.
    ASSERT_TRUE(wait([&] {
        const bool other_holds = gtk_window_is_active(GTK_WINDOW(other)) && !shell_->window_focused();
        if (!other_holds && std::chrono::steady_clock::now() - asked > 500ms) {
            gdk_window_focus(gtk_widget_get_window(other), GDK_CURRENT_TIME);
            asked = std::chrono::steady_clock::now();
        }
        return other_holds;
    }));

    // A primary click on the item: no input event of Kivo's comes with it, yet the window is
    // raised and focused.
    shell_->request_close();
    ASSERT_EQ(shell_->window_state(), WindowState::hidden);
    GVariant* reply = host.call(host.items()[0].service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                "Activate", g_variant_new("(ii)", 0, 0));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    // The X server ignores a focus request stamped earlier than the last focus change. Kivo's last
    // user time is older than that change, so a restore that reused it would show the window
    // without giving it the focus.
    EXPECT_TRUE(wait([&] { return shell_->window_focused(); }));
    gtk_widget_destroy(other);
}

TEST_F(DeskWindow, TrayItemCarriesItsMenuAndItsItemsRestore) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    open();
    ASSERT_TRUE(wait([&] { return shell_->tray_registered(); }));
    const std::string item = host.items()[0].service;
    auto property = [&](const char* name) {
        return host.property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
    };

    GVariant* tooltip = property("ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const char* title = nullptr;
    // The tooltip is a structure of icon name, pixmaps, title and text, so child 2 is the title.
    // It is borrowed from `tooltip` and therefore compared before the release.
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Kivo — Your AI (running)");
    g_variant_unref(tooltip);
    GVariant* is_menu = property("ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    // False tells the host that a primary click should call Activate; with true it would open the
    // menu instead and the click would not restore the window.
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);
    GVariant* icon = property("IconPixmap");
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(g_variant_n_children(icon), 1u);
    gint32 width = 0, height = 0;
    GVariant* pixels = nullptr;
    g_variant_get_child(icon, 0, "(ii@ay)", &width, &height, &pixels);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    // Four bytes for each pixel: 32 * 32 * 4 = 4096.
    EXPECT_EQ(g_variant_n_children(pixels), 4096u);
    g_variant_unref(pixels);
    g_variant_unref(icon);
    GVariant* menu_path = property("Menu");
    ASSERT_NE(menu_path, nullptr);
    std::string menu = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);

    std::string error;
    // Asks from the root (id 0) to any depth (-1); the empty list of names means all properties.
    GVariant* layout = host.call(item, menu, "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), &error);
    ASSERT_NE(layout, nullptr) << error;
    std::map<std::string, int> ids;
    EXPECT_EQ(menu_rows(layout, &ids), kMenuRows);
    g_variant_unref(layout);

    // Three enabled items and one disabled row. Each round closes the window first, so a state of
    // shown can only come from that round's click.
    for (const char* label : {"Open Kivo", "Dating", "Settings...", "Observer: Active"}) {
        shell_->request_close();
        ASSERT_EQ(shell_->window_state(), WindowState::hidden);
        GVariant* reply =
            host.call(item, menu, "com.canonical.dbusmenu", "Event",
                      g_variant_new("(isvu)", ids.at(label), "clicked", g_variant_new_int32(0), 0u));
        // The reply is not judged, only released; the window's state below decides whether the
        // click had its effect.
        if (reply) g_variant_unref(reply);
        bool restores = std::string_view(label) != "Observer: Active";
        if (restores) {
            EXPECT_TRUE(wait([&] { return shell_->window_state() == WindowState::shown; })) << label;
        } else {
            // Nothing is expected to happen, so there is nothing to wait for: the loop runs for
            // 300 ms to give a wrong restore time to show itself.
            shell_->pump_until([] { return false; }, 300ms);
            EXPECT_EQ(shell_->window_state(), WindowState::hidden) << label;
        }
    }
    // "Quit Kivo" runs the quit hook (it ends the loop; the program then exits, see below).
    GVariant* reply =
        host.call(item, menu, "com.canonical.dbusmenu", "Event",
                  g_variant_new("(isvu)", ids.at("Quit Kivo"), "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
    EXPECT_TRUE(wait([&] { return before_quit_runs_ == 1; }));
}

// SIGTERM takes the "Quit Kivo" path instead of ending the process where it stands: the quit hook
// runs, the loop ends with status 0, and a command still running is stopped with its process group.
TEST_F(DeskWindow, StopSignalQuitsAsTheTrayDoesAndStopsRunningCommands) {
    // This test makes its own shell and bindings because app_main starts the shell and runs its
    // loop itself. The fixture's shell_ stays empty, so wait() and page() cannot be used here.
    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = home() / "web";
    int quits = 0;
    options.before_quit = [&quits] { ++quits; };
    GtkShell shell(options);
    shell.quit_on_stop_signals();
    CommandBindings bindings;
    bind_all_commands(bindings);
    StartupServices services;  // no stores or runner: the command and the quit path are what count
    StartupOptions startup;
    startup.home = [this] { return std::optional(home()); };
    startup.model_server_port = test::unused_loopback_port();

    const auto started = home() / "started";
    // The shell writes its process id to a temporary name and then renames it, so once `started`
    // exists it holds the whole number. With `true` after it, sleep is not the last command, so
    // the shell stays as its parent and the group has more than one process to stop.
    const std::string command = "echo $$ > " + started.string() + ".tmp && mv " + started.string() + ".tmp " +
                                started.string() + "; sleep 30; true";
    // Once the page is up it starts the command; once the command runs, the process gets SIGTERM.
    // Should the signal not end the loop, the watch ends it with status 1 after the event wait.
    struct Watch {
        GtkShell& shell;
        std::string call;
        std::filesystem::path started;
        bool invoked = false;
        bool signalled = false;
        // Stays -1 until the command's group has been read, which the check after the loop tells
        // from a real group.
        pid_t group = -1;
        bool gave_up = false;
        Clock::time_point give_up = Clock::now() + 2 * test::kEventWait;
    } watch{
        shell,
        "window.__KIVO_IPC__.invoke('tool_run_command', {command: " + Json(command).dump() + "}); return 1;",
        started};
    // app_main blocks, so the steps run from a timer on its loop, every 20 ms. The flags make each
    // step happen once and in order: page loaded, command invoked, process id seen, signal sent.
    const guint watching = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            if (Clock::now() > w.give_up) {
                w.gave_up = true;
                w.shell.exit(1);
                return G_SOURCE_REMOVE;
            }
            if (!w.invoked && w.shell.pages_loaded() >= 1) {
                w.invoked = true;
                // The script does not await the command, which would run for 30 seconds; it
                // returns 1 at once and the answer is ignored.
                w.shell.run_page_script(w.call, [](Result<std::string>) {});
            }
            if (w.invoked && !w.signalled && std::filesystem::exists(w.started)) {
                w.signalled = true;
                long pid = 0;
                std::ifstream(w.started) >> pid;
                // The group is looked up before the signal is sent: afterwards the command may
                // already be gone, and its id would no longer lead to a group.
                w.group = ::getpgid(static_cast<pid_t>(pid));
                ::kill(::getpid(), SIGTERM);
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);

    const int status = app_main(shell, services, bindings, startup);
    // A watch that gave up has removed itself by returning G_SOURCE_REMOVE, and GLib complains
    // about removing an id that no longer exists.
    if (!watch.gave_up) g_source_remove(watching);
    EXPECT_TRUE(watch.signalled) << "the command never started";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quits, 1);
    ASSERT_GT(watch.group, 0) << "the command's group was not seen";
    // If the command shared the test's group, that group could not end while the test runs, and
    // the check below would say nothing about the command.
    ASSERT_NE(watch.group, ::getpgrp()) << "the command ran in the test's own group";
    EXPECT_TRUE(mcp::test::group_ends_within(watch.group))
        << "left of the command's group: " << running_group_members(watch.group).size();
}

TEST_F(DeskWindow, QuitEndsTheProgramWithStatusZero) {
    test::StandinTrayHost host;
    ASSERT_TRUE(host.owns_name());
    auto program =
        test::TestProgram::start({.program = KIVO_DESK_FIXTURE_PATH, .env = test::home_env(home())});
    ASSERT_TRUE(program) << program.error();
    std::optional<ExitStatus> status;
    auto exited = [&] {
        // The deadline has already come, so this only looks and does not block. An error or an
        // empty answer leaves `status` unset, and the next round of the loop asks again.
        auto ended = program->child().wait_until(Clock::now());
        if (ended && *ended) status = **ended;
        return status.has_value();
    };
    ASSERT_TRUE(pump_main_context_until([&] { return !host.items().empty(); }, test::kEventWait))
        << program->log_text();
    const std::string item = host.items()[0].service;
    GVariant* layout = host.call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_NE(layout, nullptr);
    std::map<std::string, int> ids;
    EXPECT_EQ(menu_rows(layout, &ids), kMenuRows);
    g_variant_unref(layout);
    GVariant* reply =
        host.call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                  g_variant_new("(isvu)", ids.at("Quit Kivo"), "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
    ASSERT_TRUE(pump_main_context_until(exited, test::kEventWait)) << program->log_text();
    EXPECT_EQ(status->code, 0) << program->log_text();
}

}  // namespace
}  // namespace kivo
