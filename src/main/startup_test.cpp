/*
 * Checks the start of the program against a temporary home folder, small loopback servers and fake
 * shell, window and store objects. The early tests call single steps directly (folder migration,
 * store initialisation, probe, thread with a set stack), while the later ones drive setup_app or
 * app_main through FakeShell. There fake_services and FakeShell write what they are asked to do
 * into one shared event list, and the captured log lines show the rest of the order.
 * FakeShell::run calls the setup hook first and then on_run, which stands for the time the UI loop
 * runs. Several tests block on a condition variable, so their outcome follows from events and not
 * from sleeping.
 */
#include "main/startup.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "background/store.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "common/process.h"
#include "mcp/mcp_state.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The start-up probe, its answer's line logged before this returns.
void probe_and_wait(std::uint16_t port, std::chrono::milliseconds limit) {
    // Destroying a joinable std::thread ends the process and joining one that is not joinable
    // throws, so the join hangs on joinable(). When no thread could be started the probe has
    // already run here, and there is nothing left to wait for.
    if (std::thread probe = start_model_server_probe(port, limit); probe.joinable()) probe.join();
}

// Gives each test its own temporary home, because gtest builds a new fixture object for every
// test. The folder starts without .kivo, so a test that needs existing data has to prepare it.
class TempHome : public ::testing::Test {
  protected:
    // Permission bits of the entry itself: lstat does not follow a link, and the mask drops the
    // file type. A missing entry gives 0, so a comparison with 0700 also fails when the folder was
    // never made.
    static unsigned mode_of(const fs::path& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // when this returns.
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    // A test that runs app_main ends a program, and what it ran; the next test is another one.
    void TearDown() override { reopen_process_groups(); }

    // Must stay declared before home_, which is initialised from it; members are initialised in
    // declaration order.
    test::TempDir dir_;
    const fs::path home_ = dir_.path();
};

// Table test: every row prepares an emptied home, runs the migration, compares the log lines and
// then looks at what is on disk. A second run on the same home shows whether the result is stable.
TEST_F(TempHome, MigrationCases) {
    const std::string migrating = "[Kivo] Migrating data from ~/.ormel/ to ~/.kivo/...";
    const std::string complete = "[Kivo] Migration complete: ~/.ormel/ → ~/.kivo/";
    const std::string failed = "[Kivo] Migration failed, creating fresh ~/.kivo/";
    const std::string created = "[Kivo] Created ~/.kivo/";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        Lines out;
        std::function<void(const fs::path&)> check;
        bool repeats = false;  // the fault stays, so a second run says the same again
    };
    const Case cases[] = {
        {"only the old folder",
         [](const fs::path& h) {
             fs::create_directory(h / ".ormel");
             touch(h / ".ormel" / "memory.db");
         },
         {migrating, complete},
         [](const fs::path& h) {
             EXPECT_FALSE(fs::exists(h / ".ormel"));
             EXPECT_TRUE(fs::exists(h / ".kivo" / "memory.db"));
             for (auto sub : {"training_data", "adapters", "training_logs"}) {
                 EXPECT_TRUE(fs::is_directory(h / ".kivo" / sub)) << sub;
             }
         }},
        {"both folders",
         [](const fs::path& h) {
             // With both folders present nothing is moved or merged, so the old file must stay
             // where it was and no line is logged. The chmod sets 0755 outright because the mode
             // create_directory gives depends on the umask.
             fs::create_directory(h / ".ormel");
             touch(h / ".ormel" / "old");
             fs::create_directory(h / ".kivo");
             ::chmod((h / ".kivo").c_str(), 0755);
         },
         {},
         [](const fs::path& h) {
             EXPECT_TRUE(fs::exists(h / ".ormel" / "old"));
             EXPECT_FALSE(fs::exists(h / ".kivo" / "old"));
             EXPECT_EQ(mode_of(h / ".kivo"), 0755u);  // an existing folder is left as it is
             // The missing subfolder is still made, and with the private mode 0700, although its
             // parent keeps the wider 0755.
             EXPECT_EQ(mode_of(h / ".kivo" / "adapters"), 0700u);
         }},
        {"neither folder",
         [](const fs::path&) {},
         {created},
         [](const fs::path& h) {
             EXPECT_EQ(mode_of(h / ".kivo"), 0700u);
             for (auto sub : {"training_data", "adapters", "training_logs"}) {
                 EXPECT_EQ(mode_of(h / ".kivo" / sub), 0700u) << sub;
             }
         }},
        {"rename fails on a dangling link",
         [](const fs::path& h) {
             // A link to nowhere counts as no .kivo, because an existence check that follows links
             // finds nothing, so the move is tried. A directory cannot be renamed onto a link,
             // which makes the move fail while .ormel is still whole.
             fs::create_directory(h / ".ormel");
             touch(h / ".ormel" / "keep");
             fs::create_symlink(h / "nowhere", h / ".kivo");
         },
         // Nothing can be made where the link stands, so the "Created" line follows too.
         {migrating, failed, created},
         [](const fs::path& h) {
             // A failed move must lose nothing: the old data and the link both stay, and no folder
             // appears at the place the link points to.
             EXPECT_TRUE(fs::exists(h / ".ormel" / "keep"));
             EXPECT_TRUE(fs::is_symlink(h / ".kivo"));
             EXPECT_FALSE(fs::exists(h / "nowhere"));
         },
         true},
        {"a file in place of the folder",
         [](const fs::path& h) { touch(h / ".kivo"); },
         {},
         [](const fs::path& h) { EXPECT_TRUE(fs::is_regular_file(h / ".kivo")); }},
        {"prepared folder",
         [](const fs::path& h) {
             for (auto sub : {"training_data", "adapters", "training_logs"})
                 fs::create_directories(h / ".kivo" / sub);
         },
         {},
         [](const fs::path&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share one home path, so whatever the previous row left is removed first; otherwise
        // its .kivo would decide the next row's outcome.
        fs::remove_all(home_);
        fs::create_directory(home_);
        c.prepare(home_);
        {
            // The inner block ends this capture before the second one begins, which keeps the
            // lines of the two runs apart.
            CapturedLog log;
            migrate_data_folder(home_);
            EXPECT_EQ(log.out_lines(), c.out);
            EXPECT_EQ(log.err_lines(), Lines{});
        }
        c.check(home_);
        // A second run on what the first left prints nothing.
        CapturedLog again;
        // The dangling link is the one row that repeats its lines: link and old folder are both
        // still there, so the same move is tried and fails again. The other rows have reached a
        // state with nothing left to report.
        migrate_data_folder(home_);
        EXPECT_EQ(again.out_lines(), c.repeats ? c.out : Lines{});
    }
}

TEST(Startup, NoHomeDoesNothing) {
    CapturedLog log;
    migrate_data_folder(std::nullopt);
    EXPECT_EQ(log.out_lines(), Lines{});
    EXPECT_EQ(log.err_lines(), Lines{});
}

// conversations_init is never set, and calling an empty std::function would throw, so the step has
// to be skipped. Memory fails in the first run only and the autonomous store in both, which gives
// three error lines; a success text such as "Memory initialized" is not logged.
TEST(Startup, StoreInitFailuresAreLoggedAndEmptyEntriesSkipped) {
    StartupServices services;
    services.memory_init = [] { return Result<std::string>(err("disk I/O error")); };
    services.init_autonomous_db = [] { return Result<std::string>(err("locked")); };
    CapturedLog log;
    init_stores(services);
    services.memory_init = [] { return Result<std::string>("Memory initialized"); };
    init_stores(services);
    EXPECT_EQ(log.out_lines(), Lines{});
    EXPECT_EQ(log.err_lines(),
              (Lines{"[Kivo] Memory init error: disk I/O error", "[Kivo] Autonomous init error: locked",
                     "[Kivo] Autonomous init error: locked"}));
}

TEST(Startup, ProbeCases) {
    const std::string checking = "[Kivo] Checking Ollama...";
    const std::string running = "[Kivo] Ollama already running";
    const std::string missing = "[Kivo] Ollama not detected — please start it manually";
    // The servers are held by these variables through the whole loop, since the table below copies
    // only their port numbers.
    auto ok = test::start_status_server(200);
    auto not_found = test::start_status_server(404);
    auto silent = test::start_status_server(0);
    struct Case {
        const char* what;
        std::uint16_t port;
        Lines out, err;
        // Rows that leave this out get the normal 3000 ms. The silent server has to run into its
        // limit, so that row sets 300 ms to keep the test short.
        std::chrono::milliseconds limit = kProbeTimeLimit;
    };
    // Only status 200 counts as running. A 404, a refused connection and a timeout all end in the
    // same line on the error stream, while the "Checking" line goes to the normal one.
    const Case cases[] = {
        {"status 200", ok->port(), {checking, running}, {}},
        {"another status", not_found->port(), {checking}, {missing}},
        {"no listener", test::unused_loopback_port(), {checking}, {missing}},
        {"never answers", silent->port(), {checking}, {missing}, 300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        probe_and_wait(c.port, c.limit);
        EXPECT_EQ(log.out_lines(), c.out);
        EXPECT_EQ(log.err_lines(), c.err);
    }
}

// PATH names only the home folder, which holds no curl, so the child cannot start. The server
// would answer 200, so the "not detected" line can come only from the missing program.
TEST_F(TempHome, ProbeWithoutCurl) {
    auto ok = test::start_status_server(200);
    test::ScopedEnv path("PATH", home_.string());
    CapturedLog log;
    probe_and_wait(ok->port(), 300ms);
    EXPECT_EQ(log.err_lines(), Lines{"[Kivo] Ollama not detected — please start it manually"});
}

TEST(Startup, ContextThreadHasTheAskedStack) {
    std::size_t stack = 0;
    // Writing to a local from the other thread needs no lock, because the call returns only after
    // that thread has ended.
    auto r = run_on_thread_with_stack(kContextThreadStack, [&] {
        pthread_attr_t attr;
        // A failed ASSERT leaves only this lambda, not the test. The stack variable then stays 0
        // and the size check below fails as well.
        ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attr), 0);
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(r.ok());
    // At least, not exactly, the 8 MiB asked for (8388608 bytes), since the system may round a
    // stack size up.
    EXPECT_GE(stack, kContextThreadStack);
    // A stack no machine can give: the thread cannot start.
    EXPECT_FALSE(run_on_thread_with_stack(std::size_t{1} << 62, [] {}).ok());
}

class FakeWindow : public WebWindow {
  public:
    Result<bool> is_devtools_open() override { return devtools; }
    void open_devtools() override { devtools = true; }
    void close_devtools() override { devtools = false; }
    Result<void> show() override { return {}; }
    Result<void> hide() override { return {}; }
    Result<void> unminimize() override { return {}; }
    // Counts the request and then fails, so a test can see both that focus was asked for and that
    // its failure does not stop the start.
    Result<void> set_focus() override {
        ++focused;
        return err("no focus");
    }
    bool devtools = false;
    int focused = 0;
};

// Shell without a display. The optional error texts choose the step that fails, and on_run lets a
// test act at the point where a real loop would be running.
class FakeShell : public Shell {
  public:
    UiExecutor& ui() override { return ui_; }
    Result<void> build_context() override {
        // Kept so that the test can compare it with its own thread: the context has to be built on
        // the separate thread with the large stack.
        context_thread = std::this_thread::get_id();
        if (context_error) return err(*context_error);
        return {};
    }
    Result<int> run(ShellApp app) override {
        // The application is kept in a member so that its handlers stay alive after run returns.
        // Setup comes before run_error is looked at, and a setup error is handed back as the run's
        // own error; that is how a tray failure reaches app_main.
        app_ = std::move(app);
        if (auto r = app_.setup(*this); !r) return err(r.error());
        if (run_error) return err(*run_error);
        if (on_run) on_run(app_);
        return 0;
    }
    Result<void> build_tray() override {
        if (events) events->push_back("tray");
        if (tray_error) return err(*tray_error);
        return {};
    }
    WebWindow* main_window() override { return &window; }
    Result<void> emit(std::string_view, const Json&) override { return {}; }
    void exit(int) override {}

    // Not owned, and null when a test does not care about the order; a test that sets it must keep
    // the list alive as long as the shell.
    std::vector<std::string>* events = nullptr;
    std::optional<std::string> context_error, run_error, tray_error;
    std::thread::id context_thread;
    std::function<void(ShellApp&)> on_run;
    FakeWindow window;
    ShellApp app_;
    LoopUiExecutor ui_;
};

// The service functions below cast the base reference back to this type without a check, so they
// may be used only with stores made here.
struct FakeStore : BackgroundStore {
    std::vector<Json> tasks;
};

// Working services with one deliberate failure, memory_init, so each start also shows that a
// failed store does not end it. The lambdas hold a reference to the event list, which must outlive
// the returned object; init_autonomous_db stays unset.
StartupServices fake_services(std::vector<std::string>& events) {
    StartupServices s;
    s.memory_init = [] { return Result<std::string>(err("no memory")); };
    s.conversations_init = [&events] {
        events.push_back("conversations_init");
        return Result<std::string>("ok");
    };
    s.load_background_store = [] {
        auto store = std::make_shared<FakeStore>();
        // A task with another id is already there, so the seeding has to look for its own id and
        // not just for an empty store.
        store->tasks.push_back(Json{{"id", "mine"}});
        return store;
    };
    s.background_task_ids = [](BackgroundStore& store) {
        std::vector<std::string> ids;
        for (auto& t : static_cast<FakeStore&>(store).tasks) ids.push_back(t["id"]);
        return ids;
    };
    s.add_background_task = [](BackgroundStore& store, Json task) {
        static_cast<FakeStore&>(store).tasks.push_back(std::move(task));
    };
    s.spawn_background_runner = [&events](std::shared_ptr<BackgroundStore>) { events.push_back("runner"); };
    s.new_mcp_state = [] { return std::make_shared<McpState>(); };
    s.spawn_update_check = [&events](Shell&) { events.push_back("update check"); };
    return s;
}

TEST_F(TempHome, AppMainRunsTheStepsInOrder) {
    FakeShell shell;
    std::vector<std::string> events;
    shell.events = &events;
    auto services = fake_services(events);
    CommandBindings bindings;
    StartupOptions options;
    options.home = [this] { return std::optional<fs::path>(home_); };
    options.model_server_port = test::unused_loopback_port();
    options.probe_limit = 300ms;
    // The handler given to the shell answers through the shell's UI executor.
    std::vector<Answer> answers;
    shell.on_run = [&](ShellApp& app) {
        // No command is bound, so the handler returns false, yet the caller still gets an answer.
        // It arrives through the UI executor, which is why run_pending must run before the answers
        // are counted.
        EXPECT_FALSE(app.handle_command("memory_read", Json::object(), nullptr,
                                        [&](Answer a) { answers.push_back(a); }));
        shell.ui_.run_pending();
    };
    CapturedLog log;
    EXPECT_EQ(app_main(shell, services, bindings, options), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].json, R"("Command memory_read not found")");
    // Normal and error lines are compared as two separate lists, so it does not matter when the
    // probe's thread logs its result relative to the setup lines. The probe's line must be there
    // on return, so app_main waits for it.
    EXPECT_EQ(log.out_lines(), (Lines{"[Kivo] Created ~/.kivo/", "[Kivo] Checking Ollama...",
                                      "[Kivo] App started successfully",
                                      "[Kivo] Seeded auto-train-gemma4 background task (daily 2:00 AM)"}));
    EXPECT_EQ(log.err_lines(), (Lines{"[Kivo] Memory init error: no memory",
                                      "[Kivo] Ollama not detected — please start it manually"}));
    // conversations_init is expected twice: once among the store initialisations and once more in
    // the setup, after the runner and before the tray.
    EXPECT_EQ(events, (Lines{"conversations_init", "runner", "conversations_init", "tray", "update check"}));
    EXPECT_NE(shell.context_thread, std::this_thread::get_id());
    EXPECT_EQ(shell.window.focused, 1);
}

// A model server slow to answer does not hold the window: the shell runs while the probe's
// request is still open, and the probe's line is logged once the answer comes.
TEST_F(TempHome, ProbeAnswersBesideTheRun) {
    // Declared before the server, whose handler uses them by reference; locals are destroyed in
    // reverse order, so the server goes first.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    auto server = test::LoopbackServer::start([&](const test::ReceivedRequest&, test::ResponseWriter& w) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so a release that came earlier is not missed.
        changed.wait(lock, [&] { return released; });
        w.send(200, "{}");
    });
    ASSERT_TRUE(server.ok());
    FakeShell shell;
    std::vector<std::string> events;
    auto services = fake_services(events);
    CommandBindings bindings;
    StartupOptions options;
    options.home = [this] { return std::optional<fs::path>(home_); };
    options.model_server_port = (*server)->port();
    // Far longer than the request is held, so the probe is not killed at its limit while the test
    // keeps the answer back.
    options.probe_limit = 30s;
    CapturedLog log;
    shell.on_run = [&](ShellApp&) {
        // Waits until the request has really arrived; without this, the missing answer line could
        // just mean that the probe had not begun.
        EXPECT_TRUE((*server)->wait_for_requests(1, test::kEventWait));
        // No answer yet, so no line of it.
        EXPECT_EQ(log.out_lines().back(), "[Kivo] Seeded auto-train-gemma4 background task (daily 2:00 AM)");
        EXPECT_EQ(log.err_lines(), Lines{"[Kivo] Memory init error: no memory"});
        release();
    };
    EXPECT_EQ(app_main(shell, services, bindings, options), 0);
    // Has no effect after a normal run. If on_run was never reached, it frees the handler, which
    // would otherwise stay blocked.
    release();
    EXPECT_EQ(log.out_lines().back(), "[Kivo] Ollama already running");
}

