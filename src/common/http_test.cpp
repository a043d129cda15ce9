/*
 * Drives the HTTP client against a server on the loopback address whose handler the test supplies,
 * then checks the result the caller gets and, in places, the requests the server saw. Handlers run
 * while the test thread is blocked inside the client, so tests that need the two sides in step use
 * a promise, a second thread or pauses. Proxy behaviour is exercised through environment variables
 * set for one test. Failures are judged by their kind, their text and whether the head had
 * arrived.
 */
#include "common/http.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ResponseWriter;

// The handler is called on another thread while the test sits in http_send, so whatever it
// captures by reference must be declared before the server and outlive it.
std::unique_ptr<LoopbackServer> serve(test::HttpHandler handler) {
    auto server = LoopbackServer::start(std::move(handler));
    EXPECT_TRUE(server.ok()) << server.error();
    return std::move(*server);
}

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

TEST(Http, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    auto server = serve([](const test::ReceivedRequest& request, ResponseWriter& writer) {
        writer.send(201, "made " + request.body, {{"X-Reply", "yes"}, {"Content-Type", "text/plain"}});
    });
    HttpRequest request = get(server->base_url() + "/api/chat?x=1");
    request.method = "POST";
    request.body = R"({"model":"m"})";
    request.headers = {{"Content-Type", "application/json"}, {"X-Mine", "a b"}};
    auto response = http_send(request);
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, R"(made {"model":"m"})");
    // The server sent "X-Reply"; asking in lower case shows that names are compared without regard
    // to case.
    EXPECT_EQ(response->header("x-reply"), "yes");
    EXPECT_FALSE(response->stopped);

    const auto seen = server->requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/api/chat");
    EXPECT_EQ(seen.query, "x=1");
    EXPECT_EQ(seen.body, R"({"model":"m"})");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Mine"), "a b");
    // The client's bare "Expect:" line is an instruction to curl and must not show up as a header.
    EXPECT_FALSE(seen.header("Expect").has_value());
}

// A body sent without a type of the caller's goes without any Content-Type (curl would call it a form).
TEST(Http, BodyWithoutTypeCarriesNoContentType) {
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) { writer.send(200, ""); });
    HttpRequest request = get(server->base_url() + "/api/delete");
    request.method = "DELETE";
    request.body = R"({"name":"m"})";
    ASSERT_TRUE(http_send(request).ok());
    const auto seen = server->requests().at(0);
    EXPECT_EQ(seen.method, "DELETE");
    EXPECT_EQ(seen.body, R"({"name":"m"})");
    EXPECT_FALSE(seen.header("Content-Type").has_value());
}

TEST(Http, StreamedNdjsonArrivesLineByLine) {
    // The handler holds back its second line until the client's callback fulfils this promise. A
    // client that collected the whole body before handing it on would let the wait run out and
    // leave the flag false.
    std::promise<void> first_seen;
    auto first_seen_future = first_seen.get_future().share();
    bool client_saw_first_before_end = false;
    auto server = serve([&](const test::ReceivedRequest&, ResponseWriter& writer) {
        writer.begin_stream(200, {{"Content-Type", "application/x-ndjson"}});
        writer.write_chunk("{\"message\":{\"content\":\"He\"},\"done\":false}\n");
        // The rest only comes once the client has handed on the first line.
        client_saw_first_before_end =
            first_seen_future.wait_for(test::kEventWait) == std::future_status::ready;
        writer.write_chunk("{\"message\":{\"content\":\"llo\"},\"done\":false}\n");
        writer.write_chunk("{\"done\":true}\n");
        writer.end_stream();
    });
    std::vector<std::string> chunks;
    std::optional<long> status_at_head;
    auto response = http_send_streamed(
        get(server->base_url() + "/api/chat"),
        [&](std::string_view chunk) {
            // chunks is empty only on the first call, as each piece is stored afterwards; a second
            // set_value would throw.
            if (chunks.empty()) first_seen.set_value();
            chunks.emplace_back(chunk);
            return true;
        },
        [&](const HttpResponse& head) {
            status_at_head = head.status;
            return true;
        });
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_TRUE(client_saw_first_before_end);
    EXPECT_EQ(status_at_head, 200);
    EXPECT_EQ(response->header("Content-Type"), "application/x-ndjson");
    EXPECT_TRUE(response->body.empty());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], "{\"message\":{\"content\":\"He\"},\"done\":false}\n");
    EXPECT_EQ(chunks[2], "{\"done\":true}\n");
}

