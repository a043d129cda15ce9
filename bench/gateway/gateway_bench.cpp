// kivo_gateway under load: heartbeat round trips over 1 and 100 connections (driven from a few
// client threads), the memory of 1,000 idle connections, of 20 connections after a frame of
// almost 4 MiB each and of 20 tokenless frames of 4 MiB of args at once, and a relayed chat beside
// a direct request to the same fake model server, a token holder's command of 4 MiB of args
// alone and beside 16 connections without the token sending such frames, and a new client's first
// frame of 1 MB beside token holders sending frames of 4 MiB of args.
// Runs the real program on its fixed ports (18790-18793) and the fake model server on 11434.
// KIVO_GATEWAY_BENCH_PROGRAM names another build of the program to measure (an older one, for
// comparison).

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>

#include "common/http.h"
#include "common/process.h"
#include "support/fake_model.h"
#include "support/temp_home.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct GatewayRun {
    GatewayRun() {
        kivo::ProcessSpec spec;
        const char* other = std::getenv("KIVO_GATEWAY_BENCH_PROGRAM");
        spec.program = other && *other ? other : KIVO_GATEWAY_PATH;
        spec.env["HOME"] = home.path().string();
        child.emplace(std::move(
            kivo::Child::spawn(spec, kivo::Stdio::null, kivo::Stdio::pipe, kivo::Stdio::null).value()));
        for (;;) {
            auto line = child->read_stdout_line();
            if (!line || line->status != kivo::Child::ReadStatus::line) std::abort();
            if (line->line.rfind("  Bound to port ", 0) == 0)
                port = static_cast<unsigned short>(std::stoi(line->line.substr(16)));
            if (line->line == "  Listening for connections...\n") break;
        }
        std::ifstream in(home.path() / ".kivo" / "gateway.token");
        std::getline(in, token);
    }
    ~GatewayRun() {
        (void)child->kill(SIGKILL);
        (void)child->wait();
    }
    long rss_kib() const { return status_kib("VmRSS"); }
    long peak_rss_kib() const { return status_kib("VmHWM"); }
    long status_kib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(child->pid()) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        return 0;
    }
    // The program's processor time so far (user and system), in microseconds.
    double cpu_us() const {
        std::ifstream in("/proc/" + std::to_string(child->pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stod(field);  // utime, stime
        return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    kivo::test::TempDir home{"kivo-gateway-bench-"};
    std::optional<kivo::Child> child;
    unsigned short port = 0;
    std::string token;
};

// This process's processor time so far (every thread, user and system), in microseconds.
double own_cpu_us() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

struct Client {
    Client(net::io_context& ioc, unsigned short port) : ws(ioc) {
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        ws.handshake("localhost", "/");
        ws.text(true);
        read();  // welcome
    }
    std::string read() {
        buf.clear();
        ws.read(buf);
        return beast::buffers_to_string(buf.data());
    }
    void send(const std::string& text) { ws.write(net::buffer(text)); }
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buf;
};

// The connections are driven as independent peers are: from a few client threads, each sending a
// heartbeat on every connection of its share and then reading and checking every answer, round
// after round, without waiting for the others; the first share is driven by the benchmark's own
// thread, one round per iteration. Every heartbeat answered while the iterations run is counted.
// One thread driving all 100 spent about as much processor time per heartbeat as the gateway, and
// would measure itself.
constexpr int kClientThreads = 4;

void BM_HeartbeatRoundTrip(benchmark::State& state) {
    GatewayRun gateway;
    const int connections = static_cast<int>(state.range(0));
    const int drivers = std::min(connections, kClientThreads);
    struct Share {
        net::io_context ioc;
        std::vector<std::unique_ptr<Client>> clients;
    };
    std::vector<std::unique_ptr<Share>> shares;
    for (int d = 0; d < drivers; ++d) shares.push_back(std::make_unique<Share>());
    for (int i = 0; i < connections; ++i) {
        Share& share = *shares[static_cast<std::size_t>(i % drivers)];
        share.clients.push_back(std::make_unique<Client>(share.ioc, gateway.port));
    }
    const std::string frame = R"({"type":"heartbeat","requestId":"b","token":")" + gateway.token + "\"}";
    std::atomic<bool> wrong_answer{false};
    auto round = [&](Share& share) {
        for (auto& c : share.clients) c->send(frame);
        for (auto& c : share.clients)
            if (c->read() != R"({"type":"heartbeat"})") wrong_answer = true;
    };
    std::atomic<bool> counting{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> counted{0};  // answered on the other threads while counting
    std::vector<std::thread> others;
    for (int d = 1; d < drivers; ++d) {
        others.emplace_back([&, d] {
            Share& share = *shares[static_cast<std::size_t>(d)];
            while (!stopping) {
                round(share);
                if (counting) counted += static_cast<std::int64_t>(share.clients.size());
            }
        });
    }
    const double cpu_before = gateway.cpu_us();
    const double clients_before = own_cpu_us();
    counting = true;
    for (auto _ : state) round(*shares.front());
    counting = false;
    const double cpu_after = gateway.cpu_us();
    const double clients_after = own_cpu_us();
    stopping = true;
    for (auto& t : others) t.join();
    if (wrong_answer) state.SkipWithError("a heartbeat was not answered with the heartbeat reply");
    const std::int64_t answered =
        state.iterations() * static_cast<std::int64_t>(shares.front()->clients.size()) + counted.load();
    state.SetItemsProcessed(answered);
    // The gateway's own processor time per heartbeat: less at the mercy of a loaded machine than
    // the rate, which also holds the clients' time and both sides' waits.
    const auto items = static_cast<double>(answered);
    state.counters["gateway_cpu_us_per_item"] = (cpu_after - cpu_before) / items;
    // And the clients' (all their threads): when it comes near the period of the rate, the rate
    // measures the clients.
    state.counters["clients_cpu_us_per_item"] = (clients_after - clients_before) / items;
}
BENCHMARK(BM_HeartbeatRoundTrip)->Arg(1)->Arg(100)->UseRealTime();

void BM_IdleConnectionsMemory(benchmark::State& state) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);  // the gateway inherits it
    for (auto _ : state) {
        GatewayRun gateway;
        net::io_context ioc;
        long before = gateway.rss_kib();
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < state.range(0); ++i)
            clients.push_back(std::make_unique<Client>(ioc, gateway.port));
        long after = gateway.rss_kib();
        state.counters["rss_before_KiB"] = static_cast<double>(before);
        state.counters["rss_after_KiB"] = static_cast<double>(after);
        state.counters["KiB_per_connection"] =
            static_cast<double>(after - before) / static_cast<double>(state.range(0));
    }
}
BENCHMARK(BM_IdleConnectionsMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Tokenless frames of almost 4 MiB (the most the gateway takes) on 20 connections, each answered
// with a refusal: what stays in memory once they are handled.
void BM_LargeFramesMemory(benchmark::State& state) {
    for (auto _ : state) {
        GatewayRun gateway;
        net::io_context ioc;
        long before = gateway.rss_kib();
        const std::string frame = R"({"type":"heartbeat","requestId":"big","pad":")" +
                                  std::string(4 * 1024 * 1024 - 100, 'x') + "\"}";
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < state.range(0); ++i) {
            clients.push_back(std::make_unique<Client>(ioc, gateway.port));
            clients.back()->send(frame);
            benchmark::DoNotOptimize(clients.back()->read());
        }
        long after = gateway.rss_kib();
        state.counters["rss_before_KiB"] = static_cast<double>(before);
        state.counters["rss_after_KiB"] = static_cast<double>(after);
    }
}
BENCHMARK(BM_LargeFramesMemory)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// Tokenless frames of 4 MiB whose args are some 1.4 million empty objects, sent at once on 20
// connections, each answered with a refusal: the gateway's peak resident size, and its resident
// size a second after the clients have left.
void BM_TokenlessArgsFramesMemory(benchmark::State& state) {
    std::string frame = R"({"type":"command","requestId":"r","args":[{})";
    while (frame.size() + 5 <= 4 * 1024 * 1024) frame += ",{}";
    frame += "]}";
    for (auto _ : state) {
        GatewayRun gateway;
        long before = gateway.rss_kib();
        std::vector<std::thread> clients;
        for (int i = 0; i < state.range(0); ++i) {
            clients.emplace_back([&] {
                net::io_context ioc;
                Client client(ioc, gateway.port);
                beast::error_code ec;
                client.ws.write(net::buffer(frame), ec);
                client.ws.read(client.buf, ec);  // the refusal, or a close when too much was held
            });
        }
        for (auto& t : clients) t.join();
        long peak = gateway.peak_rss_kib();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["rss_before_KiB"] = static_cast<double>(before);
        state.counters["peak_rss_KiB"] = static_cast<double>(peak);
        state.counters["rss_after_KiB"] = static_cast<double>(gateway.rss_kib());
    }
}
BENCHMARK(BM_TokenlessArgsFramesMemory)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// An array of empty objects of about `bytes`.
std::string empty_objects(std::size_t bytes) {
    std::string args = "[{}";
    while (args.size() + 3 < bytes) args += ",{}";
    return args + "]";
}

