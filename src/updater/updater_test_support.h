#pragma once
// Test helpers of the updater: keys and signatures made by Debian's `minisign` program, a fake
// update server on loopback, a stand-in executable and a shell that records its events.
// Header-only: used by the tests alone.

#include <fcntl.h>
#include <linux/fs.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/shell_interface.h"
#include "common/file.h"
#include "common/json.h"
#include "common/process.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "updater/update_service.h"

namespace kivo::updater_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kTarget = "linux-x86_64";

inline std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::string from_base64(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        ADD_FAILURE() << "not base64: " << text;
    }
    out.resize(length);
    return out;
}

inline std::string read_file(const fs::path& path) {
    auto bytes = read_file_bytes(path);
    return bytes ? *bytes : std::string("<" + bytes.error() + ">");
}

inline void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    std::string pubkey;  // base64 of the public-key file, as the build option holds it
};

struct SignOptions {
    bool legacy = false;  // the "Ed" algorithm, over the data itself
    std::optional<std::string> trusted_comment{};
};

// Keys and signatures made by the real `minisign` in a private folder. A missing program fails
// the test with a message saying so; nothing is skipped.
class Minisign {
  public:
    KeyPair make_key(const std::string& name) {
        KeyPair key{dir_.path() / (name + ".pub"), dir_.path() / (name + ".key"), {}};
        run({"-G", "-W", "-p", key.public_file.string(), "-s", key.secret_file.string()});
        key.pubkey = to_base64(read_file(key.public_file));
        return key;
    }

    // The base64 of the signature file, as a manifest carries it.
    std::string sign(const KeyPair& key, std::string_view data, const SignOptions& options = {}) {
        const fs::path file = dir_.path() / ("data-" + std::to_string(++files_));
        write_file(file, data);
        std::vector<std::string> args = {"-S", "-s", key.secret_file.string(), "-m", file.string()};
        if (options.legacy) args.push_back("-l");
        if (options.trusted_comment) {
            args.push_back("-t");
            args.push_back(*options.trusted_comment);
        }
        run(args);
        return to_base64(read_file(file.string() + ".minisig"));
    }

  private:
    void run(const std::vector<std::string>& args) {
        ProcessSpec spec;
        spec.program = "minisign";
        spec.args = args;
        spec.own_process_group = true;
        CaptureOptions options;
        options.timeout = 60s;
        auto ran = run_and_capture(spec, options);
        if (!ran) {
            FAIL() << "minisign could not be started (" << ran.error()
                   << "): the updater's tests make their keys and signatures with Debian's minisign program; "
                      "install it (scripts/packages.txt lists it)";
        }
        ASSERT_TRUE(ran->status.success()) << "minisign failed: " << ran->err;
    }

    test::TempDir dir_{"kivo-minisign-"};
    int files_ = 0;
};

// The signature file (base64) with its lines changed by `edit` (four lines, without breaks).
inline std::string edit_signature(const std::string& signature,
                                  const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines;
    std::istringstream in(from_base64(signature));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    edit(lines);
    std::string file;
    for (const auto& line : lines) file += line + "\n";
    return to_base64(file);
}

// The signature with the key id of its signature line replaced by the key file's.
inline std::string with_key_id_of(const std::string& signature, const KeyPair& key) {
    const std::string key_file = from_base64(key.pubkey);
    const std::string key_line = from_base64(key_file.substr(key_file.find('\n') + 1));
    return edit_signature(signature, [&](std::vector<std::string>& lines) {
        std::string sig = from_base64(lines[1]);
        sig.replace(2, 8, key_line.substr(2, 8));
        lines[1] = to_base64(sig);
    });
}

// A manifest offering `version`: the package address and signature under `platforms` for this
// target (and another platform), or at the top.
inline Json manifest(const std::string& version, const std::string& url, const std::string& signature,
                     bool platforms = true) {
    Json m = {{"version", version}, {"notes", "Fixes"}, {"pub_date", "2026-03-01T12:00:00Z"}};
    if (platforms) {
        m["platforms"] = {{"windows-x86_64", {{"url", url + ".msi"}, {"signature", "c2ln"}}},
                          {kTarget, {{"url", url}, {"signature", signature}}}};
    } else {
        m["url"] = url;
        m["signature"] = signature;
    }
    return m;
}

// An update endpoint on loopback: the manifest at /latest.json, the package at /kivo_desk.bin,
// 404 for everything else.
class FakeUpdateServer {
  public:
    FakeUpdateServer() {
        auto server = test::LoopbackServer::start(
            [this](const test::ReceivedRequest& request, test::ResponseWriter& out) { serve(request, out); });
        if (!server) {
            ADD_FAILURE() << server.error();
            return;
        }
        server_ = std::move(*server);
    }

