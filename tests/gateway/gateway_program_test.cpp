// The real kivo_gateway program, started with a temporary HOME and recording stand-ins first on
// PATH, spoken to over its WebSocket.

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/process.h"
#include "support/fake_model.h"
#include "support/raw_ws.h"
#include "support/standin.h"
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"

namespace kivo {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One run of the program; its standard output is collected line by line.
class Gateway {
  public:
    // fd_limit: started through sh with that limit on open descriptors. read_output false: its
    // standard output goes to a pipe that nobody reads.
    Gateway(const fs::path& home, const test::StandinFolder& standins, std::optional<int> fd_limit = {},
            std::map<std::string, std::optional<std::string>> env = {}, bool read_output = true) {
        test::TestProgramOptions options{.program = KIVO_GATEWAY_PATH, .read_stdout = true};
        options.env = std::move(env);
        if (fd_limit) {
            options.program = "sh";
            options.args = {"-c", "ulimit -n " + std::to_string(*fd_limit) + "; exec \"$0\"",
                            KIVO_GATEWAY_PATH};
        }
        options.env["HOME"] = home.string();
        for (const auto& [name, value] : standins.env()) options.env[name] = value;
        auto program = test::TestProgram::start(options);
        EXPECT_TRUE(program) << program.error();
        if (!program) return;
        program_.emplace(std::move(*program));
        if (!read_output) return;
        reader_ = std::thread([this] {
            for (;;) {
                auto line = program_->child().read_stdout_line();
                if (!line || line->status != Child::ReadStatus::line) break;
                std::lock_guard lock(mutex_);
                lines_.push_back(
                    line->line.substr(0, line->line.size() - (line->line.ends_with('\n') ? 1 : 0)));
            }
        });
    }
    ~Gateway() {
        if (!program_) return;
        (void)program_->child().kill(SIGKILL);
        if (reader_.joinable()) reader_.join();
    }

    // Waits until some line satisfies the test; answers whether one did.
    template <class Pred>
    bool wait_line_where(Pred pred, std::chrono::milliseconds limit = test::kEventWait) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(mutex_);
                for (const auto& l : lines_)
                    if (pred(l)) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool wait_line(const std::string& exact) {
        return wait_line_where([&](const std::string& l) { return l == exact; });
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool running() { return program_ && !wait_exit(std::chrono::milliseconds(0)); }
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit) {
        if (!program_) return std::nullopt;
        auto status = program_->child().wait_until(Clock::now() + limit);
        return status ? *status : std::nullopt;
    }
    test::TestProgram& program() { return *program_; }
    unsigned short port() {
        for (const auto& l : lines())
            if (l.rfind("  Bound to port ", 0) == 0)
                return static_cast<unsigned short>(std::stoi(l.substr(16)));
        return 0;
    }

