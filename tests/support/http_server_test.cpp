// The loopback server keeps a connection alive across requests and decodes chunked bodies.

#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Sends `bytes` on a new connection and returns everything received, up to the server's close or
// the expected number of answers. Several requests can go in one call, which is how the keep-alive
// test sends two at once.
std::string exchange(uint16_t port, const std::string& bytes, size_t responses) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    // The last response closes the connection; count the answers to stop reading in time otherwise.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        out.append(buffer, static_cast<size_t>(n));
        size_t count = 0;
        for (size_t at = out.find("HTTP/1.1 "); at != std::string::npos; at = out.find("HTTP/1.1 ", at + 1))
            ++count;
        // The count alone is not enough, because the last status line can arrive before its body.
        // The check for a final "ok" waits for the body too. Answers with another ending, such as
        // the empty 404, are read until the server closes.
        if (count >= responses && out.ends_with("\r\n\r\nok")) break;
    }
    ::close(fd);
    return out;
}

// Both requests arrive back to back on one connection, so the second is served only if the reader
// keeps the bytes after "hello" and the connection survives the first answer. The chunks of 3 and
// 2 bytes have to come out joined.
TEST(LoopbackServer, KeepAliveAndChunkedRequestBodies) {
    auto server =
        LoopbackServer::start([](const ReceivedRequest&, ResponseWriter& writer) { writer.send(200, "ok"); });
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string two_requests =
        "POST /one?a=b HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
        "PUT /two HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
    const std::string answer = exchange((*server)->port(), two_requests, 2);
    EXPECT_EQ(answer,
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

    // No wait is needed: a request is logged before its handler runs, so two answers received mean
    // two entries.
    const auto seen = (*server)->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/one");
    EXPECT_EQ(seen[0].query, "a=b");
    EXPECT_EQ(seen[0].body, "hello");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, "abcde");
}

TEST(LoopbackServer, UnansweredRequestGets404AndStopEndsHangingHandlers) {
    auto server = LoopbackServer::start([](const ReceivedRequest& request, ResponseWriter& writer) {
        if (request.path == "/hang") writer.hang();
    });
    ASSERT_TRUE(server.ok());
    // HTTP/1.0 rules out keep-alive, which adds "Connection: close" to the answer and lets
    // exchange finish at the server's close.
    const std::string answer = exchange((*server)->port(), "GET / HTTP/1.0\r\n\r\n", 1);
    EXPECT_EQ(answer, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((*server)->port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string hang = "GET /hang HTTP/1.1\r\n\r\n";
    ::send(fd, hang.data(), hang.size(), MSG_NOSIGNAL);
    // The count is 2 because the "GET /" above is already in the log. The handler may not have
    // reached hang() yet, but the stop signal stays set, so it ends either way.
    ASSERT_TRUE((*server)->wait_for_requests(2, std::chrono::seconds(10)));
    (*server)->stop();  // returns only once the hanging handler has ended
    char byte = 0;
    // A result of 0 is an orderly end of the connection with no answer sent before it.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
}

TEST(LoopbackServer, RefusesFromTheHeadAndCapsBodiesWithoutKeepingThem) {
    // Counts the requests that pass both the head check and the size cap; the log is off with
    // these options.
    int handled = 0;
    ServerOptions options{.max_body_bytes = 10};
    options.check_head = [](const ReceivedRequest& request) -> std::optional<HeadRefusal> {
        // A missing header is an empty optional, which compares unequal to the text, so it is
        // refused as well.
        if (request.header("Authorization") == "Bearer right") return std::nullopt;
        return HeadRefusal{.status = 401, .body = "no"};
    };
    auto server = LoopbackServer::start(
        [&handled](const ReceivedRequest&, ResponseWriter& writer) {
            ++handled;
            writer.send(200, "ok");
        },
        std::move(options));
    ASSERT_TRUE(server.ok()) << server.error();
    struct Case {
        std::string request;
        std::string answer;
    };
    // The cap of 10 is tried from both sides: 11 declared bytes and chunks of 6 + 5 are refused,
    // exactly 10 pass. In refusals "Connection: close" precedes Content-Length because refuse
    // passes it as a header of its own; in the 200 answer send_head adds it last.
    for (const Case& c : {
             // Refused on its head: the gigabyte it announces is never waited for.
             Case{"POST / HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\npartial",
                  "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno"},
             Case{"POST / HTTP/1.1\r\nAuthorization: Bearer right\r\nContent-Length: 11\r\n\r\nhello world",
                  "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
             Case{"POST / HTTP/1.1\r\nAuthorization: Bearer right\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n",
                  "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
             Case{"POST / HTTP/1.1\r\nAuthorization: Bearer right\r\nContent-Length: 10\r\nConnection: "
                  "close\r\n\r\n"
                  "0123456789",
                  "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
         }) {
        EXPECT_EQ(exchange((*server)->port(), c.request, 1), c.answer) << c.request;
    }
    // Only the last case got as far as the handler.
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace kivo::test