TEST(Http, ChunkCallbackCanStopTheTransfer) {
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) {
        writer.begin_stream(200);
        writer.write_chunk("first\n");
        writer.hang();  // the rest would never come
    });
    std::string seen;
    // No on_head is given, so the default empty function is used. Returning false ends the
    // transfer after the first piece, and the caller gets a success with stopped set rather than
    // curl's write error.
    auto response = http_send_streamed(get(server->base_url()), [&](std::string_view chunk) {
        seen += chunk;
        return false;
    });
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_TRUE(response->stopped);
    EXPECT_EQ(seen, "first\n");
}

TEST(Http, LoopbackRequestsBypassTheProxyOthersUseIt) {
    // The proxy is our own server, so a proxied request shows as an absolute target.
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) { writer.send(200, "ok"); });
    test::ScopedEnv http_proxy("http_proxy", server->base_url());
    test::ScopedEnv all_proxy("ALL_PROXY", server->base_url());
    // An inherited exemption list could keep the third request away from the proxy, so both
    // spellings are overridden.
    test::ScopedEnv no_proxy("no_proxy", std::nullopt);
    test::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    const std::string port = std::to_string(server->port());

    ASSERT_TRUE(http_send(get("http://127.0.0.1:" + port + "/direct")).ok());
    ASSERT_TRUE(http_send(get("http://localhost:" + port + "/by-name")).ok());
    // Names under .invalid are reserved never to resolve, so an answer can only have come through
    // the proxy.
    auto proxied = http_send(get("http://kivo-test.invalid/far"));
    ASSERT_TRUE(proxied.ok()) << proxied.error().text;

    const auto seen = server->requests();
    // One server plays target and proxy, so all three requests land here in the order sent. A
    // direct request carries just the path, a proxied one the full URL.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/direct");
    EXPECT_EQ(seen[1].target, "/by-name");
    EXPECT_EQ(seen[2].target, "http://kivo-test.invalid/far");
}

TEST(Http, LoopbackRequestIgnoresADeadProxy) {
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) { writer.send(200, "ok"); });
    // Nothing listens on port 1 of this machine.
    test::ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:1");
    test::ScopedEnv http_proxy_upper("HTTP_PROXY", "http://127.0.0.1:1");
    auto response = http_send(get(server->base_url() + "/api/tags"));
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_EQ(response->body, "ok");
}

TEST(Http, OnlyHttpAndHttpsAreAllowed) {
    auto server = serve([](const test::ReceivedRequest& request, ResponseWriter& writer) {
        writer.send(302, "", {{"Location", request.query}});
    });
    const std::string redirect = server->base_url() + "/go?";
    // The first three are refused as request URLs, the last two only after one http answer, by the
    // separate limit on redirect protocols.
    for (const std::string& url :
         std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1/x", "dict://127.0.0.1/x",
                                  redirect + "file:///etc/passwd", redirect + "ftp://127.0.0.1/x"}) {
        HttpRequest request = get(url);
        request.follow_redirects = true;
        auto response = http_send(request);
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_EQ(response.error().kind, HttpFailure::transport) << url;
        // Matching the text rules out other transport errors, such as a refused connection or a
        // missing file, which would have the same kind.
        EXPECT_NE(response.error().text.find("not supported"), std::string::npos) << response.error().text;
    }
}

TEST(Http, RedirectsAreFollowedOnlyWhenAsked) {
    auto server = serve([](const test::ReceivedRequest& request, ResponseWriter& writer) {
        if (request.path == "/old") {
            writer.send(301, "moved", {{"Location", "/new"}});
        } else if (request.path == "/loop") {
            writer.send(302, "", {{"Location", "/loop"}});
        } else {
            writer.send(200, "here", {{"X-Final", "1"}});
        }
    });
    auto plain = http_send(get(server->base_url() + "/old"));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->status, 301);
    EXPECT_EQ(plain->body, "moved");

    HttpRequest follow = get(server->base_url() + "/old");
    follow.follow_redirects = true;
    auto followed = http_send(follow);
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    EXPECT_EQ(followed->header("X-Final"), "1");
    // The Location of the 301 must be gone, because the headers are cleared when the next status
    // line arrives.
    EXPECT_FALSE(followed->header("Location").has_value());

    follow.url = server->base_url() + "/loop";
    auto looped = http_send(follow);
    ASSERT_FALSE(looped.ok());
    // Three came before: "/old" unfollowed, then "/old" and "/new". The loop adds its first
    // request plus the 10 allowed redirects, making 14 in all; the eleventh redirect is the
    // failure.
    EXPECT_EQ(server->requests().size(), 3u + 11u);  // the first request and 10 redirects
}

