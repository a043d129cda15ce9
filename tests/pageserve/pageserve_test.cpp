// kivo_pageserve serves the embedded pages under the headers the web view gets.

#include <gtest/gtest.h>

#include "common/http.h"
#include "common/process.h"

namespace kivo {
namespace {

TEST(PageServe, ServesPagesWithTheirPolicyAfterTheReadyLine) {
    ProcessSpec spec;
    spec.program = KIVO_PAGESERVE_PATH;
    auto child = Child::spawn(spec, Stdio::null, Stdio::pipe, Stdio::null);
    ASSERT_TRUE(child) << child.error();
    auto ready = child->read_stdout_line(Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(ready && ready->status == Child::ReadStatus::line);
    ASSERT_EQ(ready->line.rfind("ready http://127.0.0.1:", 0), 0u) << ready->line;
    std::string base = ready->line.substr(6, ready->line.size() - 7);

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
        EXPECT_EQ(response->header("Content-Security-Policy").has_value(), c.policy) << c.path;
        EXPECT_FALSE(response->body.empty()) << c.path;
    }
    (void)child->kill(SIGTERM);
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace kivo