  private:
    std::optional<test::TestProgram> program_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Client {
    explicit Client(unsigned short port) : ws(ioc) {
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // A missing reply fails the test instead of hanging it.
        timeval limit{10, 0};
        ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ws.handshake("localhost", "/");
        ws.text(true);
    }
    // A client that connects and completes its handshake, or nullptr.
    static std::unique_ptr<Client> try_connect(unsigned short port) {
        try {
            return std::make_unique<Client>(port);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    std::string read() {
        beast::flat_buffer buf;
        ws.read(buf);
        return beast::buffers_to_string(buf.data());
    }
    void send(const std::string& text) { ws.write(net::buffer(text)); }
    net::io_context ioc;
    websocket::stream<tcp::socket> ws;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

unsigned mode_of(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Holds a loopback port the way another program would.
struct PortHolder {
    explicit PortHolder(unsigned short port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    }
    ~PortHolder() { ::close(fd); }
    int fd;
    bool bound;
};

class GatewayProgram : public ::testing::Test {
  protected:
    std::string frame(const std::string& members, bool with_token = true) {
        std::string t = with_token ? R"(,"token":")" + token() + "\"" : "";
        return "{" + members + t + "}";
    }
    std::string token() { return read_file(home_.path() / ".kivo" / "gateway.token"); }

    test::TempDir home_{"kivo-gateway-home-"};
    test::StandinFolder standins_{{"osascript", "curl", "pbcopy", "screencapture", "hostname"}};
};

TEST_F(GatewayProgram, StartsWithBannerTokenAndPort) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    ASSERT_TRUE(gw.wait_line(""));
    auto lines = gw.lines();
    ASSERT_GE(lines.size(), 7u);
    const std::string rule = "═══════════════════════════════════════";
    std::string tok = token();
    ASSERT_EQ(tok.size(), 32u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{rule, "  Kivo Gateway", rule,
                                        "  Auth token: " + tok.substr(0, 4) + "..." + tok.substr(28),
                                        "  Bound to port 18790", "  Listening for connections...", ""}));
    EXPECT_EQ(mode_of(home_.path() / ".kivo"), 0700u);
    EXPECT_EQ(mode_of(home_.path() / ".kivo" / "gateway.token"), 0600u);

    // A probe that only opens and closes gets the welcome frame and makes two lines.
    {
        Client probe(gw.port());
        EXPECT_EQ(probe.read(), R"({"gateway":"local","type":"connected"})");
        probe.ws.close(websocket::close_code::normal);
    }
    EXPECT_TRUE(gw.wait_line_where(
        [](const std::string& l) { return l.rfind("[Gateway] Connected: 127.0.0.1:", 0) == 0; }));
    EXPECT_TRUE(gw.wait_line_where(
        [](const std::string& l) { return l.rfind("[Gateway] Disconnected: 127.0.0.1:", 0) == 0; }));
}

TEST_F(GatewayProgram, TokenIsReusedAcrossRuns) {
    fs::create_directories(home_.path() / ".kivo");
    std::ofstream(home_.path() / ".kivo" / "gateway.token") << "my-own-token-0123456789\n";
    ::chmod((home_.path() / ".kivo" / "gateway.token").c_str(), 0644);
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Auth token: my-o...6789"));
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    EXPECT_EQ(token(), "my-own-token-0123456789\n");
    EXPECT_EQ(mode_of(home_.path() / ".kivo" / "gateway.token"), 0600u);

    Client c(gw.port());
    c.read();
    c.send(R"({"type":"heartbeat","requestId":"h","token":"my-own-token-0123456789"})");
    EXPECT_EQ(c.read(), R"({"type":"heartbeat"})");
}

TEST_F(GatewayProgram, CommandsTokensAndFrames) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    Client c(gw.port());
    c.read();
    const std::string refused =
        R"({"type":"result","requestId":"r1","success":false,"output":"Unauthorized: missing or invalid access token"})";
    c.send(
        frame(R"("type":"command","requestId":"r1","command":"shell","args":{"command":"touch x"})", false));
    EXPECT_EQ(c.read(), refused);
    c.send(R"(["command","r1","shell",{"command":"touch x"}])");
    EXPECT_EQ(c.read(), refused);
    c.send("hello");
    c.send(R"(["command","r1"])");
    c.send(frame(R"("type":"chunk","requestId":"r1")"));
    c.send(frame(R"("type":"heartbeat","requestId":"h1")"));
    EXPECT_EQ(c.read(), R"({"type":"heartbeat"})");  // the dropped frames answered nothing
    c.send(frame(
        R"("type":"command","requestId":"r2","command":"shell","args":{"command":"printf 'h\u00e9'; echo warn >&2"})"));
    EXPECT_EQ(c.read(),
              "{\"type\":\"result\",\"requestId\":\"r2\",\"success\":true,\"output\":\"h\xC3\xA9\"}");
    c.send(frame(
        R"("type":"stream_start","requestId":"r3","command":"shell","args":{"command":"echo out; echo bad >&2; exit 1"})"));
    EXPECT_EQ(c.read(), R"({"type":"result","requestId":"r3","success":false,"output":"bad"})");
    c.send(frame(R"("type":"command","requestId":"r4","command":"SHELL")"));
    EXPECT_EQ(c.read(),
              R"({"type":"result","requestId":"r4","success":false,"output":"Unknown command: SHELL"})");
    c.send(frame(R"("type":"command","requestId":"r5","command":"get_system_info")"));
    EXPECT_EQ(
        c.read(),
        R"({"type":"result","requestId":"r5","success":true,"output":{"gateway":true,"hostname":"","os":"Linux","version":"0.2.0"}})");
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(GatewayProgram, InjectionProbesRunNothing) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    Client c(gw.port());
    c.read();
    const fs::path marker = home_.path() / "pwned";
    const std::string sh_probe = "'; touch " + marker.string() + "; '";
    const std::string as_probe = "\" & do shell script \"touch " + marker.string() + "\" & \"";
    auto send_command = [&](const std::string& id, const std::string& command, const Json& args) {
        Json f = Json::object();
        f["type"] = "command";
        f["requestId"] = id;
        f["command"] = command;
        f["args"] = args;
        f["token"] = token();
        c.send(write_json(f));
        return c.read();
    };
    send_command("w", "weather", Json{{"location", sh_probe}});
    send_command("c", "clipboard_write", Json{{"text", sh_probe}});
    send_command("n", "notify", Json{{"title", as_probe}, {"body", as_probe}});
    send_command("m", "imessage_send", Json{{"to", as_probe}, {"message", as_probe}});
    EXPECT_FALSE(fs::exists(marker));

    auto calls = standins_.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "curl");
    ASSERT_EQ(calls[0].argv.size(), 3u);
    EXPECT_EQ(calls[0].argv[1], "-s");
    EXPECT_EQ(calls[0].argv[2].rfind("https://wttr.in/'; touch %2F", 0), 0u) << calls[0].argv[2];
    EXPECT_EQ(calls[1].name, "pbcopy");
    EXPECT_EQ(calls[1].stdin_text, sh_probe + "\n");
    const std::string quoted = "\\\" & do shell script \\\"touch " + marker.string() + "\\\" & \\\"";
    EXPECT_EQ(calls[2].argv, (std::vector<std::string>{
                                 "osascript", "-e",
                                 "display notification \"" + quoted + "\" with title \"" + quoted + "\""}));
    EXPECT_EQ(calls[3].argv.at(2), "tell application \"Messages\"\nsend \"" + quoted + "\" to buddy \"" +
                                       quoted + "\" of service \"iMessage\"\nend tell");
}

TEST_F(GatewayProgram, StreamChatRelaysToTheModelServer) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    Client c(gw.port());
    c.read();
    const std::string chat = frame(
        R"("type":"command","requestId":"s1","command":"stream_chat","args":{"model":"m","messages":[]})");

    // Nothing on 11434: a failed result and no end frame.
    c.send(chat);
    std::string failed = c.read();
    EXPECT_EQ(
        failed.rfind(
            R"({"type":"result","requestId":"s1","success":false,"output":"Ollama connection failed: )", 0),
        0u)
        << failed;

    test::FakeModelScenario scenario;
    test::FakeReply reply = test::FakeReply::text("");
    reply.pieces = {"Hel", "lo ", "world"};
    scenario.replies["chat"] = {reply};
    auto server = test::FakeModelServer::start(scenario, 11434);
    ASSERT_TRUE(server) << server.error();
    c.send(chat);
    EXPECT_EQ(c.read(), R"({"type":"chunk","requestId":"s1","data":"Hel"})");
    EXPECT_EQ(c.read(), R"({"type":"chunk","requestId":"s1","data":"lo "})");
    EXPECT_EQ(c.read(), R"({"type":"chunk","requestId":"s1","data":"world"})");
    EXPECT_EQ(c.read(), R"({"requestId":"s1","type":"stream_end"})");
    // args travel as the JSON value they were read into: keys in byte order.
    EXPECT_EQ((*server)->requests("/api/chat").at(0).body, R"({"messages":[],"model":"m"})");
}

TEST_F(GatewayProgram, PortFallbackAndExitWhenAllAreTaken) {
    {
        PortHolder first(18790);
        ASSERT_TRUE(first.bound);
        Gateway gw(home_.path(), standins_);
        ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
        EXPECT_TRUE(gw.wait_line("  Port 18790 in use, trying next..."));
        EXPECT_EQ(gw.port(), 18791);
    }
    PortHolder a(18790), b(18791), c(18792), d(18793);
    ASSERT_TRUE(a.bound && b.bound && c.bound && d.bound);
    Gateway gw(home_.path(), standins_);
    auto status = gw.wait_exit(test::kEventWait);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // The output reader may still be catching up with a program that has already ended.
    for (int port : {18790, 18791, 18792, 18793})
        EXPECT_TRUE(gw.wait_line("  Port " + std::to_string(port) + " in use, trying next..."));
}

