/*
 * Exercises secret_get and secret_set on real libsecret stores: with a bus that cannot be reached,
 * with input refused before the library is called, and through a full cycle of storing, replacing
 * and deleting.
 */
#include "main/secret_store.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(SecretStore, RejectsWithoutAReachableService) {
    // A bus that does not exist: every operation fails, with a text that says why.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-test-bus", 1);
    auto store = make_libsecret_store();
    auto got = secret_get(*store, "anthropic_api_key");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().rfind("Secret store unavailable: ", 0), 0u) << got.error();
    auto set = secret_set(*store, "anthropic_api_key", "sk-test");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().rfind("Secret store unavailable: ", 0), 0u) << set.error();
    // Deleting fails as well, so a missing service is not mistaken for a key that holds nothing.
    EXPECT_FALSE(secret_set(*store, "anthropic_api_key", std::nullopt).ok());
}

TEST(SecretStore, RefusesKeysAndValuesTheServiceCannotHold) {
    auto store = make_libsecret_store();
    EXPECT_EQ(secret_get(*store, "").error(), "Secret key is empty");
    // The explicit length keeps the NUL and what follows; built from the pointer alone, the string
    // would end at "a".
    EXPECT_EQ(secret_get(*store, std::string("a\0b", 3)).error(), "Secret key contains a NUL character");
    EXPECT_EQ(secret_set(*store, "k", std::string("v\0w", 3)).error(),
              "Secret value contains a NUL character");
}

TEST(SecretStore, StoresReadsAndDeletes) {
    // The session collection lives in memory and never asks the user to unlock anything.
    auto store = make_libsecret_store("session");
    // The process id keeps test runs going on at the same time from touching each other's secret.
    const std::string key = "kivo-test-" + std::to_string(::getpid());
    auto before = secret_get(*store, key);
    // The first read doubles as the check for a working service.
    if (!before.ok()) GTEST_SKIP() << "no secret service: " << before.error();
    EXPECT_EQ(*before, Json(nullptr));
    ASSERT_TRUE(secret_set(*store, key, "sk-ünïcode \"quoted\"").ok());
    EXPECT_EQ(*secret_get(*store, key), Json("sk-ünïcode \"quoted\""));
    ASSERT_TRUE(secret_set(*store, key, "second").ok());
    EXPECT_EQ(*secret_get(*store, key), Json("second"));
    ASSERT_TRUE(secret_set(*store, key, std::nullopt).ok());
    EXPECT_EQ(*secret_get(*store, key), Json(nullptr));
    // A second deletion finds nothing and must still succeed.
    EXPECT_TRUE(secret_set(*store, key, std::nullopt).ok());
}

}  // namespace
}  // namespace kivo
