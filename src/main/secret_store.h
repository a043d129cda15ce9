#pragma once
// The protected store of the desktop build: small secrets (the hosted-model key) kept by the
// desktop's secret service under the application's own schema, never in a file of ours.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/binding.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // The secret stored under the key, or none.
    virtual Result<std::optional<std::string>> get(std::string_view key) = 0;
    virtual Result<void> set(std::string_view key, std::string_view value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual Result<void> remove(std::string_view key) = 0;
};

// The secret service over D-Bus (libsecret), schema "com.bramblecourt.kivo" with the one
// attribute "key". Without a reachable service every operation fails with
// "Secret store unavailable: {}". New secrets go to the collection with the given alias: the
// user's default (persistent) one, or "session" (kept in memory, never prompts) for tests.
std::unique_ptr<SecretStore> make_libsecret_store(std::string collection = "default");

// {key} → the secret as text, or null when none is stored.
Result<Json> secret_get(SecretStore& store, const std::string& key);
// {key, value?} → null; an absent or null value deletes the secret.
Result<Json> secret_set(SecretStore& store, const std::string& key, const std::optional<std::string>& value);

// Binds secret_get and secret_set to the process's libsecret store.
void bind_secret_commands(CommandBindings& bindings);

}  // namespace kivo