// Descriptors run out long before 1,000 connections do: half-open handshakes, handshakes never
// finished and connections beyond the cap must not bring the gateway down, and once they are gone
// a real client is served again.
TEST_F(GatewayProgram, SurvivesFloodsOfConnectionsWithFewDescriptors) {
    // The half-open attempts stay open together: this test needs some 520 descriptors itself.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < 1024 && own.rlim_max > own.rlim_cur) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, 1024);
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    ASSERT_GE(own.rlim_cur, 600u);
    Gateway gw(home_.path(), standins_, 256);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    std::vector<std::unique_ptr<test::RawWs>> half_open;
    for (int made = 0; made < 1000; ++made) {
        auto conn = std::make_unique<test::RawWs>(port, 10s);
        if (!conn->connected()) continue;  // refused: the gateway is gone, as the checks below tell
        std::string request;
        switch (made % 4) {
            case 0:
                break;  // connected, nothing sent
            case 1:
                request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websock";
                break;
            default:
                request = test::RawWs::upgrade_request();
                break;  // a whole handshake, answer never read
        }
        if (!request.empty()) (void)conn->send(request);
        if (made % 4 < 2) half_open.push_back(std::move(conn));  // the others close here
    }
    // One more, answered (closed at once beyond the cap) only once the gateway has come to it.
    (void)Client::try_connect(port);
    EXPECT_TRUE(gw.running()) << "the gateway ended during the flood";
    half_open.clear();

    // Closing the attempts gives their slots back; the last closes may still be on their way.
    std::unique_ptr<Client> c;
    for (int i = 0; i < 300 && gw.running() && !(c = Client::try_connect(port)); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(c) << "no client served after the flood";
    EXPECT_EQ(c->read(), R"({"gateway":"local","type":"connected"})");
    c->send(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(c->read(), R"({"type":"heartbeat"})");
    EXPECT_TRUE(gw.running());
}

// A web page of another site, and frames larger than any command needs.
TEST_F(GatewayProgram, RefusesForeignOriginsAndOversizedFrames) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    for (const auto& [origin, status] : std::vector<std::pair<std::string, std::string>>{
             {"https://evil.example", "403"}, {"app://localhost", "101"}}) {
        test::RawWs raw(gw.port(), 10s);
        ASSERT_TRUE(raw.connected());
        ASSERT_TRUE(raw.send(test::RawWs::upgrade_request("Origin: " + origin + "\r\n")));
        EXPECT_EQ(raw.read_head().substr(0, 12), "HTTP/1.1 " + status) << origin;
    }

    Client c(gw.port());
    c.read();
    c.ws.read_message_max(0);
    c.send(R"({"type":"heartbeat","requestId":")" + std::string(4 * 1024 * 1024, 'x') + "\"}");
    beast::flat_buffer buf;
    beast::error_code ec;
    c.ws.read(buf, ec);
    EXPECT_EQ(ec, websocket::error::closed) << ec.message() << " " << beast::buffers_to_string(buf.data());
    EXPECT_EQ(c.ws.reason().code, 1009);
}

// Run as root here: "another user" is uid 65534.
TEST_F(GatewayProgram, TokensOthersCouldHavePlantedAreNotTrusted) {
    const std::string planted = "planted-token-0123456789";
    struct Case {
        const char* name;
        std::function<void(const fs::path& kivo)> plant;
    };
    auto plant_file = [&](unsigned folder_mode, uid_t folder_owner, unsigned file_mode) {
        return [=](const fs::path& kivo) {
            fs::create_directories(kivo);
            std::ofstream(kivo / "gateway.token") << planted;
            ::chmod((kivo / "gateway.token").c_str(), file_mode);
            ::chmod(kivo.c_str(), folder_mode);
            ASSERT_EQ(::chown(kivo.c_str(), folder_owner, static_cast<gid_t>(-1)), 0);
        };
    };
    const Case cases[] = {
        {"token file writable by others", plant_file(0700, ::geteuid(), 0666)},
        {"data folder writable by others", plant_file(0777, ::geteuid(), 0600)},
        {"data folder of another user", plant_file(0755, 65534, 0644)},
        {"a FIFO",
         [](const fs::path& kivo) {
             fs::create_directories(kivo);
             ASSERT_EQ(::mkfifo((kivo / "gateway.token").c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home{"kivo-gateway-home-"};
        c.plant(home.path() / ".kivo");
        Gateway gw(home.path(), standins_);
        ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
        // The token is a fresh one: in the data folder when that is private, else in a private
        // folder of its own that the banner names.
        fs::path file = home.path() / ".kivo" / "gateway.token";
        for (const auto& l : gw.lines())
            if (l.rfind("  Token file: ", 0) == 0) file = l.substr(14);
        std::string tok = read_file(file);
        EXPECT_EQ(tok.size(), 32u) << tok;
        EXPECT_EQ(mode_of(file), 0600u);
        if (file.parent_path() != home.path() / ".kivo") fs::remove_all(file.parent_path());

        Client client(gw.port());
        client.read();
        client.send(R"({"type":"heartbeat","requestId":"p","token":")" + planted + "\"}");
        EXPECT_EQ(
            client.read(),
            R"({"type":"result","requestId":"p","success":false,"output":"Unauthorized: missing or invalid access token"})");
        client.send(R"({"type":"heartbeat","requestId":"t","token":")" + tok + "\"}");
        EXPECT_EQ(client.read(), R"({"type":"heartbeat"})");
    }
}

// A raw client past its upgrade, or nullptr. Its reads wait 60 s, above the gateway's own limits,
// so a reply that never comes fails the test.
std::unique_ptr<test::RawWs> raw_client(unsigned short port) {
    auto c = std::make_unique<test::RawWs>(port, 60s);
    if (!c->connected() || !c->upgrade(R"({"gateway":"local","type":"connected"})")) return nullptr;
    return c;
}

// Raises this process's limit on open descriptors to `wanted` where the hard limit allows (the
// gateway started after inherits it); answers the limit now.
rlim_t raise_descriptor_limit(rlim_t wanted) {
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < wanted && own.rlim_max > own.rlim_cur) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, wanted);
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    return own.rlim_cur;
}

// A field of a process's status, in KiB: VmRSS (resident now) or VmHWM (the peak so far).
long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Polls the resident size until it is under `limit_kib` or `within` has passed; answers the last.
long resident_kib_settling_under(pid_t pid, long limit_kib, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    long now = status_kib(pid, "VmRSS");
    while (now >= limit_kib && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        now = status_kib(pid, "VmRSS");
    }
    return now;
}

