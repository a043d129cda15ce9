#include "stores/crash_flags.h"

#include "common/file.h"
#include "common/home.h"
#include "common/log.h"
#include "common/text.h"
#include "stores/store_files.h"

namespace kivo::stores {

Result<Json> flag_ollama_crash(const StoreEnv& env, std::string error_hint) {
    if (!env.home) return err("No home dir");
    auto data = data_dir_in(*env.home);
    auto watch = read_file_utf8(data / "ollama_version_watch.txt").value_or("");
    // The emptiness test is on the untrimmed text: a watch file of blanks gives "|crash:{}".
    auto record = watch.empty() ? format_text("unknown|unknown|crash:{}", error_hint)
                                : format_text("{}|crash:{}", trim_unicode(watch), error_hint);
    (void)create_private_dirs(data);
    // Written through a renamed sibling so a check never reads half a record.
    if (auto written = replace_file(data / "ollama_version_warning.txt", record); !written)
        return err(written.error());
    log_err(format_text("[Kivo] Ollama crash flagged: {}", record));
    return Json(record);
}

Result<Json> check_ollama_warning(const StoreEnv& env) {
    if (!env.home) return Json(nullptr);
    auto text = read_file_utf8(data_dir_in(*env.home) / "ollama_version_warning.txt");
    if (!text) return Json(nullptr);
    return Json(std::string(trim_unicode(*text)));
}

}  // namespace kivo::stores
