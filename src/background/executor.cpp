/*
 * Turns one task action into an ActionResult. execute_task_action builds the label and hands it to
 * the helper for the action's kind, which starts a child process, reads a file or sends an HTTP
 * request. A helper that cannot do its work returns failed() with the reason as output. Nothing is
 * kept between calls: the home folder, the model's address and its time limit come with the
 * BackgroundEnv.
 */
#include "background/executor.h"

#include <array>
#include <cctype>

#include "common/file.h"
#include "common/home.h"
#include "common/http.h"
#include "common/json_reader.h"
#include "common/overloaded.h"
#include "common/process.h"
#include "common/text.h"

namespace kivo {
namespace fs = std::filesystem;

namespace {

// Matched as plain pieces of text anywhere in the command, so "rm -rf /" also stops "rm -rf
// /tmp/build", and "dd if=" stops an echo of those words.
constexpr std::array<std::string_view, 5> kBlockList = {"rm -rf /", "rm -rf ~", "mkfs",
                                                        "dd if=", ":(){ :|:& };:"};

// The marker comes on top of the limit: a cut text can be 4096 + 15 = 4111 bytes long. Exactly
// 4096 bytes pass unchanged. With a two-byte character at bytes 4096 and 4097, only 4095 bytes are
// kept before the marker.
std::string cut_output(std::string text) {
    if (text.size() <= kActionOutputLimit) return text;
    std::string out(cut_at_char_boundary(text, kActionOutputLimit));
    out += "... (truncated)";
    return out;
}

// A leading "~/" stands for the home folder; without one, the text is used as it is.
fs::path expand_path(const std::string& text, const BackgroundEnv& env) {
    std::optional<fs::path> home;
    // The home folder is looked up only when the text needs it, and a lookup set in the
    // environment goes before the system's.
    if (text.starts_with("~/")) home = env.home ? env.home() : home_dir();
    auto expanded = expand_home(text, home);
    return expanded ? *expanded : fs::path(text);
}

// Bytes kept of an output before it is cut: past the limit, and past the few bytes that decide
// where the last whole character before the limit ends. What is dropped beyond them could never
// reach a result, and a command or file of any size cannot fill the memory.
constexpr std::size_t kKeptBytes = kActionOutputLimit + 16;

// Runs the child as the leader of its own group, which the program kills as it quits: the runner
// cannot wait for it. Once the quit has begun, it is not started.
Result<CaptureResult> run_action_process(ProcessSpec spec, const CaptureOptions& options = {}) {
    spec.at_exit = AtExit::kill;
    return run_and_capture(spec, options);
}

ActionResult failed(std::string label, std::string output) {
    return {std::move(label), std::move(output), false};
}

ActionResult run_command(const RunCommandAction& a, std::string label) {
    // Checked before the process is set up, so a blocked command is never started, not even in
    // part.
    if (auto pattern = blocked_pattern(a.command); !pattern.empty()) {
        return failed(std::move(label), "Blocked dangerous command: " + std::string(pattern));
    }
    ProcessSpec spec;
    spec.program = "sh";
    // The whole command is one argument of sh, so pipes, redirections and quotes mean what they
    // mean in a shell.
    spec.args = {"-c", a.command};
    CaptureOptions options;
    options.max_bytes = kKeptBytes;
    auto run = run_action_process(std::move(spec), options);
    // Only a process that could not be run ends here. One that ran and exited with 3 is an
    // ordinary result with success false.
    if (!run) return failed(std::move(label), "Execution error: " + run.error());
    std::string output = lossy_utf8(run->out);
    // Standard error follows after a line feed, even when standard output is empty: "echo oops
    // >&2" gives "\noops\n". The two are joined before the cut, so together they share one limit.
    if (!run->err.empty()) {
        output += '\n';
        output += lossy_utf8(run->err);
    }
    return {std::move(label), cut_output(std::move(output)), run->status.success()};
}

ActionResult read_file(const ReadFileAction& a, std::string label, const BackgroundEnv& env) {
    // The system would take the path only up to the NUL, and read another file.
    if (a.path.find('\0') != std::string::npos)
        return failed(std::move(label), "Read error: path contains a NUL byte");
    auto head = read_regular_text_head(expand_path(a.path, env), kKeptBytes);
    if (!head) return failed(std::move(label), "Read error: " + head.error());
    return {std::move(label), cut_output(std::move(head->text)), true};
}

ActionResult check_url(const CheckUrlAction& a, std::string label) {
    // Only web addresses: the client would take other schemes than these as well.
    std::string scheme = a.url.substr(0, a.url.find(':'));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((scheme != "http" && scheme != "https") || a.url.find("://") != scheme.size()) {
        return failed(std::move(label), "Request error: not an http or https address");
    }
    HttpRequest request;
    request.url = a.url;
    request.follow_redirects = true;
    // The status is all that counts: the transfer stops at the first piece of the body.
    auto response = http_send_streamed(request, [](std::string_view) { return false; });
    if (!response) return failed(std::move(label), "Request error: " + response.error().text);
    const long status = response->status;
    // Success means the status the task asked for, not a good one: a 404 that was expected
    // succeeds. After redirects, it is the last status that counts.
    const bool expected = status == a.expect_status;
    return {std::move(label), "HTTP " + std::to_string(status) + (expected ? " (expected)" : " (unexpected)"),
            expected};
}

ActionResult git_status(const GitStatusAction& a, std::string label, const BackgroundEnv& env) {
    ProcessSpec spec;
    spec.program = "git";
    // The porcelain form is meant for programs and does not follow the user's display settings; -b
    // adds a first line with the branch.
    spec.args = {"status", "--porcelain", "-b"};
    spec.working_dir = expand_path(a.repo_path, env);
    auto run = run_action_process(std::move(spec));
    if (!run) return failed(std::move(label), "Git error: " + run.error());
    std::string output = lossy_utf8(run->out);
    if (trim_unicode(output).empty()) output = "Clean working directory";
    return {std::move(label), std::move(output), run->status.success()};
}

ActionResult ask_ai(const AskAiAction& a, std::string label, const BackgroundEnv& env) {
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = a.prompt;
    Json options = Json::object();
    options["num_ctx"] = 4096;
    options["num_predict"] = 512;
    Json body = Json::object();
    body["model"] = "gemma4";
    body["messages"] = Json::array({message});
    // Without streaming the server answers with one JSON object, which the single parse_json below
    // relies on.
    body["stream"] = false;
    body["options"] = options;

    HttpRequest request;
    request.method = "POST";
    request.url = env.model_chat_url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = write_json(body);
    request.total_limit = env.model_limit;
    request.follow_redirects = true;
    auto response = http_send(request);
    if (!response) {
        const HttpError& e = response.error();
        // A failed transfer is told apart by how far it came: no head means the request failed, a
        // head with a status outside 200 to 299 is reported by that status, and a good status with
        // a broken body counts as a parse error.
        if (!e.head_received) return failed(std::move(label), "Ollama request error: " + e.text);
        if (e.status < 200 || e.status > 299) {
            return failed(std::move(label), "Ollama returned " + http_status_text(e.status));
        }
        return failed(std::move(label), "Parse error: " + e.text);
    }
    if (response->status < 200 || response->status > 299) {
        return failed(std::move(label), "Ollama returned " + http_status_text(response->status));
    }
    auto parsed = parse_json(response->body);
    if (!parsed) return failed(std::move(label), "Parse error: " + parsed.error());
    // Stands unless message.content is a string. A well-formed reply without one is still a
    // success, since the server did answer.
    std::string output = "(no response)";
    if (parsed->is_object()) {
        auto m = parsed->find("message");
        if (m != parsed->end() && m->is_object()) {
            auto c = m->find("content");
            if (c != m->end() && c->is_string()) output = cut_output(c->get<std::string>());
        }
    }
    return {std::move(label), std::move(output), true};
}

}  // namespace

// The order of the list decides, not the place in the command: "mkfs.ext4 x; rm -rf ~/x" reports
// "rm -rf ~". The returned view points into the constant list, so it stays valid after the command
// is gone.
std::string_view blocked_pattern(std::string_view command) {
    for (std::string_view pattern : kBlockList) {
        if (command.find(pattern) != std::string_view::npos) return pattern;
    }
    return {};
}

std::string action_label(const TaskAction& action) {
    return std::visit(
        Overloaded{
            [](const RunCommandAction& a) { return "run_command: " + a.command; },
            [](const ReadFileAction& a) { return "read_file: " + a.path; },
            [](const CheckUrlAction& a) { return "check_url: " + a.url; },
            [](const GitStatusAction& a) { return "git_status: " + a.repo_path; },
            [](const AskAiAction& a) { return "ask_ai: " + std::string(cut_at_char_boundary(a.prompt, 80)); },
            [](const CustomAction& a) { return "custom: " + a.tool; },
        },
        action);
}

// Each branch moves from the same captured label. That works because visit calls exactly one of
// them.
ActionResult execute_task_action(const TaskAction& action, const BackgroundEnv& env) {
    std::string label = action_label(action);
    return std::visit(Overloaded{
                          [&](const RunCommandAction& a) { return run_command(a, std::move(label)); },
                          [&](const ReadFileAction& a) { return read_file(a, std::move(label), env); },
                          [&](const CheckUrlAction& a) { return check_url(a, std::move(label)); },
                          [&](const GitStatusAction& a) { return git_status(a, std::move(label), env); },
                          [&](const AskAiAction& a) { return ask_ai(a, std::move(label), env); },
                          [&](const CustomAction& a) {
                              // No tool is called: the result only repeats the name and the
                              // arguments, and counts as a success.
                              return ActionResult{
                                  std::move(label),
                                  "Custom tool '" + a.tool + "' with args: " + write_json(a.args), true};
                          },
                      },
                      action);
}

}  // namespace kivo
