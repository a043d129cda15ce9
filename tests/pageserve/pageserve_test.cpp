// kivo_pageserve serves the embedded pages under the headers the web view gets.

#include <gtest/gtest.h>

#include "common/http.h"
#include "support/test_program.h"

namespace kivo {
namespace {

// Starts the server program, takes its address from the first line it prints, then sends GET and
// HEAD requests to that address and finally stops it. The ready line has to be read first, because
// every request URL is built from it.
TEST(PageServe, ServesPagesWithTheirPolicyAfterTheReadyLine) {
    auto program = test::TestProgram::start({.program = KIVO_PAGESERVE_PATH, .read_stdout = true});
    ASSERT_TRUE(program) << program.error();
    auto ready = program->read_line(std::chrono::seconds(10));
    ASSERT_TRUE(ready) << program->log_text();
    // With a start position of 0, rfind can match only at index 0, so this is a prefix test; the
    // port after the colon may vary.
    ASSERT_EQ(ready->rfind("ready http://127.0.0.1:", 0), 0u) << *ready;
    std::string base = ready->substr(6);

    struct Case {
        std::string path;
        std::string type;
        bool policy;
    };
    // Paths every export has, whichever site the build embeds.
    for (const Case& c :
         {Case{"/", "text/html; charset=utf-8", true}, Case{"/index", "text/html; charset=utf-8", true},
          Case{"/robots.txt", "text/plain; charset=utf-8", false}}) {
        HttpRequest request;
        request.url = base + c.path;
        auto response = http_send(request);
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->status, 200) << c.path;
        EXPECT_EQ(response->header("Content-Type"), c.type) << c.path;
        // Checks both ways: the HTML pages must carry the header and robots.txt must not.
        EXPECT_EQ(response->header("Content-Security-Policy").has_value(), c.policy) << c.path;
        EXPECT_FALSE(response->body.empty()) << c.path;
    }
    // HEAD gives the length a GET would, without the body.
    HttpRequest get;
    get.url = base + "/";
    auto got = http_send(get);
    ASSERT_TRUE(got) << got.error().text;
    HttpRequest head = get;
    head.method = "HEAD";
    auto headed = http_send(head);
    ASSERT_TRUE(headed) << headed.error().text;
    EXPECT_EQ(headed->status, 200);
    // A missing header is an empty optional, which never equals a string, so it fails here too.
    EXPECT_EQ(headed->header("Content-Length"), std::to_string(got->body.size()));
    EXPECT_TRUE(headed->body.empty());

    auto status = program->stop();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace kivo
