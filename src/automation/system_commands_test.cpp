/*
 * Checks the sound, power, network and display commands against prepared PowerShell output, so no
 * setting of the machine is touched. A table pairs each command with the exact script it must send
 * and the answer it must give. Two further tests cover volume output that is no plain number and
 * runs that exit with an error.
 */
#include <functional>

#include "automation/automation_commands.h"
#include "automation/automation_test_support.h"

namespace kivo::automation {
namespace {

using test::answer_text;

class AutomationSystem : public test::AutomationTest {};

// Begins with a line break like the command's own script, because the script is compared as a
// whole and only the output is trimmed.
const std::string kBatteryScript =
    "\n$b = Get-WmiObject Win32_Battery -ErrorAction SilentlyContinue\n"
    "if ($b) {\n"
    "    @{ charge = $b.EstimatedChargeRemaining; status = $b.BatteryStatus } | ConvertTo-Json -Compress\n"
    "} else {\n"
    "    '{\"charge\":null,\"status\":null}'\n"
    "}\n";
// The doubled backslashes stand for single ones, so PowerShell sees the pattern ^\s+SSID\s+: as
// its regular expression.
const std::string kWifiScript =
    "\n$iface = netsh wlan show interfaces | Select-String '^\\s+SSID\\s+:' | Select-Object -First 1\n"
    "if ($iface) {\n"
    "    $parts = $iface.ToString().Split(':', 2)\n"
    "    if ($parts.Length -ge 2) { $parts[1].Trim() } else { 'disconnected' }\n"
    "} else { 'disconnected' }\n";
// Has to follow any change to the command's script, down to the line breaks. The two messages at
// its end are what the command answers with.
const std::string kDarkModeScript =
    "\n$path = 'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize'\n"
    "$current = Get-ItemPropertyValue -Path $path -Name 'AppsUseLightTheme'\n"
    "$new = if ($current -eq 0) { 1 } else { 0 }\n"
    "Set-ItemProperty -Path $path -Name 'AppsUseLightTheme' -Value $new\n"
    "Set-ItemProperty -Path $path -Name 'SystemUsesLightTheme' -Value $new\n"
    "if ($new -eq 0) { 'Dark mode: on' } else { 'Dark mode: off' }\n";
const std::string kVolumeGetScript = "[Math]::Round((Get-AudioDevice -PlaybackVolume).Volume)";

TEST_F(AutomationSystem, EachCommandRunsItsScriptAndAnswersFromItsOutput) {
    // The rows hold the edges of each command. Volume goes in at 0, at 100 and above the limit,
    // and is read back with a plus sign and at the largest 32-bit number. The battery row gives
    // "status" first and expects "charge" first, which shows the sorting. The Wi-Fi row has a
    // colon inside the network name, and empty output there means disconnected. Commands that
    // ignore their output get some in a few rows, to show that it does not reach the answer.
    const test::ScriptCase cases[] = {
        {"volume 0", [] { return system_volume_set(0); }, "", "Set-AudioDevice -PlaybackVolume 0",
         "Volume set to 0"},
        {"volume 100", [] { return system_volume_set(100); }, "", "Set-AudioDevice -PlaybackVolume 100",
         "Volume set to 100"},
        {"volume 150 is clamped", [] { return system_volume_set(150); }, "ignored\n",
         "Set-AudioDevice -PlaybackVolume 100", "Volume set to 100"},
        {"volume get", system_volume_get, "42\r\n", kVolumeGetScript, "42"},
        {"volume get with plus", system_volume_get, "+42", kVolumeGetScript, "42"},
        {"volume get at the top", system_volume_get, "4294967295", kVolumeGetScript, "4294967295"},
        {"battery", system_battery, "{\"status\":2,\"charge\":87}\r\n", kBatteryScript,
         R"({"charge":87,"status":2})"},
        {"no battery", system_battery, R"({"charge":null,"status":null})", kBatteryScript,
         R"({"charge":null,"status":null})"},
        {"battery output not JSON", system_battery, "Get-WmiObject : not found", kBatteryScript,
         R"({"charge":null,"status":null})"},
        {"battery any JSON shape", system_battery, "[1,2]", kBatteryScript, "[1,2]"},
        {"wifi", wifi_status, "Home: Net 5G\r\n", kWifiScript, R"({"network":"Home: Net 5G"})"},
        {"wifi none", wifi_status, "", kWifiScript, R"({"network":"disconnected"})"},
        {"focus assist", system_dnd_toggle, "",
         "Set-ItemProperty -Path "
         "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings' "
         "-Name 'NOC_GLOBAL_SETTING_TOASTS_ENABLED' -Value 0",
         "Focus Assist toggled"},
        {"dark mode", system_dark_mode_toggle, "Dark mode: on\r\n", kDarkModeScript, "Dark mode: on"},
        {"caffeinate start", [] { return caffeinate_start(std::nullopt); }, "",
         "powercfg -change -standby-timeout-ac 0", "0"},
        {"caffeinate start with reason", [] { return caffeinate_start("build"); }, "x",
         "powercfg -change -standby-timeout-ac 0", "0"},
        {"caffeinate stop", [] { return caffeinate_stop(4242); }, "",
         "powercfg -change -standby-timeout-ac 30", "Sleep timeout restored"},
        {"disk space", disk_space,
         "\r\nName Used(GB) Free(GB)\r\n---- -------- --------\r\nC        40.5     59.5\r\n\r\n",
         "Get-PSDrive -PSProvider FileSystem | Format-Table Name, "
         "@{N='Used(GB)';E={[math]::Round($_.Used/1GB,1)}}, "
         "@{N='Free(GB)';E={[math]::Round($_.Free/1GB,1)}} | Out-String",
         "Name Used(GB) Free(GB)\r\n---- -------- --------\r\nC        40.5     59.5"},
    };
    expect_script_cases(cases);
}

TEST_F(AutomationSystem, VolumeAnswersOnlyAnUnsignedDecimalNumber) {
    // Each output breaks one rule: a minus sign, a fraction, a trailing or inner character that is
    // no digit, nothing at all, one above the 32-bit range, a plus without digits, two plus signs,
    // a hexadecimal prefix. The last is U+0664, a digit in Unicode but not one of 0 to 9.
    for (const char* out : {"-1", "4.5", "42%", "4 2", "", "4294967296", "+", "++4", "0x10", "\xD9\xA4"}) {
        // Sets a new output for each pass; the run itself succeeds, so the error can come only
        // from reading the number.
        answer_with(out);
        EXPECT_EQ(answer_text(system_volume_get()), "error: Cannot parse volume") << out;
    }
}

TEST_F(AutomationSystem, RunnerFailuresPassThroughUnchanged) {
    // Wrapped as functions without arguments so that one loop can run them all; the values passed
    // don't matter, because the run fails whatever the script says.
    const std::function<Result<Json>()> commands[] = {
        [] { return system_volume_set(5); },
        system_volume_get,
        system_battery,
        wifi_status,
        system_dnd_toggle,
        system_dark_mode_toggle,
        [] { return caffeinate_start({}); },
        [] { return caffeinate_stop(1); },
        disk_space,
    };
    // The output is valid JSON on purpose: with exit code 1 the battery command must neither
    // answer with it nor fall back to its two nulls. The trimmed error text is all that may come
    // back.
    answer_with("{\"charge\":1}", 1, "Access denied\r\n");
    for (const auto& command : commands)
        EXPECT_EQ(answer_text(command()), "error: PowerShell failed: Access denied");
}

}  // namespace
}  // namespace kivo::automation
