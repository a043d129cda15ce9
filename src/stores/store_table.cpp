/*
 * Connects the store commands to the program in two ways. bind_store_commands registers them by
 * name, the training commands through bind_async and the others through bind_sync.
 * fill_store_services gives start-up three initialisers that answer text instead of JSON, so it
 * adapts their results and passes errors on unchanged.
 */
#include "stores/store_table.h"

#include "stores/store_commands.h"

namespace kivo {
namespace {

// A command answer that is a text, as the start-up's initialisations take it.
Result<std::string> as_text(Result<Json> r) {
    if (!r) return err(std::move(r).error());
    // A JSON string is unwrapped, so "Memory database initialized" arrives without quotation
    // marks; other values become their JSON text.
    return r->is_string() ? r->get<std::string>() : write_json(*r);
}

}  // namespace

// Names and functions are paired by hand, so a new command needs its own line here.
// init_autonomous_db is not bound; it is reached through the start-up services.
void bind_store_commands(CommandBindings& b) {
    b.bind_sync("memory_init", memory_init);
    b.bind_sync("memory_read", memory_read);
    b.bind_sync("memory_save", memory_save);
    b.bind_sync("memory_forget", memory_forget);
    b.bind_sync("memory_get_stats", memory_get_stats);
    b.bind_sync("memory_get_accuracy", memory_get_accuracy);
    b.bind_sync("memory_get_timeline", memory_get_timeline);
    b.bind_sync("memory_get_learnings", memory_get_learnings);
    b.bind_sync("memory_log_correction", memory_log_correction);
    b.bind_sync("conversations_init", conversations_init);
    b.bind_sync("conversations_list", conversations_list);
    b.bind_sync("conversations_get", conversations_get);
    b.bind_sync("conversations_save", conversations_save);
    b.bind_sync("conversations_delete", conversations_delete);
    b.bind_sync("autonomous_queue_task", autonomous_queue_task);
    b.bind_sync("autonomous_get_queue", autonomous_get_queue);
    b.bind_sync("autonomous_checkpoint", autonomous_checkpoint);
    b.bind_sync("autonomous_resume_task", autonomous_resume_task);
    b.bind_sync("autonomous_mark_done", autonomous_mark_done);
    b.bind_sync("autonomous_mark_failed", autonomous_mark_failed);
    b.bind_sync("autonomous_cancel_task", autonomous_cancel_task);
    b.bind_sync("autonomous_get_history", autonomous_get_history);
    b.bind_sync("append_daily_memory", append_daily_memory);
    b.bind_sync("read_daily_memory", read_daily_memory);
    b.bind_sync("flag_ollama_crash", flag_ollama_crash);
    b.bind_sync("check_ollama_warning", check_ollama_warning);
    b.bind_async("training_log_interaction", training_log_interaction);
    b.bind_async("training_check", training_check);
    b.bind_async("training_start", training_start);
    b.bind_async("training_status", training_status);
}

void fill_store_services(StartupServices& services) {
    // The lambda captures nothing and runs the command when called, so the home folder is looked
    // up then and not while the services are filled.
    services.memory_init = [] { return as_text(memory_init()); };
    services.conversations_init = [] { return as_text(conversations_init()); };
    services.init_autonomous_db = []() -> Result<std::string> {
        auto r = init_autonomous_db();
        if (!r) return err(std::move(r).error());
        // A successful initialisation has no message, and the empty text merely satisfies the
        // shared result type.
        return std::string();
    };
}

}  // namespace kivo