// Connections without the token that leave 4 MiB frames half sent fill the 64 MiB their frames may
// hold: a client that then connects and sends its command at once, the token in its first frame
// of 1 MB, gets its whole reply.
TEST_F(GatewayProgram, ATokenHoldersFirstFrameIsServedWhileTokenlessFramesFillTheirBound) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const std::string head = R"({"type":"heartbeat","requestId":")";
    const std::string filler = head + std::string(4 * 1024 * 1024 - head.size() - 2, 'x') + "\"}";
    std::vector<std::unique_ptr<test::RawWs>> fillers;
    for (int i = 0; i < 16; ++i) {
        fillers.push_back(raw_client(gw.port()));
        ASSERT_TRUE(fillers.back()) << i;
    }
    for (auto& c : fillers) {
        c->send_frame_head(filler.size() - 1, '\x01');
        c->send(std::string_view(filler).substr(0, filler.size() - 1));
        c->send_frame_head(4, '\x89');
        c->send("ping");
        ASSERT_EQ(c->read_frame().first, 10);
    }

    Client holder(gw.port());
    EXPECT_EQ(holder.read(), R"({"gateway":"local","type":"connected"})");
    holder.ws.read_message_max(0);
    const std::string id(1'000'000, 'k');
    holder.send(frame(R"("type":"command","requestId":")" + id +
                      R"(","command":"shell","args":{"command":"printf ok"})"));
    EXPECT_EQ(holder.read(), R"({"type":"result","requestId":")" + id + R"(","success":true,"output":"ok"})");
}

// With the descriptor limit 256, 192 idle connections without the token hold every slot (the cap
// is the limit less the 64 kept for commands and the relay, and the descriptors the gateway holds
// itself): the token holder still connects, taking the slot of the one least recently active, which
// is closed with 1008, and is served.
TEST_F(GatewayProgram, IdleConnectionsWithoutTheTokenAtTheCapLeaveTheTokenHolderASlot) {
    ASSERT_GE(raise_descriptor_limit(1024), 600u);
    Gateway gw(home_.path(), standins_, 256);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    std::vector<std::unique_ptr<test::RawWs>> idle;
    for (int i = 0; i < 192; ++i) {
        idle.push_back(raw_client(gw.port()));
        ASSERT_TRUE(idle.back()) << i;
    }
    Client holder(gw.port());
    EXPECT_EQ(holder.read(), R"({"gateway":"local","type":"connected"})");
    holder.send(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(holder.read(), R"({"type":"heartbeat"})");
    EXPECT_EQ(idle.front()->read_close_code(), 1008);
}

// Descriptors the process has open now: sockets, and the others.
struct Descriptors {
    std::size_t sockets = 0;
    std::size_t others = 0;
};
// Counted while the process is stopped: a count taken while it runs could take in both a
// descriptor closed during the count and one opened after.
Descriptors open_descriptors(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    auto all_stopped = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(proc / "task", ec), end; !ec && it != end; it.increment(ec)) {
            std::ifstream stat(it->path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto after_name = text.rfind(") ");
            if (after_name != std::string::npos && text.compare(after_name + 2, 1, "T") != 0) return false;
        }
        return true;
    };
    ::kill(pid, SIGSTOP);
    while (!all_stopped()) std::this_thread::yield();
    Descriptors open;
    std::error_code ec;
    for (fs::directory_iterator it(proc / "fd", ec), end; !ec && it != end; it.increment(ec))
        ++(fs::read_symlink(it->path(), ec).string().starts_with("socket:") ? open.sockets : open.others);
    ::kill(pid, SIGCONT);
    return open;
}

// Clients without the token that open connections as fast as they can, each upgraded and never
// read, with the descriptor limit 256: at the cap each newcomer takes the slot of the least
// recently active one, which is closed at once rather than waiting for an answer to its close
// that never comes. So the gateway's descriptors never pass the limit less the 64 kept for commands
// and the relay, and a token holder's commands, one after another meanwhile, all run. (Counted are
// its sockets and the others it had open before: a command's pipes and process descriptors come
// out of those 64.)
TEST_F(GatewayProgram, ConnectionsThatNeverReadKeepTheDescriptorsWithinTheLimit) {
    constexpr int kLimit = 256;
    constexpr int kThreads = 4;
    constexpr int kConnectionsEach = 6000;
    constexpr std::size_t kKeptEach = 200;  // the newest a client thread keeps open
    ASSERT_GE(raise_descriptor_limit(4096), kThreads * kKeptEach + 200);
    Gateway gw(home_.path(), standins_, kLimit);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    const pid_t pid = gw.program().child().pid();
    auto holder = raw_client(port);
    ASSERT_TRUE(holder);
    const std::string ok = R"({"type":"result","requestId":"c","success":true,"output":"ok"})";
    holder->send_text(
        frame(R"("type":"command","requestId":"c","command":"shell","args":{"command":"printf ok"})"));
    ASSERT_EQ(holder->read_frame().second, ok);

    std::atomic<int> flooding{kThreads};
    std::atomic<int> upgraded{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < kThreads; ++t) {
        flooders.emplace_back([&] {
            std::deque<std::unique_ptr<test::RawWs>> kept;
            for (int i = 0; i < kConnectionsEach; ++i) {
                auto c = std::make_unique<test::RawWs>(port, 10s);
                if (!c->connected() || !c->send(test::RawWs::upgrade_request())) continue;
                ++upgraded;
                kept.push_back(std::move(c));
                if (kept.size() > kKeptEach) kept.pop_front();
            }
            --flooding;
        });
    }
    // The gateway's descriptors, counted again and again while the clients flood it; between two
    // counts it runs a while, undisturbed.
    const std::size_t own = open_descriptors(pid).others;
    std::size_t most = 0;
    int samples = 0;
    std::thread counter([&] {
        while (flooding > 0) {
            most = std::max(most, open_descriptors(pid).sockets + own);
            ++samples;
            std::this_thread::sleep_for(5ms);
        }
    });
    int commands = 0;
    std::string wrong;
    while (flooding > 0 && wrong.empty()) {
        holder->send_text(
            frame(R"("type":"command","requestId":"c","command":"shell","args":{"command":"printf ok"})"));
        ++commands;
        if (auto reply = holder->read_frame().second; reply != ok) wrong = reply;
    }
    for (auto& t : flooders) t.join();
    counter.join();
    RecordProperty("most_descriptors", std::to_string(most));
    RecordProperty("descriptor_samples", std::to_string(samples));
    RecordProperty("holder_commands", std::to_string(commands));
    EXPECT_GT(upgraded, kThreads * static_cast<int>(kKeptEach));
    EXPECT_LE(most, static_cast<std::size_t>(kLimit - 64));
    EXPECT_GT(commands, 0);
    EXPECT_EQ(wrong, "") << "command " << commands;
}

