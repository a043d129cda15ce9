/*
 * Keeps one Markdown file per local day and appends a time-stamped entry to it. Appending takes
 * the file name from the clock, while reading accepts a caller's date and checks its form before
 * building a path from it.
 */
#include "stores/daily_notes.h"

#include <fcntl.h>

#include <cerrno>

#include "common/file.h"
#include "common/home.h"
#include "common/text.h"
#include "stores/store_files.h"

namespace kivo::stores {
namespace {

std::filesystem::path notes_dir(const std::filesystem::path& home) {
    return data_dir_in(home) / "workspace" / "memory";
}

// Only YYYY-MM-DD names a note, so a date can never lead outside the notes folder.
bool is_date_text(std::string_view text) {
    if (text.size() != 10) return false;
    // The form is checked, not the calendar: "2026-99-99" passes and simply names a file that is
    // unlikely to exist.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 4 || i == 7;
        if (hyphen ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

}  // namespace

Result<Json> append_daily_memory(const StoreEnv& env, std::string entry) {
    if (!env.home) return err("No home dir");
    auto dir = notes_dir(*env.home);
    (void)create_private_dirs(dir);
    // One reading serves both the file name and the time, so an entry at midnight cannot get one
    // day's name and the other day's time.
    auto now = env.clock();
    auto date = local_date_text(now);
    std::string line = "[" + local_hhmm_text(now) + "] ";
    // Blanks go from the ends alone; a newline inside the entry stays and spreads it over several
    // lines.
    line += trim_unicode(entry);
    line += '\n';
    auto file = open_for_append(dir / (date + ".md"));
    if (!file) return err(format_text("Cannot open daily memory: {}", file.error()));
    if (auto written = write_all(file->get(), line); !written) return err(written.error());
    return Json(format_text("Logged to {}.md", date));
}

Result<Json> read_daily_memory(const StoreEnv& env, std::optional<std::string> date) {
    if (!env.home) return err("No home dir");
    auto day = date ? *date : local_date_text(env.clock());
    if (!is_date_text(day)) return Json("");
    auto text = read_file_utf8(notes_dir(*env.home) / (day + ".md"));
    // A missing or unreadable note gives the same empty text as a malformed date, so callers
    // cannot tell them apart.
    return Json(text ? std::move(text).value() : std::string());
}

}  // namespace kivo::stores