// An asynchronous call still running when the shell's loop ends. app_main waits for it before
// the states and the dispatcher end; a call that outlasts the wait keeps them. The body stays
// blocked until the teardown says it waits (its log line), until the states are destroyed, or,
// for a call that outlasts the wait, until app_main has returned: no outcome depends on timing.
TEST_F(TempHome, RunningCallsOutliveTheRun) {
    // Serves as the log sink and as the meeting point of the test, the call's body and the state's
    // destructor. The flags that decide when a blocked thread goes on are changed through set, so
    // that waiters are woken.
    struct Gate : LogSink {
        std::mutex mutex;
        std::condition_variable changed;
        bool open_on_log = false, started = false, open = false, state_gone = false, replied = false;
        std::optional<bool> gone_at_body_end;
        Lines err_lines;
        void write_line(LogStream stream, std::string_view line) override {
            if (stream == LogStream::err) {
                // The start-up probe logs from its own thread.
                std::lock_guard lock(mutex);
                err_lines.emplace_back(line);
            }
            // Stands outside the locked block above because set takes the same mutex, and locking
            // a std::mutex twice on one thread is undefined.
            if (open_on_log && line.starts_with("[Kivo] Waiting for running commands to end"))
                set([&] { open = true; });
        }
        void set(const std::function<void()>& change) {
            std::lock_guard lock(mutex);
            change();
            changed.notify_all();
        }
        // The condition is evaluated with the mutex held, so it may read the flags but must not
        // call set or wait.
        void wait(const std::function<bool()>& until) {
            std::unique_lock lock(mutex);
            changed.wait(lock, until);
        }
    };
    struct TrackedMcp : McpState {
        explicit TrackedMcp(Gate& g) : gate(g) {}
        // Opens the gate as well as noting the destruction. If the state were destroyed too early,
        // the blocked body would go on and record that, and the test would fail instead of
        // hanging.
        ~TrackedMcp() {
            gate.set([&] { gate.state_gone = gate.open = true; });
        }
        Gate& gate;
    };
    struct Case {
        const char* what;
        std::chrono::milliseconds limit;
        bool ends_while_waited_for;
    };
    // With 0 ms app_main gives up at once and the call is still blocked. With 1 h the limit plays
    // no part: the waiting line opens the gate, the body ends, and the wait ends with it.
    const Case cases[] = {
        {"outlasts the wait", 0ms, false},
        {"ends while the teardown waits", 1h, true},
    };
    const std::string still_running = "[Kivo] Commands still running at exit: 1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the shell, services and bindings, so it is destroyed after them; the
        // call's body and the tracked state hold references to it.
        Gate gate;
        gate.open_on_log = c.ends_while_waited_for;
        FakeShell shell;
        std::vector<std::string> events;
        auto services = fake_services(events);
        services.new_mcp_state = [&gate] { return std::make_shared<TrackedMcp>(gate); };
        CommandBindings bindings;
        bindings.bind_async("mcp_call_tool",
                            [&gate](McpState&, std::string, std::string, Json) -> Result<Json> {
                                gate.set([&] { gate.started = true; });
                                gate.wait([&] { return gate.open; });
                                // Records whether the state was already gone when the body
                                // finished. The answer must be false in both rows, since the body
                                // was given a reference to that state.
                                gate.set([&] { gate.gone_at_body_end = gate.state_gone; });
                                return Json(true);
                            });
        // The loop ends while the call's body runs.
        shell.on_run = [&gate](ShellApp& app) {
            EXPECT_TRUE(app.handle_command("mcp_call_tool",
                                           *parse_json(R"({"serverId":"s","toolName":"t","arguments":{}})"),
                                           nullptr, [&gate](Answer) { gate.replied = true; }));
            // The loop may end only once the body has begun, so the call is certain to be running
            // when the teardown starts.
            gate.wait([&] { return gate.started; });
        };
        StartupOptions options;
        options.home = [this] { return std::optional<fs::path>(home_); };
        options.model_server_port = test::unused_loopback_port();
        options.probe_limit = 300ms;
        options.calls_end_limit = c.limit;

        // Installed only around app_main and put back before the gate goes out of scope, so no
        // later line is written to a destroyed sink.
        LogSink* previous = set_log_sink(&gate);
        const int status = app_main(shell, services, bindings, options);
        set_log_sink(previous);
        EXPECT_EQ(status, 0);
        // When the call ended in time the states are destroyed before app_main returns; when it
        // outlasted the limit they are kept, and the destructor has not run.
        EXPECT_EQ(gate.state_gone, c.ends_while_waited_for);
        // The probe's line may come before or after it, from the probe's thread.
        EXPECT_EQ(std::ranges::count(gate.err_lines, still_running), c.ends_while_waited_for ? 0 : 1);
        // Lets the outlasting body finish now that app_main has returned. In the other row the
        // gate is already open.
        gate.set([&] { gate.open = true; });
        gate.wait([&] { return gate.gone_at_body_end.has_value(); });
        EXPECT_EQ(gate.gone_at_body_end, false) << "the call ran on after the states were destroyed";
        // The answer reaches the UI executor: the call is done with the shell.
        while (!gate.replied) shell.ui_.run_for(1s);
    }
}