// A flood from the gateway's first connection on: clients without the token open connections
// from four threads, each upgraded and never read, every thread keeping its newest 400 open, so
// newcomers take the slots of connections that live on any serving thread, the accepting one
// included, and that one may hold nothing else while it waits for such a connection to be closed.
// The gateway serves on through the flood, at a small descriptor limit and a larger one, and a
// token holder who comes while the flood's connections are still open has its commands run.
TEST_F(GatewayProgram, FloodsAtTheCapFromTheFirstConnectionOnLeaveTheGatewayServing) {
    constexpr int kThreads = 4;
    constexpr int kConnectionsEach = 10000;
    constexpr std::size_t kKeptEach = 400;
    ASSERT_GE(raise_descriptor_limit(4096), kThreads * kKeptEach + 200);
    const std::string command =
        R"("type":"command","requestId":"c","command":"shell","args":{"command":"printf ok"})";
    const std::string ok = R"({"type":"result","requestId":"c","success":true,"output":"ok"})";
    for (const int limit : {256, 1024}) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        Gateway gw(home_.path(), standins_, limit);
        ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
        const unsigned short port = gw.port();
        std::atomic<int> upgraded{0};
        // Each thread's newest connections stay open until the token holder is done.
        std::vector<std::deque<std::unique_ptr<test::RawWs>>> kept(kThreads);
        std::vector<std::thread> flooders;
        for (auto& mine : kept) {
            flooders.emplace_back([&upgraded, port, mine = &mine] {
                for (int i = 0; i < kConnectionsEach; ++i) {
                    auto c = std::make_unique<test::RawWs>(port, 10s);
                    if (!c->connected() || !c->send(test::RawWs::upgrade_request())) continue;
                    ++upgraded;
                    mine->push_back(std::move(c));
                    if (mine->size() > kKeptEach) mine->pop_front();
                }
            });
        }
        for (auto& t : flooders) t.join();
        EXPECT_GT(upgraded, kThreads * static_cast<int>(kKeptEach));
        ASSERT_TRUE(gw.running()) << "the gateway ended during the flood";

        auto holder = raw_client(port);
        ASSERT_TRUE(holder) << "no token holder served after the flood";
        for (int i = 0; i < 3; ++i) {
            holder->send_text(frame(command));
            EXPECT_EQ(holder->read_frame().second, ok) << i;
        }
        EXPECT_TRUE(gw.running());
    }
}

// Tokenless clients that come back in rounds of 100, each sending all but the last byte of a
// 4 MiB frame and never answering the close that most of them get: a closed connection gives its
// frame's bytes back at once, so the gateway's peak resident size stays near the 64 MiB bound.
TEST_F(GatewayProgram, RoundsOfIncompleteFramesKeepThePeakResidentSizeBounded) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "the resident size would be the sanitizer's shadow memory";
#endif
    constexpr int kRounds = 6;
    constexpr int kClients = 100;
    // The test's clients and the gateway's.
    ASSERT_GE(raise_descriptor_limit(2048), 2u * kRounds * kClients);
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    const std::string payload(4 * 1024 * 1024 - 1, 'x');

    std::mutex mutex;
    std::vector<std::unique_ptr<test::RawWs>> held;  // kept open to the end, never read
    int upgraded = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                auto c = raw_client(port);
                if (!c) return;
                // A gateway that stops reading fails the send instead of hanging it.
                timeval limit{test::kEventWait.count(), 0};
                ::setsockopt(c->fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                c->send_frame_head(payload.size() + 1);
                (void)c->send(payload);
                std::lock_guard lock(mutex);
                ++upgraded;
                held.push_back(std::move(c));
            });
        }
        for (auto& t : clients) t.join();
    }
    EXPECT_EQ(upgraded, kRounds * kClients);

    const long peak_kib = status_kib(gw.program().child().pid(), "VmHWM");
    ASSERT_GT(peak_kib, 0);
    RecordProperty("peak_resident_kib", std::to_string(peak_kib));
    EXPECT_LT(peak_kib * 1024, 128 * 1024 * 1024) << "peak resident size " << peak_kib << " kB";

    // And the gateway still serves.
    auto c = raw_client(port);
    ASSERT_TRUE(c);
    c->send_text(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"heartbeat"})");
}

// A 4 MiB frame: `head`, then an array of empty objects as its last member, as many as fit or
// `most`, then white space.
std::string frame_of_empty_objects(const std::string& head, std::size_t most = SIZE_MAX) {
    std::string frame = head + "[{}";
    for (std::size_t n = 1; n < most && frame.size() + 5 <= 4 * 1024 * 1024; ++n) frame += ",{}";
    frame += "]}";
    frame.resize(4 * 1024 * 1024, ' ');
    return frame;
}

// Clients that each send `frame` at once, from a thread of their own; replies are read once all
// have sent. Answers the clients, still open, and how many got each outcome: the reply, "close:"
// and the status (1013 when too much was held at once), "ended" (the gateway closed while the
// client still sent) or "not served".
std::pair<std::vector<std::unique_ptr<Client>>, std::map<std::string, int>> send_burst(
    unsigned short port, int count, const std::string& frame) {
    std::vector<std::unique_ptr<Client>> clients(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            auto c = Client::try_connect(port);
            beast::flat_buffer welcome;
            beast::error_code ec;
            if (!c || (c->ws.read(welcome, ec), ec)) return;
            // A gateway that stops reading fails the send instead of hanging it.
            timeval limit{test::kEventWait.count(), 0};
            ::setsockopt(c->ws.next_layer().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            c->ws.write(net::buffer(frame), ec);
            clients[static_cast<std::size_t>(i)] = std::move(c);
        });
    }
    for (auto& t : threads) t.join();
    std::map<std::string, int> outcomes;
    for (auto& c : clients) {
        if (!c) {
            ++outcomes["not served"];
            continue;
        }
        beast::flat_buffer buf;
        beast::error_code ec;
        c->ws.read(buf, ec);
        if (!ec)
            ++outcomes[beast::buffers_to_string(buf.data())];
        else if (ec == websocket::error::closed)
            ++outcomes["close:" + std::to_string(c->ws.reason().code)];
        else
            ++outcomes["ended"];
    }
    return {std::move(clients), std::move(outcomes)};
}