TEST(Http, CancelFromAnotherThreadEndsAHangingRequest) {
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) { writer.hang(); });
    HttpRequest request = get(server->base_url());
    request.cancel = std::make_shared<HttpCancel>();
    std::thread canceller([&] {
        // Waiting until the server has the request makes sure the cancel meets a transfer under
        // way and not one yet to start.
        ASSERT_TRUE(server->wait_for_requests(1, test::kEventWait));
        request.cancel->cancel();
    });
    auto response = http_send(request);
    // Joined before any assertion below can return, as destroying a joinable thread ends the
    // program.
    canceller.join();
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpFailure::cancelled);
    EXPECT_FALSE(response.error().head_received);

    // A request given an already cancelled token never starts.
    auto again = http_send(request);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, HttpFailure::cancelled);
}

TEST(Http, LimitsEndSlowRequests) {
    struct Case {
        const char* name;
        bool head_first;  // the server sends the head and a first chunk before it stalls
        bool total;       // the total limit, else the idle limit
    };
    // Each limit of 300 ms meets a server that stalls for 60 s, before or after the head. A total
    // limit is kept by curl, an idle limit by the client's own loop, yet both must come out as the
    // same kind with "timed out" in the text.
    for (const Case c : {Case{"total, nothing sent", false, true}, Case{"total, stalled body", true, true},
                         Case{"idle, nothing sent", false, false}, Case{"idle, stalled body", true, false}}) {
        auto server = serve([&](const test::ReceivedRequest&, ResponseWriter& writer) {
            if (c.head_first) {
                writer.begin_stream(200);
                writer.write_chunk("{}\n");
            }
            writer.pause(60s);
        });
        HttpRequest request = get(server->base_url());
        (c.total ? request.total_limit : request.idle_limit) = 300ms;
        auto response = http_send(request);
        ASSERT_FALSE(response.ok()) << c.name;
        EXPECT_EQ(response.error().kind, HttpFailure::timeout) << c.name;
        // A stalled body means the head was already in, so head_received follows head_first.
        EXPECT_EQ(response.error().head_received, c.head_first) << c.name;
        EXPECT_NE(response.error().text.find("timed out"), std::string::npos) << response.error().text;
    }
}

TEST(Http, IdleLimitAllowsASlowButSteadyStream) {
    auto server = serve([](const test::ReceivedRequest&, ResponseWriter& writer) {
        writer.begin_stream(200);
        for (int i = 0; i < 5; ++i) {
            writer.write_chunk("x");
            writer.pause(100ms);
        }
        writer.end_stream();
    });
    HttpRequest request = get(server->base_url());
    // The gaps of 100 ms are far below this limit, and no total limit is set.
    request.idle_limit = 2s;
    auto response = http_send(request);
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_EQ(response->body, "xxxxx");
}

TEST(Http, TransportFailuresSayWhetherTheHeadHadArrived) {
    auto server = serve([](const test::ReceivedRequest& request, ResponseWriter& writer) {
        if (request.path == "/cut") {
            // Promises 100 bytes but sends 4 before the close, so curl fails in the middle of the
            // body.
            writer.send(200, "part", {{"Content-Length", "100"}});
        }
        // For other paths the connection closes with no answer at all.
        writer.close();
    });
    // Nothing is expected to listen on port 1, so the connection itself fails and no head can
    // exist.
    auto refused = http_send(get("http://127.0.0.1:1/"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpFailure::transport);
    EXPECT_FALSE(refused.error().head_received);
    EXPECT_FALSE(refused.error().text.empty());

    auto dropped = http_send(get(server->base_url() + "/drop"));
    ASSERT_FALSE(dropped.ok());
    EXPECT_FALSE(dropped.error().head_received);

    auto cut = http_send(get(server->base_url() + "/cut"));
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().head_received);
    EXPECT_EQ(cut.error().status, 200);
}

TEST(Http, ReasonPhrases) {
    struct Case {
        long status;
        const char* phrase;
        const char* text;
    };
    // A null phrase marks a code the table lacks; the text must still keep the number, even for 0,
    // the default status of a response.
    for (const Case c :
         {Case{200, "OK", "200 OK"}, Case{404, "Not Found", "404 Not Found"},
          Case{500, "Internal Server Error", "500 Internal Server Error"},
          Case{502, "Bad Gateway", "502 Bad Gateway"},
          Case{503, "Service Unavailable", "503 Service Unavailable"},
          Case{429, "Too Many Requests", "429 Too Many Requests"},
          Case{599, nullptr, "599 <unknown status code>"}, Case{0, nullptr, "0 <unknown status code>"}}) {
        const auto phrase = http_reason_phrase(c.status);
        if (c.phrase == nullptr) {
            EXPECT_FALSE(phrase.has_value()) << c.status;
        } else {
            EXPECT_EQ(phrase, c.phrase);
        }
        EXPECT_EQ(http_status_text(c.status), c.text);
    }
}

}  // namespace
}  // namespace kivo
