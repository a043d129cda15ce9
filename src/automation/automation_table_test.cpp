#include "automation/automation_table.h"

#include "automation/automation_test_support.h"
#include "commands/dispatch.h"
#include "common/json_reader.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kept apart from the binding code on purpose of comparison: a name listed here but not bound
// fails the first test. A new command needs a line here and a higher count there.
const char* const kAutomationCommands[] = {
    "system_volume_set",
    "system_volume_get",
    "system_battery",
    "wifi_status",
    "system_dnd_toggle",
    "system_dark_mode_toggle",
    "caffeinate_start",
    "caffeinate_stop",
    "disk_space",
    "list_running_apps",
    "top_processes",
    "kill_app",
    "clipboard_read",
    "clipboard_write",
    "word_count",
    "speak",
    "speak_voices",
    "notify",
    "set_timer",
    "screenshot",
    "image_resize",
    "image_convert",
    "finder_reveal",
    "finder_trash",
    "spotlight_search",
    "open_url",
    "open_app",
    "weather",
    "spotify_play_search",
    "spotify_now_playing",
    "whatsapp_read",
    "whatsapp_send",
    "imessage_send",
    "imessage_read",
    "reminders_create",
    "reminders_today",
    "notes_create",
    "notes_list",
    "calendar_create_event",
    "calendar_today",
    "script_applescript",
    "script_jxa",
    "voice_dictate",
    "window_manage",
    "spotify_control",
};

class AutomationTable : public automation::test::AutomationTest {
  protected:
    AutomationTable() { bind_automation_commands(bindings_); }

    // Dispatches as the page does and runs the UI loop until the call is answered.
    Answer call(std::string_view name, std::string_view args) {
        // The arguments must be valid JSON, as the parse result is dereferenced unchecked. The
        // callback writes to a local by reference, so the function may not return before it has
        // run.
        Dispatcher dispatcher(bindings_, states_, ui_);
        std::optional<Answer> answer;
        dispatcher.dispatch(name, *parse_json(args), nullptr, [&](Answer a) { answer = std::move(a); });
        while (!answer) ui_.run_for(100ms);
        return *answer;
    }

    // Handed to the Dispatcher that call() makes each time, so they last across the calls of one
    // test.
    CommandBindings bindings_;
    StateRegistry states_;
    LoopUiExecutor ui_;
};

TEST_F(AutomationTable, EveryAutomationCommandBindsToItsTableEntry) {
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(bindings_.errors().empty()) << bindings_.errors().front();
    EXPECT_EQ(std::size(kAutomationCommands), 45u);
    for (const char* name : kAutomationCommands) {
        auto index = find_command(name);
        // ASSERT and not EXPECT, because the next line dereferences the index.
        ASSERT_TRUE(index) << name;
        EXPECT_NE(bindings_.body(*index), nullptr) << name;
    }
}

