#include "stores/training_log.h"

#include <fcntl.h>

#include <cerrno>

#include "common/file.h"
#include "common/home.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "common/text.h"
#include "stores/memory_store.h"
#include "stores/store_files.h"
#include "stores/store_sql.h"

namespace kivo::stores {
namespace {

constexpr std::string_view kNoPrompt = "[no prompt recovered]";

Json message(const std::string& content, const char* role) {
    Json m = Json::object();
    m["content"] = content;
    m["role"] = role;
    return m;
}

// Waits for an exclusive lock on the whole file. Open-file-description locks conflict between
// threads of one process too, not only between processes.
Result<void> set_file_lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    while (::fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) return err(os_error_text(errno));
    }
    return {};
}

Result<void> log_preference_pair(const StoreEnv& env, const std::string& original,
                                 const std::string& corrected) {
    if (!env.home) return err("No home dir");
    auto dir = training_data_dir(*env.home);
    (void)create_private_dirs(dir);
    auto prompt = last_logged_prompt(dir / "interactions.jsonl").value_or(std::string(kNoPrompt));
    if (prompt == kNoPrompt) {
        log_out("[Kivo] DPO: skipping \u2014 no prompt to pair with correction");
        return {};
    }
    Json pair = Json::object();
    pair["chosen"] = corrected;
    pair["prompt"] = prompt;
    pair["rejected"] = original;
    pair["timestamp"] = rfc3339_utc(env.clock());

    auto file = open_for_append(dir / "preferences.jsonl");
    if (!file) return err(format_text("Cannot open DPO log: {}", file.error()));
    if (auto locked = set_file_lock(file->get(), F_WRLCK); !locked)
        return err(format_text("DPO file lock failed: {}", locked.error()));
    // Closing the file on an early return releases the lock.
    auto bytes = jsonl_append_bytes(file->get(), compact_json_text(pair));
    if (!bytes) return err(format_text("DPO write error: {}", bytes.error()));
    if (auto written = write_all(file->get(), *bytes); !written)
        return err(format_text("DPO write error: {}", written.error()));
    if (auto unlocked = set_file_lock(file->get(), F_UNLCK); !unlocked)
        return err(format_text("DPO file unlock failed: {}", unlocked.error()));
    log_out(format_text("[Kivo] DPO preference logged (prompt: {}... chosen: {}... rejected: {}...)",
                        first_chars(prompt, 30), first_chars(corrected, 30), first_chars(original, 30)));
    return {};
}

}  // namespace

std::filesystem::path training_data_dir(const std::filesystem::path& home) {
    return data_dir_in(home) / "training_data";
}

Result<Json> training_log_interaction(const StoreEnv& env, std::string user_message,
                                      std::string assistant_response, std::string model_source) {
    if (!env.home) return err("No home dir");
    Json record = Json::object();
    record["messages"] =
        Json::array({message(user_message, "user"), message(assistant_response, "assistant")});
    record["source"] = model_source;
    record["timestamp"] = rfc3339_utc(env.clock());
    // The folder is the start-up's to create: a missing one fails the open.
    auto file = open_for_append(training_data_dir(*env.home) / "interactions.jsonl");
    if (!file) return err(format_text("Cannot open log: {}", file.error()));
    // The look at the last byte and the write belong together: without the lock, two calls could
    // both see a missing line feed and each write one, leaving a blank line.
    if (auto locked = set_file_lock(file->get(), F_WRLCK); !locked)
        return err(format_text("Write error: {}", locked.error()));
    // Closing the file on an early return releases the lock.
    auto bytes = jsonl_append_bytes(file->get(), compact_json_text(record));
    if (!bytes) return err(format_text("Write error: {}", bytes.error()));
    if (auto written = write_all(file->get(), *bytes); !written)
        return err(format_text("Write error: {}", written.error()));
    return Json("logged");
}

std::optional<std::string> last_logged_prompt(const std::filesystem::path& interactions) {
    auto text = read_file_utf8(interactions);
    if (!text) return std::nullopt;
    auto lines = split_lines(*text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (trim_unicode(*it).empty()) continue;
        // Only the last non-blank line counts, usable or not.
        auto parsed = parse_json(*it);
        if (!parsed || !parsed->is_object()) return std::nullopt;
        const Json& example = *parsed;
        auto messages = example.find("messages");
        if (messages == example.end() || !messages->is_array()) return std::nullopt;
        for (const auto& m : *messages) {
            if (!m.is_object()) continue;
            auto role = m.find("role");
            if (role == m.end() || *role != "user") continue;
            auto content = m.find("content");
            if (content == m.end() || !content->is_string()) return std::nullopt;
            return content->get<std::string>();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

Result<Json> memory_log_correction(const StoreEnv& env, std::string original, std::string corrected) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    auto inserted =
        execute(*db, "INSERT INTO corrections (original, corrected) VALUES (?1, ?2)", original, corrected);
    if (!inserted) return err(format_text("Correction log error: {}", inserted.error().message));
    if (auto paired = log_preference_pair(env, original, corrected); !paired)
        log_err(format_text("[Kivo] DPO preference log failed: {}", paired.error()));
    return Json("logged");
}

}  // namespace kivo::stores