// Tokenless clients in two bursts, none reading while the burst sends: 20 that each send one
// 4 MiB frame whose args are some 1.4 million empty objects, then 200 whose requestId fills a 4 MiB
// frame. Frames are checked before their args are built, parsed in turns, and their replies bounded
// (a refusal echoing such a requestId is far more than a connection without the token may have
// waiting): the gateway's peak resident size stays under 192 MiB through both bursts, and once the
// clients have left its resident size comes back under 96 MiB.
TEST_F(GatewayProgram, TokenlessBurstsOfLargeFramesKeepTheResidentSizeBounded) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "the resident size would be the sanitizer's shadow memory";
#endif
    // Each client needs its socket and its I/O context's descriptors.
    ASSERT_GE(raise_descriptor_limit(4096), 1200u);
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    const pid_t pid = gw.program().child().pid();
    constexpr std::size_t kFrame = 4 * 1024 * 1024;
    const std::string refusal_tail =
        R"(","success":false,"output":"Unauthorized: missing or invalid access token"})";

    const std::string args_frame = frame_of_empty_objects(R"({"type":"command","requestId":"r","args":)");
    const std::string id_head = R"({"type":"command","requestId":")";
    const std::string id(kFrame - id_head.size() - 2, 'x');
    const std::string id_frame = id_head + id + "\"}";
    ASSERT_EQ(id_frame.size(), kFrame);

    auto [args_clients, args_outcomes] = send_burst(port, 20, args_frame);
    const std::string args_refusal = R"({"type":"result","requestId":"r)" + refusal_tail;
    EXPECT_GE(args_outcomes[args_refusal], 1);
    for (const auto& [outcome, n] : args_outcomes)
        EXPECT_TRUE(outcome == args_refusal || outcome == "close:1008" || outcome == "close:1013" ||
                    outcome == "ended")
            << outcome.substr(0, 100) << " (" << n << ")";

    auto [id_clients, id_outcomes] = send_burst(port, 200, id_frame);
    EXPECT_GE(id_outcomes["close:1008"], 1);
    for (const auto& [outcome, n] : id_outcomes)
        EXPECT_TRUE(outcome == "close:1008" || outcome == "close:1013" || outcome == "ended")
            << outcome.substr(0, 100) << " (" << n << ")";

    const long peak_kib = status_kib(pid, "VmHWM");
    RecordProperty("peak_resident_kib", std::to_string(peak_kib));
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 192 * 1024) << "peak resident size " << peak_kib << " kB";

    args_clients.clear();
    id_clients.clear();
    const long left_kib = resident_kib_settling_under(pid, 96 * 1024, test::kEventWait);
    RecordProperty("resident_after_kib", std::to_string(left_kib));
    EXPECT_LT(left_kib, 96 * 1024) << "resident size " << left_kib << " kB after the clients left";

    auto c = raw_client(port);
    ASSERT_TRUE(c);
    c->send_text(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"heartbeat"})");
}

// Clients without the token, each on a thread of its own, sending until ended: each waits for the
// gateway on a socket that end() shuts down.
class TokenlessFlood {
  public:
    ~TokenlessFlood() { end(); }

    // `send` runs on a new connection, again and again, with a new one whenever the last one ends.
    void add(unsigned short port, std::function<void(test::RawWs&)> send) {
        threads_.emplace_back([this, port, send] {
            while (!ending_) {
                auto c = raw_client(port);
                if (!c || !watch(c->fd())) continue;
                // A gateway that stops reading fails the send instead of hanging it.
                timeval limit{test::kEventWait.count(), 0};
                ::setsockopt(c->fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                send(*c);
                ++rounds_;
                std::lock_guard lock(mutex_);
                open_.erase(c->fd());
            }
        });
    }
    // Connections ended (or frames answered) so far.
    int rounds() const { return rounds_; }
    void end() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

  private:
    bool watch(int fd) {
        std::lock_guard lock(mutex_);
        if (ending_) return false;
        open_.insert(fd);
        return true;
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::set<int> open_;
    std::atomic<bool> ending_{false};
    std::atomic<int> rounds_{0};
};

// A token holder's client that connects and sends its command at once, in a first frame of 4 MB
// whose token comes before its args, is served every time, whatever clients without the token do
// meanwhile: 24 leaving 4 MiB frames half sent (16 fill their bound), each closed to make room for
// another's and then sending again; or 16 sending frames of 4 MiB of args one after another, which
// wait for their turn to be checked, beside 4 leaving theirs half sent. The command's bytes hold
// the token from its first piece, so they count in the holders' bound and its turn is a holder's.
TEST_F(GatewayProgram, ATokenHoldersFirstLargeCommandIsServedBesideTokenlessFloods) {
    ASSERT_GE(raise_descriptor_limit(1024), 200u);
    constexpr std::size_t kFrame = 4 * 1024 * 1024;
    const std::string half_sent(kFrame - 1, 'x');
    const std::string args_frame = frame_of_empty_objects(R"({"type":"command","requestId":"t","args":)");
    struct Case {
        const char* name;
        int half_senders;
        int args_senders;
    };
    const Case cases[] = {{"half-sent frames", 24, 0}, {"args frames waiting for their turn", 4, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gateway gw(home_.path(), standins_);
        ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
        const unsigned short port = gw.port();
        TokenlessFlood flood;
        for (int i = 0; i < c.half_senders; ++i) {
            flood.add(port, [&](test::RawWs& ws) {
                ws.send_frame_head(kFrame);
                if (ws.send(half_sent)) (void)ws.read_frame();  // until it is closed
            });
        }
        for (int i = 0; i < c.args_senders; ++i) {
            flood.add(port, [&](test::RawWs& ws) {
                while (ws.send_frame_head(args_frame.size()),
                       ws.send(args_frame) && ws.read_frame().first == 1) {
                }
            });
        }
        // Under way: their frames have come in numbers.
        const auto end = std::chrono::steady_clock::now() + test::kEventWait;
        while (flood.rounds() < 32 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(flood.rounds(), 32);

        for (int i = 0; i < 5; ++i) {
            const std::string id = "r" + std::to_string(i);
            const std::string head = R"({"type":"command","requestId":")" + id +
                                     R"(","command":"shell","token":")" + token() +
                                     R"(","args":{"command":"printf ok","pad":")";
            const std::string first = head + std::string(4'000'000 - head.size() - 3, 'p') + "\"}}";
            ASSERT_EQ(first.size(), 4'000'000u);
            // Its reply waits for as long as any event: it may come late on a loaded machine.
            test::RawWs holder(port, test::kEventWait);
            ASSERT_TRUE(holder.connected() && holder.upgrade(R"({"gateway":"local","type":"connected"})"))
                << i;
            holder.send_text(first);
            EXPECT_EQ(holder.read_frame().second,
                      R"({"type":"result","requestId":")" + id + R"(","success":true,"output":"ok"})")
                << i;
        }
    }
}

// Token holders that each send one 4 MiB frame whose args are 350,000 empty objects, all at once.
// Built, such args take several times the frame's size, and they are built for only 16 MiB of
// frames at a time: the peak resident size stays under 384 MiB (some 220 MB; were all 16 built at
// once, 500 MB and more). Once all are answered, the heap they took goes back to the system (under
// 64 MiB; kept, it would be some 150 MB).
TEST_F(GatewayProgram, TokenHoldersLargeArgsAreBuiltInTurnsAndTheirHeapGoesBack) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "the resident size would be the sanitizer's shadow memory";
#endif
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const pid_t pid = gw.program().child().pid();
    // 16 frames of 4 MiB fill the 64 MiB bound on frames not yet parsed: none is refused.
    constexpr int kClients = 16;
    constexpr std::size_t kObjects = 350'000;
    auto [clients, outcomes] =
        send_burst(gw.port(), kClients,
                   frame_of_empty_objects(R"({"type":"command","requestId":"r","command":"none","token":")" +
                                              token() + R"(","args":)",
                                          kObjects));
    EXPECT_EQ(
        outcomes[R"({"type":"result","requestId":"r","success":false,"output":"Unknown command: none"})"],
        kClients);

    const long peak_kib = status_kib(pid, "VmHWM");
    RecordProperty("peak_resident_kib", std::to_string(peak_kib));
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 384 * 1024) << "peak resident size " << peak_kib << " kB";
    const long left_kib = resident_kib_settling_under(pid, 64 * 1024, test::kEventWait);
    RecordProperty("resident_after_kib", std::to_string(left_kib));
    EXPECT_LT(left_kib, 64 * 1024) << "resident size " << left_kib << " kB once all were answered";
}

