/*
 * Ties the names that callers use for the desktop commands to the functions that carry them out. A
 * single function fills the CommandBindings it is given and runs none of the commands itself. A
 * dispatcher holding those bindings later finds the function by name, reads the JSON arguments
 * into its parameters and passes on its result. The names have to exist in the command table as
 * well, which the test checks through find_command.
 */
#include "automation/automation_table.h"

#include "automation/automation_commands.h"

namespace kivo {

void bind_automation_commands(CommandBindings& b) {
    using namespace automation;
    // The compiler does not check that name and function belong together: reminders_today and
    // calendar_today, for example, have the same signature and could be swapped unnoticed.
    b.bind_async("system_volume_set", system_volume_set);
    b.bind_async("system_volume_get", system_volume_get);
    b.bind_async("system_battery", system_battery);
    b.bind_async("wifi_status", wifi_status);
    b.bind_async("system_dnd_toggle", system_dnd_toggle);
    b.bind_async("system_dark_mode_toggle", system_dark_mode_toggle);
    b.bind_async("caffeinate_start", caffeinate_start);
    b.bind_async("caffeinate_stop", caffeinate_stop);
    b.bind_async("disk_space", disk_space);

    b.bind_async("list_running_apps", list_running_apps);
    b.bind_async("top_processes", top_processes);
    b.bind_async("kill_app", kill_app);
    b.bind_async("clipboard_read", clipboard_read);
    b.bind_async("clipboard_write", clipboard_write);
    b.bind_async("word_count", word_count);
    b.bind_async("speak", speak);
    b.bind_async("speak_voices", speak_voices);

    b.bind_async("notify", notify);
    b.bind_async("set_timer", set_timer);
    b.bind_async("screenshot", screenshot);
    b.bind_async("image_resize", image_resize);
    b.bind_async("image_convert", image_convert);

    b.bind_async("finder_reveal", finder_reveal);
    b.bind_async("finder_trash", finder_trash);
    b.bind_async("spotlight_search", spotlight_search);
    b.bind_async("open_url", open_url);
    b.bind_async("open_app", open_app);

    b.bind_async("weather", weather);
    b.bind_async("spotify_play_search", spotify_play_search);
    b.bind_async("spotify_now_playing", spotify_now_playing);

    // These answer a fixed sentence but are bound like the rest, so their arguments are still read
    // first and bad ones are rejected.
    b.bind_async("whatsapp_read", whatsapp_read);
    b.bind_async("whatsapp_send", whatsapp_send);
    b.bind_async("imessage_send", imessage_send);
    b.bind_async("imessage_read", imessage_read);
    b.bind_async("reminders_create", reminders_create);
    b.bind_async("reminders_today", reminders_today);
    b.bind_async("notes_create", notes_create);
    b.bind_async("notes_list", notes_list);
    b.bind_async("calendar_create_event", calendar_create_event);
    b.bind_async("calendar_today", calendar_today);
    b.bind_async("script_applescript", script_applescript);
    b.bind_async("script_jxa", script_jxa);
    b.bind_async("voice_dictate", voice_dictate);
    b.bind_async("window_manage", window_manage);
    b.bind_async("spotify_control", spotify_control);
}

}  // namespace kivo