    std::string endpoint() const { return url("/latest.json"); }
    std::string package_url() const { return url("/kivo_desk.bin"); }
    std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

    void set_manifest(int status, std::string body) {
        std::lock_guard lock(mutex_);
        manifest_status_ = status;
        manifest_ = std::move(body);
    }
    void set_manifest(const Json& m) { set_manifest(200, write_json(m)); }
    void set_package(std::string bytes) {
        std::lock_guard lock(mutex_);
        package_ = std::move(bytes);
    }
    // Runs before each package is sent, on the connection's thread.
    void set_before_package(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        before_package_ = std::move(hook);
    }
    // Answers the package request itself, in place of the package.
    void set_package_responder(std::function<void(test::ResponseWriter&)> responder) {
        std::lock_guard lock(mutex_);
        package_responder_ = std::move(responder);
    }

    std::vector<test::ReceivedRequest> requests() const { return server_->requests(); }
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
        return server_->wait_for_requests(count, limit);
    }
    std::size_t count(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : requests()) n += r.path == path;
        return n;
    }

  private:
    void serve(const test::ReceivedRequest& request, test::ResponseWriter& out) {
        std::unique_lock lock(mutex_);
        if (request.path == "/latest.json") {
            const int status = manifest_status_;
            const std::string body = manifest_;
            lock.unlock();
            out.send(status, status == 204 ? "" : body, {{"Content-Type", "application/json"}});
        } else if (request.path == "/kivo_desk.bin") {
            auto hook = before_package_;
            auto responder = package_responder_;
            const std::string body = package_;
            lock.unlock();
            if (hook) hook();
            if (responder) {
                responder(out);
            } else {
                out.send(200, body, {{"Content-Type", "application/octet-stream"}});
            }
        } else {
            lock.unlock();
            out.send(404, "Not Found", {{"Content-Type", "text/plain"}});
        }
    }

    std::mutex mutex_;
    int manifest_status_ = 204;
    std::string manifest_;
    std::string package_;
    std::function<void()> before_package_;
    std::function<void(test::ResponseWriter&)> package_responder_;
    // Last, so it is stopped, its connections' threads with it, before what they serve goes.
    std::unique_ptr<test::LoopbackServer> server_;
};

// A shell without a window that records the events sent to the page.
class RecordingShell final : public Shell {
  public:
    UiExecutor& ui() override { return ui_; }
    Result<void> build_context() override { return {}; }
    Result<int> run(ShellApp) override { return err("not run in tests"); }
    WebWindow* main_window() override { return nullptr; }
    Result<void> emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back(Json{std::string(event), payload});
        return {};
    }
    void exit(int) override {}

    // [[event, payload], ...]
    Json events() const {
        std::lock_guard lock(mutex_);
        return Json(events_);
    }

  private:
    LoopUiExecutor ui_;
    mutable std::mutex mutex_;
    std::vector<Json> events_;
};

// A stand-in for the installed program: an executable file alone in its folder.
class InstalledProgram {
  public:
    InstalledProgram() {
        fs::create_directory(folder());
        write_file(executable(), kOldProgram);
        fs::permissions(executable(), fs::perms(0755));
    }

    static constexpr std::string_view kOldProgram = "#!/bin/sh\necho old program\n";

    fs::path folder() const { return dir_.path() / "bin"; }
    fs::path executable() const { return folder() / "kivo_desk"; }
    std::string contents() const { return read_file(executable()); }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.insert(entry.path().filename().string());
        return names;
    }

  private:
    test::TempDir dir_{"kivo-installed-"};
};

// Makes a folder unwritable for this process while it lives: its mode for other users, and for
// root, who writes regardless of modes, the file system's immutable attribute. A folder that
// cannot be made so fails the test.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms(0555));
        if (::geteuid() != 0) return;
        int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
            ADD_FAILURE() << "cannot make " << folder_ << " immutable for root: " << os_error_text(errno);
        } else {
            immutable_ = true;
        }
        if (fd >= 0) ::close(fd);
    }
    ~ReadOnlyFolder() {
        if (immutable_) {
            int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        fs::permissions(folder_, fs::perms(0700));
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  private:
    fs::path folder_;
    bool immutable_ = false;
};

// Restarts asked of the updater, recorded instead of run.
struct RestartLog {
    std::mutex mutex;
    std::vector<std::pair<fs::path, std::vector<std::string>>> calls;

    RestartFn fn() {
        return [this](const fs::path& executable, const std::vector<std::string>& arguments) -> Result<void> {
            std::lock_guard lock(mutex);
            calls.emplace_back(executable, arguments);
            return {};
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

}  // namespace kivo::updater_test