// A token holder's command with 4 MiB of args (some 1.4 million empty objects; an unknown command,
// so the time is the frame's reading and parsing), alone and while connections without the token
// send such frames in a loop (each answered with a refusal, or closed and opened again): the time
// from the holder's send to its reply. Holders' frames take their parse turns ahead of the others',
// which wait while a holder's parses. Medians of 3 on this 2-processor machine, quiet:
//                                   alone      beside 16 tokenless senders
//   before holders' turns first   814 ms      1705 ms
//   after                         812 ms      1064 ms
// The others' turns bounded (one in four) and frames looked at for the token as they come, medians
// of 5 on an 8-processor machine shared with other work (load 4 to 5):
//   before                        1083 ms     1356 ms
//   after                         1059 ms     1370 ms
// Beside 48 tokenless senders too, the gateway before the others' turns were bounded and frames
// looked at for the token against the one after those and the closing of connections at once for
// newcomers' slots: two sets of medians of 5, the two programs run by turns, on an 8-processor
// machine shared with other work (load 5 to 9), where the same program's runs spread by a third:
//                                   alone      beside 16      beside 48
//   before                        1148 ms     1880 ms        3777 ms
//   after                         1417 ms     1509 ms        4188 ms
//   before                        1481 ms     1689 ms        3516 ms
//   after                         1357 ms     1730 ms        4048 ms
void BM_HolderLargeCommandBesideTokenlessSenders(benchmark::State& state) {
    GatewayRun gateway;
    const std::string args = empty_objects(4 * 1024 * 1024 - 200);
    const std::string tokenless =
        R"({"type":"command","requestId":"t","command":"none","args":)" + args + "}";
    const std::string holders = R"({"type":"command","requestId":"h","command":"none","token":")" +
                                gateway.token + R"(","args":)" + args + "}";
    std::atomic<bool> stopping{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < state.range(0); ++i) {
        senders.emplace_back([&] {
            while (!stopping) {
                try {
                    net::io_context ioc;
                    Client client(ioc, gateway.port);
                    while (!stopping) {
                        client.send(tokenless);
                        client.read();
                    }
                } catch (const std::exception&) {
                    // closed: a new connection
                }
            }
        });
    }
    net::io_context ioc;
    Client holder(ioc, gateway.port);
    holder.send(R"({"type":"heartbeat","requestId":"s","token":")" + gateway.token + "\"}");
    holder.read();
    bool wrong_answer = false;
    for (auto _ : state) {
        holder.send(holders);
        wrong_answer = wrong_answer || holder.read().find("Unknown command: none") == std::string::npos;
    }
    stopping = true;
    for (auto& t : senders) t.join();
    if (wrong_answer) state.SkipWithError("the holder's command was not answered");
}
BENCHMARK(BM_HolderLargeCommandBesideTokenlessSenders)
    ->Arg(0)
    ->Arg(16)
    ->Arg(48)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A new client's first frame of 1 MB, a command whose args are empty objects (an unknown command,