// Calls the setup hook twice on the same store and registry. The second call finds the task's id
// and adds nothing, so one task and one "Seeded" line are expected.
TEST_F(TempHome, SetupSeedsTheTrainingTaskOnce) {
    FakeShell shell;
    std::vector<std::string> events;
    auto services = fake_services(events);
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    // Hands out the same store each time, without the extra task of fake_services, so the size
    // counts seeded tasks alone.
    services.load_background_store = [&] { return store; };
    StartupOptions options;
    options.home = [this] { return std::optional<fs::path>(home_); };
    StateRegistry states;
    CapturedLog log;
    ASSERT_TRUE(setup_app(shell, states, services, options).ok());
    ASSERT_TRUE(setup_app(shell, states, services, options).ok());
    ASSERT_EQ(store->tasks.size(), 1u);
    // The whole text is compared, including key order. The home path is inserted unescaped, which
    // holds as long as the temporary path has no characters that need quoting in JSON or sh.
    EXPECT_EQ(
        write_json(store->tasks[0]),
        R"({"id":"auto-train-gemma4","name":"Auto-train Gemma 4","description":"Fine-tune Gemma 4 via LoRA when enough conversation data is collected","schedule":{"type":"daily","hour":2,"minute":0},"actions":[{"type":"run_command","command":"bash ')" +
            home_.string() +
            R"(/Code/ormel/agent/auto_train.sh'"}],"enabled":true,"last_run":null,"last_result":null})");
    // "Created" follows "App started" here because setup_app is called directly and makes the
    // folder itself; under app_main the folder is there before the setup runs.
    EXPECT_EQ(log.out_lines(), (Lines{"[Kivo] App started successfully", "[Kivo] Created ~/.kivo/",
                                      "[Kivo] Seeded auto-train-gemma4 background task (daily 2:00 AM)",
                                      "[Kivo] App started successfully"}));
    // Registered once: the first store stays.
    EXPECT_EQ(states.get<BackgroundStore>(), store.get());
    EXPECT_NE(states.get<McpState>(), nullptr);
}

