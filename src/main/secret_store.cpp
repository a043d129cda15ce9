/*
 * Keeps secrets in the desktop's secret service through libsecret's blocking calls and exposes
 * them as two commands. Each operation checks its texts first, then makes one library call, and
 * turns a reported GError into a failed Result. The commands share one store for the whole
 * process, while the free functions take any SecretStore, so tests can pass their own.
 */
#include "main/secret_store.h"

#include <libsecret/secret.h>

#include "common/text.h"

namespace kivo {
namespace {

// The schema is a function-local static, so it is built once, even with concurrent callers, and
// its address stays valid for every library call.
const SecretSchema* kivo_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.bramblecourt.kivo";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The entry with a null name ends the attribute list.
        s.attributes[1] = {nullptr, SecretSchemaAttributeType(0)};
        return s;
    }();
    return &schema;
}

// Takes ownership of the error and answers its text.
std::string unavailable(GError* error) {
    // The message belongs to the error, so it is copied into the text before the error is freed.
    std::string text = format_text("Secret store unavailable: {}", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
}

// The C interface takes NUL-terminated texts; a NUL inside would silently cut the text.
Result<void> check_text(std::string_view what, std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return err(format_text("Secret {} contains a NUL character", what));
    return {};
}

Result<void> check_key(std::string_view key) {
    if (key.empty()) return err("Secret key is empty");
    return check_text("key", key);
}

class LibsecretStore final : public SecretStore {
  public:
    explicit LibsecretStore(std::string collection) : collection_(std::move(collection)) {}

    // Searches by schema and key alone; the collection name matters only when storing.
    Result<std::optional<std::string>> get(std::string_view key) override {
        if (auto ok = check_key(key); !ok) return err(ok.error());
        std::string k(key);
        GError* error = nullptr;
        // The last null ends the variable list of attribute names and values; without it the
        // library would read past the arguments.
        gchar* found = secret_password_lookup_sync(kivo_schema(), nullptr, &error, "key", k.c_str(), nullptr);
        // Tested before the result, because a null result also stands for a key that holds
        // nothing.
        if (error) return err(unavailable(error));
        if (!found) return std::optional<std::string>();
        std::string value(found);
        secret_password_free(found);
        return std::optional<std::string>(std::move(value));
    }

    Result<void> set(std::string_view key, std::string_view value) override {
        if (auto ok = check_key(key); !ok) return ok;
        if (auto ok = check_text("value", value); !ok) return ok;
        std::string k(key), v(value), label = "Kivo: " + k;
        GError* error = nullptr;
        // Storing under a key already present in the collection replaces its secret.
        secret_password_store_sync(kivo_schema(), collection_.c_str(), label.c_str(), v.c_str(), nullptr,
                                   &error, "key", k.c_str(), nullptr);
        if (error) return err(unavailable(error));
        return {};
    }

    Result<void> remove(std::string_view key) override {
        if (auto ok = check_key(key); !ok) return ok;
        std::string k(key);
        GError* error = nullptr;
        // The returned flag is ignored: false without an error only means that nothing matched,
        // which counts as success.
        secret_password_clear_sync(kivo_schema(), nullptr, &error, "key", k.c_str(), nullptr);
        if (error) return err(unavailable(error));
        return {};
    }

  private:
    std::string collection_;
};

// The store is made at the first secret command, not at program start.
SecretStore& process_store() {
    static const std::unique_ptr<SecretStore> store = make_libsecret_store();
    return *store;
}

}  // namespace

std::unique_ptr<SecretStore> make_libsecret_store(std::string collection) {
    return std::make_unique<LibsecretStore>(std::move(collection));
}

Result<Json> secret_get(SecretStore& store, const std::string& key) {
    auto value = store.get(key);
    if (!value) return err(value.error());
    return *value ? Json(**value) : Json(nullptr);
}

Result<Json> secret_set(SecretStore& store, const std::string& key, const std::optional<std::string>& value) {
    // Only an absent value deletes; an empty text is stored as a secret.
    auto done = value ? store.set(key, *value) : store.remove(key);
    if (!done) return err(done.error());
    return Json(nullptr);
}

void bind_secret_commands(CommandBindings& bindings) {
    bindings.bind_async("secret_get", [](std::string key) { return secret_get(process_store(), key); });
    bindings.bind_async("secret_set", [](std::string key, std::optional<std::string> value) {
        return secret_set(process_store(), key, value);
    });
}

}  // namespace kivo