// so the time is the frame's reading and parsing), sent as it connects, beside token holders whose
// connections send commands of 4 MiB of such args one after another: the time from its send to its
// reply, over 5 such clients one after another, the median and the longest, and how many got no
// reply within 120 s. Its token comes before its args (arg 1: 1), or it has none (0: refused).
// On an 8-processor machine shared with other work (load 4 to 7), median and longest:
//                                          2 holders, token   6 holders, token   2 holders, none
//   before (holders' turns always first,   2.36 s, 3.17 s     0 of 5 in 120 s    0.95 s, 3.33 s
//   a first frame always a tokenless one)
//   after                                  0.28 s, 0.34 s     1.08 s, 1.16 s     1.91 s, 2.68 s
// (An earlier pair under load 13 to 18: before 4.14 s, 20.2 s; 0 of 5; 1.39 s, 16.3 s. After
// 0.44 s, 0.62 s; 2.08 s, 2.81 s; 1.18 s, 1.93 s.)
void BM_NewClientsFirstFrameBesideHolders(benchmark::State& state) {
    GatewayRun gateway;
    const std::string holders = R"({"type":"command","requestId":"h","command":"none","token":")" +
                                gateway.token + R"(","args":)" + empty_objects(4 * 1024 * 1024 - 200) + "}";
    const std::string token = state.range(1) ? R"(,"token":")" + gateway.token + "\"" : "";
    const std::string first = R"({"type":"command","requestId":"f","command":"none")" + token +
                              R"(,"args":)" + empty_objects(1'000'000) + "}";
    std::atomic<bool> stopping{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < state.range(0); ++i) {
        senders.emplace_back([&] {
            net::io_context ioc;
            Client client(ioc, gateway.port);
            while (!stopping) {
                client.send(holders);
                client.read();
                ++answered;
            }
        });
    }
    while (answered < 2 * state.range(0)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto _ : state) {
        std::vector<double> ms;
        int unanswered = 0;
        for (int i = 0; i < 5; ++i) {
            net::io_context ioc;
            Client client(ioc, gateway.port);
            const auto start = std::chrono::steady_clock::now();
            client.send(first);
            // Waited for 120 s at most: a blocking read would wait for as long as the reply takes.
            bool replied = false;
            client.ws.async_read(client.buf, [&](beast::error_code ec, std::size_t) { replied = !ec; });
            ioc.run_for(std::chrono::seconds(120));
            if (!replied) {
                ++unanswered;
                continue;
            }
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
        state.counters["longest_ms"] = ms.empty() ? 0 : ms.back();
        state.counters["unanswered"] = unanswered;
    }
    stopping = true;
    for (auto& t : senders) t.join();
}
BENCHMARK(BM_NewClientsFirstFrameBesideHolders)
    ->Args({2, 1})
    ->Args({6, 1})
    ->Args({2, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

kivo::test::FakeModelScenario chat_scenario() {
    kivo::test::FakeModelScenario scenario;
    auto reply = kivo::test::FakeReply::text("");
    for (int i = 0; i < 50; ++i) reply.pieces.push_back("piece " + std::to_string(i) + " ");
    scenario.replies["chat"] = {reply};
    return scenario;
}
const std::string kChatArgs = R"({"model":"m","messages":[{"role":"user","content":"hi"}]})";

// A stream_chat frame answered in full: the pieces and the end frame.
void BM_StreamChatThroughGateway(benchmark::State& state) {
    auto server = kivo::test::FakeModelServer::start(chat_scenario(), 11434).value();
    GatewayRun gateway;
    net::io_context ioc;
    Client client(ioc, gateway.port);
    const std::string frame = R"({"type":"command","requestId":"c","command":"stream_chat","token":")" +
                              gateway.token + R"(","args":)" + kChatArgs + "}";
    for (auto _ : state) {
        client.send(frame);
        while (client.read().find("stream_end") == std::string::npos) {
        }
    }
}
BENCHMARK(BM_StreamChatThroughGateway)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same chat asked of the fake server directly, for comparison.
void BM_ChatDirect(benchmark::State& state) {
    auto server = kivo::test::FakeModelServer::start(chat_scenario(), 11434).value();
    kivo::HttpRequest request;
    request.method = "POST";
    request.url = server->base_url() + "/api/chat";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = kChatArgs;
    for (auto _ : state) benchmark::DoNotOptimize(kivo::http_send(request).value().body.size());
}
BENCHMARK(BM_ChatDirect)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A stand-in model server on 11434 that answers every chat with 50 pieces in chunks a
// millisecond apart and notes when it sent the last one.
class TimedModelServer {
  public:
    TimedModelServer() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 11434)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~TimedModelServer() {
        stopping_ = true;
        beast::error_code ignored;
        acceptor_.close(ignored);
        // Wakes the accept that waits.
        tcp::socket poke(ioc_);
        poke.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), 11434), ignored);
        thread_.join();
    }
    std::chrono::steady_clock::time_point last_chunk_sent() const { return last_.load(); }

  private:
    void serve() {
        while (!stopping_) {
            beast::error_code ec;
            tcp::socket s(ioc_);
            acceptor_.accept(s, ec);
            if (ec || stopping_) return;
            s.set_option(tcp::no_delay(true), ec);
            beast::flat_buffer buf;
            beast::http::request<beast::http::string_body> req;
            beast::http::read(s, buf, req, ec);
            if (ec) continue;
            std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n"
                "Connection: close\r\n\r\n";
            net::write(s, net::buffer(head), ec);
            for (int i = 0; i < 50 && !ec; ++i) {
                std::string line = R"({"message":{"role":"assistant","content":"piece )" + std::to_string(i) +
                                   R"( "},"done":false})" + "\n";
                std::ostringstream chunk;
                chunk << std::hex << line.size() << "\r\n" << line << "\r\n";
                if (i == 49) {
                    chunk << "0\r\n\r\n";
                    last_ = std::chrono::steady_clock::now();
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                net::write(s, net::buffer(chunk.str()), ec);
            }
            s.shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::chrono::steady_clock::time_point> last_{};
    std::thread thread_;
};

// The gateway relays a chat once the model server's answer is complete: the time from the
// server's last chunk to the client's end frame.
void BM_LastChunkToEndFrame(benchmark::State& state) {
    TimedModelServer server;
    GatewayRun gateway;
    net::io_context ioc;
    Client client(ioc, gateway.port);
    const std::string frame = R"({"type":"command","requestId":"c","command":"stream_chat","token":")" +
                              gateway.token + R"(","args":)" + kChatArgs + "}";
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        client.send(frame);
        while (client.read().find("stream_end") == std::string::npos) {
        }
        total += std::chrono::steady_clock::now() - server.last_chunk_sent();
    }
    state.counters["last_chunk_to_end_us"] =
        std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LastChunkToEndFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