TEST(Setup, SeededCommandIsOneShellWord) {
    struct Case {
        std::optional<fs::path> home;
        std::string command;
    };
    // A quote inside the path closes the word, adds an escaped quote and opens it again, so o'neil
    // becomes o'\''neil. Inside single quotes sh leaves $( ), semicolons and backticks as plain
    // text. Without a home the prefix is empty and the path starts at /Code.
    const Case cases[] = {
        {fs::path("/home/u x"), "bash '/home/u x/Code/ormel/agent/auto_train.sh'"},
        {fs::path("/home/o'neil"), "bash '/home/o'\\''neil/Code/ormel/agent/auto_train.sh'"},
        {fs::path("/home/$(id);`x`"), "bash '/home/$(id);`x`/Code/ormel/agent/auto_train.sh'"},
        {std::nullopt, "bash '/Code/ormel/agent/auto_train.sh'"},
    };
    for (const auto& c : cases) EXPECT_EQ(seeded_training_command(c.home), c.command);
}

// One row for each place that can fail: building the context, running the shell and building the
// tray. The tray fails inside the setup, so its text comes back through run and carries the same
// "error while running" prefix.
TEST_F(TempHome, FatalFailuresEndWith101) {
    struct Case {
        std::optional<std::string> context_error, run_error, tray_error;
        std::string line;
    };
    const Case cases[] = {
        {"bad icon", std::nullopt, std::nullopt,
         "the generated application context failed during its creation: bad icon"},
        {std::nullopt, "no display", std::nullopt, "error while running Kivo: no display"},
        {std::nullopt, std::nullopt, "no menu", "error while running Kivo: no menu"},
    };
    for (const auto& c : cases) {
        FakeShell shell;
        shell.context_error = c.context_error;
        shell.run_error = c.run_error;
        shell.tray_error = c.tray_error;
        StartupOptions options;
        options.home = [this] { return std::optional<fs::path>(home_); };
        options.model_server_port = test::unused_loopback_port();
        options.probe_limit = 300ms;
        CapturedLog log;
        // The services are all unset here, and the start must still get as far as the tray for the
        // last row to see its error.
        EXPECT_EQ(app_main(shell, {}, CommandBindings{}, options), 101);
        // The probe's line may come before or after it, from the probe's thread.
        EXPECT_EQ(std::ranges::count(log.err_lines(), c.line), 1);
    }
}

}  // namespace
}  // namespace kivo