// Tokenless clients that pipeline frames and never read, each frame refused with a reply that
// echoes its requestId: 40 with requestIds of 60 kB, then 24 with requestIds of 20 kB. A connection
// that has not shown the token may have only a little of its replies waiting, so they cannot take
// the bound on replies from the token holder, whose commands printing 1 kB to 4 MB each get their
// whole reply meanwhile; and each of them is closed with 1008 for the replies it leaves waiting
// (logged as such, not as one whose replies are not taken, the close after 30 seconds that has
// the same status). A client reads only once the gateway has logged that it closes it: the close
// frame waits behind the replies the client did not take.
TEST_F(GatewayProgram, TokenlessClientsThatDoNotReadLeaveTheTokenHolderItsReplies) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    // The log may hold lines of earlier runs, whose connections had the same ports.
    const std::size_t log_start = gw.program().log_text().size();
    auto holder = Client::try_connect(port);
    ASSERT_TRUE(holder);
    holder->read();
    holder->ws.read_message_max(0);

    struct Flood {
        int clients;
        std::size_t id_bytes;
    };
    const Flood floods[] = {{40, 60'000}, {24, 20'000}};
    struct Flooder {
        std::unique_ptr<test::RawWs> c;
        std::string closing;  // how the gateway's log line begins when it closes this one
        std::string why;      // the rest of that line
        int close_code = 0;   // the status of the close frame that came, if one did
        std::thread sender, reader;
    };
    std::vector<Flooder> flooders(40 + 24);
    for (auto& f : flooders) {
        f.c = raw_client(port);
        ASSERT_TRUE(f.c);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(f.c->fd(), reinterpret_cast<sockaddr*>(&local), &length);
        f.closing = "[Gateway] Closing 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) + ": ";
        // A gateway that stops reading fails the send instead of hanging it.
        timeval limit{test::kEventWait.count(), 0};
        ::setsockopt(f.c->fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    auto flooder = flooders.begin();
    for (const auto& flood : floods) {
        const std::string refused =
            R"({"type":"heartbeat","requestId":")" + std::string(flood.id_bytes, 'x') + "\"}";
        for (int i = 0; i < flood.clients; ++i, ++flooder) {
            Flooder& f = *flooder;
            // Until the gateway takes no more: the send fails once the reader has shut the socket
            // down, or at its time limit.
            f.sender = std::thread([&f, refused] {
                for (;;) {
                    f.c->send_frame_head(refused.size());
                    if (!f.c->send(refused)) return;
                }
            });
            f.reader = std::thread([&f, &gw, log_start] {
                const auto end = std::chrono::steady_clock::now() + test::kEventWait;
                bool closing = false;
                while (!closing && std::chrono::steady_clock::now() < end) {
                    const std::string log = gw.program().log_text();
                    const auto at = log.find(f.closing, log_start);
                    closing = at != std::string::npos && log.find('\n', at) != std::string::npos;
                    if (closing) {
                        const auto from = at + f.closing.size();
                        f.why = log.substr(from, log.find('\n', from) - from);
                    } else {
                        std::this_thread::sleep_for(20ms);
                    }
                }
                if (closing) {
                    // Its refusals (a text frame and continuations each), then the close.
                    std::pair<int, std::string> got;
                    do got = f.c->read_frame();
                    while (got.first == 0 || got.first == 1);
                    if (got.first == 8 && got.second.size() >= 2)
                        f.close_code = static_cast<unsigned char>(got.second[0]) << 8 |
                                       static_cast<unsigned char>(got.second[1]);
                }
                // Ends a send still waiting for the gateway to read.
                ::shutdown(f.c->fd(), SHUT_RDWR);
            });
        }
    }

    for (std::size_t bytes : {1'000, 100'000, 1'000'000, 4'000'000}) {
        const std::string id = "k" + std::to_string(bytes);
        Json f = Json::object();
        f["type"] = "command";
        f["requestId"] = id;
        f["command"] = "shell";
        f["args"] = Json{{"command", "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' a"}};
        f["token"] = token();
        beast::error_code ec;
        holder->ws.write(net::buffer(write_json(f)), ec);
        beast::flat_buffer reply;
        if (!ec) holder->ws.read(reply, ec);
        const std::string got = ec ? "error: " + ec.message() : beast::buffers_to_string(reply.data());
        const std::string whole = R"({"type":"result","requestId":")" + id +
                                  R"(","success":true,"output":")" + std::string(bytes, 'a') + "\"}";
        EXPECT_TRUE(got == whole) << bytes << " bytes: " << got.substr(0, 200);
    }

    for (auto& f : flooders) {
        f.reader.join();
        f.sender.join();
    }
    for (const auto& f : flooders) {
        EXPECT_EQ(f.why, "too many replies wait to be sent") << f.closing;
        EXPECT_EQ(f.close_code, 1008) << f.closing;
    }
}