TEST_F(AutomationTable, OtherPlatformsCommandsAnswerTheirFixedSentences) {
    struct Case {
        const char* name;
        const char* args;
        bool ok;
        std::string text;
    };
    // The arguments also vary what a reader must accept: empty strings, an unknown key, and
    // optional values given as null or left out.
    const Case cases[] = {
        {"whatsapp_read", "{}", false, "WhatsApp integration is not yet available on Windows."},
        {"whatsapp_send", R"({"to":"","message":""})", false,
         "WhatsApp integration is not yet available on Windows."},
        {"imessage_send", R"({"to":"a","message":"b","extra":1})", false,
         "iMessage is not available on Windows"},
        {"imessage_read", R"({"from":null,"limit":0})", false, "iMessage is not available on Windows"},
        {"reminders_create", R"({"title":"t"})", false, "Reminders is not available on Windows"},
        {"reminders_today", "{}", true, "Reminders is not available on Windows."},
        {"notes_create", R"({"title":"t","body":"b"})", false, "Apple Notes is not available on Windows"},
        {"notes_list", R"({"limit":null})", true,
         "Apple Notes is not available on Windows. Use OneNote or Notion."},
        {"calendar_create_event", R"({"title":"t","startDate":"s","endDate":"e","calendarName":"Work"})",
         false, "Calendar creation requires Outlook on Windows"},
        {"calendar_today", "{}", true,
         "Calendar integration requires Outlook on Windows . This feature will be available in a future "
         "update."},
        {"script_applescript", R"({"code":"beep"})", false, "AppleScript is not available on Windows"},
        {"script_jxa", R"({"code":""})", false, "JXA is not available on Windows"},
        {"voice_dictate", R"({"duration_secs":5})", false,
         "Voice dictation on Windows requires the Speech API. This feature will be available in a future "
         "update."},
        {"window_manage", R"({"action":"tile"})", true,
         "Window management on Windows . This feature will be available in a future update."},
        {"spotify_control", R"({"action":"play"})", false,
         "Spotify control on Windows requires the Spotify Web API . This feature will be available in a "
         "future "
         "update."},
    };
    // None of them starts a program: no stand-in, no PATH at all.
    automation::test::NoProgramsOnPath no_programs;
    for (const auto& c : cases) {
        // The second round shows that a repeated call gets the same answer.
        for (int round = 0; round < 2; ++round) {
            auto answer = call(c.name, c.args);
            EXPECT_EQ(answer.ok, c.ok) << c.name;
            EXPECT_EQ(answer.json, write_json(c.text)) << c.name;
        }
    }
    EXPECT_TRUE(calls().empty());

    // Arguments the table cannot read never reach the fixed sentence.
    for (auto [name, args] :
         {std::pair{"calendar_create_event", R"({"title":"t","start_date":"s","end_date":"e"})"},
          std::pair{"notes_list", R"({"limit":-1})"}, std::pair{"imessage_read", R"({"limit":1.5})"},
          std::pair{"voice_dictate", R"({"durationSecs":"5"})"},
          std::pair{"whatsapp_send", R"({"to":"a"})"}}) {
        // In order, the cases fail for start_date in place of startDate, a negative limit, a
        // fractional limit, a string where a number belongs, and a missing message.
        auto answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.json.find("invalid args `"), std::string::npos) << answer.json;
    }
}

TEST_F(AutomationTable, ScriptCommandsAnswerThroughTheDispatcher) {
    // The canned output must not show up in the answer: setting the volume replies with its own
    // sentence.
    answer_with("\r\nignored\r\n");
    // 150 is above the range and is cut to 100, in the script as well as in the answer.
    auto set = call("system_volume_set", R"({"level":150})");
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.json, R"("Volume set to 100")");
    EXPECT_EQ(only_script(), "Set-AudioDevice -PlaybackVolume 100");

    // "two words" has 3 + 1 + 5 = 9 bytes.
    auto counted = call("word_count", R"({"text":"two words"})");
    EXPECT_EQ(counted.json, R"({"words":2,"characters":9,"lines":1})");
    EXPECT_EQ(call("kill_app", R"({"name":"a\u0000b"})").json,
              R"("PowerShell error: text contains a NUL byte")");
    EXPECT_FALSE(call("system_volume_set", R"({"level":-1})").ok);
    // Still only the first volume call: counting words, the NUL and the negative level started no
    // program.
    EXPECT_EQ(calls().size(), 1u);

    automation::test::NoProgramsOnPath no_programs;
    auto absent = call("caffeinate_stop", R"({"pid":1})");
    EXPECT_FALSE(absent.ok);
    // The system's text for a missing program comes after the command's own prefix, here and for
    // open_url.
    EXPECT_EQ(absent.json, R"("PowerShell error: No such file or directory")");
    EXPECT_EQ(call("open_url", R"({"url":"https://example.org"})").json,
              R"("Open URL error: No such file or directory")");
}

}  // namespace
}  // namespace kivo