// 4,000 connections that each sent one binary frame of 200 KiB and then sit idle: none keeps a
// large read buffer, and the memory the frames passed through goes back to the system, while they
// idle and after they leave. (Were each to keep the buffer its frame was read through, they would
// hold some 60 MB more.)
TEST_F(GatewayProgram, IdleConnectionsAfterLargeFramesKeepLittle) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "the resident size would be the sanitizer's shadow memory";
#endif
    constexpr int kConnections = 4000;
    // The test's clients and the gateway's connections, each in its own process.
    ASSERT_GE(raise_descriptor_limit(8192), static_cast<rlim_t>(kConnections + 200));
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    const unsigned short port = gw.port();
    const pid_t pid = gw.program().child().pid();
    const std::string payload(200 * 1024, 'b');
    std::vector<std::unique_ptr<test::RawWs>> idle;
    for (int i = 0; i < kConnections; ++i) {
        auto c = raw_client(port);
        ASSERT_TRUE(c) << "connection " << i << " was not served";
        int one = 1;  // the ping goes out at once, not after the frame's last bytes are acknowledged
        ::setsockopt(c->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c->send_frame_head(payload.size(), '\x82');
        c->send(payload);
        // The pong tells that the gateway has read the whole frame.
        c->send_frame_head(4, '\x89');
        c->send("ping");
        ASSERT_EQ(c->read_frame().first, 10) << "connection " << i;
        idle.push_back(std::move(c));
    }
    const long idle_kib = resident_kib_settling_under(pid, 64 * 1024, test::kEventWait);
    RecordProperty("resident_idle_kib", std::to_string(idle_kib));
    EXPECT_LT(idle_kib, 64 * 1024) << "resident size " << idle_kib << " kB while they idle";

    idle.clear();
    const long left_kib = resident_kib_settling_under(pid, 64 * 1024, test::kEventWait);
    RecordProperty("resident_after_kib", std::to_string(left_kib));
    EXPECT_LT(left_kib, 64 * 1024) << "resident size " << left_kib << " kB after they left";
}

// A client that sends a frame's header and nothing more is closed with 1008 once the frame time
// limit (30 s) has passed since that header.
TEST_F(GatewayProgram, AFrameThatSentOnlyItsHeaderIsClosedAtTheTimeLimit) {
    Gateway gw(home_.path(), standins_);
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    auto c = std::make_unique<test::RawWs>(gw.port(), 30s + test::kEventWait);
    ASSERT_TRUE(c->connected() && c->upgrade(R"({"gateway":"local","type":"connected"})"));
    c->send_frame_head(100);
    EXPECT_EQ(c->read_close_code(), 1008);
}

// The console's output piped into a program that never reads it: the gateway goes on serving,
// and the lines it could not write are counted.
TEST_F(GatewayProgram, AConsoleThatIsNotReadStallsNothing) {
    Gateway gw(home_.path(), standins_, {}, {}, false);
    // The start-up lines are read, and then nothing more.
    unsigned short port = 0;
    for (;;) {
        auto line = gw.program().read_line(test::kEventWait);
        ASSERT_TRUE(line) << gw.program().log_text();
        if (line->starts_with("  Bound to port "))
            port = static_cast<unsigned short>(std::stoi(line->substr(16)));
        if (*line == "  Listening for connections...") break;
    }
    auto c = raw_client(port);
    ASSERT_TRUE(c);
    // Each connection writes two lines. Before any is dropped, the pipe (64 KiB: at most about
    // 2,200 of these lines), the batch the log thread holds while its write waits (up to the
    // queue's 4,096 lines) and the queue itself (4,096) fill: 6,000 connections pass all three
    // however the log thread's batches happen to fall.
    for (int i = 0; i < 6000; ++i) {
        ASSERT_TRUE(raw_client(port)) << "connection " << i << " was not served";
    }
    c->send_text(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"heartbeat"})");

    // Once the output is read again, the count of dropped lines follows on standard error.
    auto dropped_noted = [&] {
        return gw.program().log_text().find("[Gateway] Log lines dropped: ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + test::kEventWait;
    while (!dropped_noted() && std::chrono::steady_clock::now() < deadline)
        (void)gw.program().read_line(100ms);
    EXPECT_TRUE(dropped_noted()) << gw.program().log_text();
}

// No worker thread can be started: command and chat frames get their failure answer, and the
// connection goes on as before.
TEST_F(GatewayProgram, WithoutAWorkerThreadFramesGetTheBusyAnswer) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "a preloaded library does not mix with the sanitizer's runtime";
#endif
    const fs::path flag = home_.path() / "no-threads";
    Gateway gw(home_.path(), standins_, {},
               {{"LD_PRELOAD", KIVO_NO_THREADS_PATH}, {"KIVO_TEST_NO_THREADS", flag.string()}});
    ASSERT_TRUE(gw.wait_line("  Listening for connections..."));
    auto c = raw_client(gw.port());
    ASSERT_TRUE(c);
    std::ofstream(flag) << "";
    const std::string busy =
        R"(","success":false,"output":"Gateway busy: no worker thread could be started"})";
    c->send_text(
        frame(R"("type":"command","requestId":"b1","command":"shell","args":{"command":"echo hi"})"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"result","requestId":"b1)" + busy);
    c->send_text(frame(R"("type":"command","requestId":"b2","command":"stream_chat","args":{})"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"result","requestId":"b2)" + busy);
    c->send_text(frame(R"("type":"heartbeat","requestId":"h")"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"heartbeat"})");

    fs::remove(flag);
    c->send_text(
        frame(R"("type":"command","requestId":"b3","command":"shell","args":{"command":"echo hi"})"));
    EXPECT_EQ(c->read_frame().second, R"({"type":"result","requestId":"b3","success":true,"output":"hi"})");
    c.reset();
    EXPECT_TRUE(gw.wait_line_where(
        [](const std::string& l) { return l.rfind("[Gateway] Disconnected: 127.0.0.1:", 0) == 0; }));
}

}  // namespace
}  // namespace kivo
