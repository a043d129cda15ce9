// Sound, power, network and display commands.
#include <charconv>
#include <limits>

#include "automation/automation_commands.h"
#include "automation/powershell.h"
#include "common/json_reader.h"
#include "common/text.h"

namespace kivo::automation {
namespace {

// The whole text is an optional "+" and decimal digits, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    // Drops one sign only: "++4" leaves "+4", which the digit test below turns away.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // from_chars alone would stop at the first other character and accept the 42 of "42%".
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With digits only, what can still fail is the range: 4294967296 is one too large and gives no
    // value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Runs a script whose output the command does not use and answers `answer`.
Result<Json> run_then(std::string_view script, Json answer) {
    // The caller has built the answer before the script runs; on failure it is dropped and the
    // runner's error goes out instead.
    auto run = run_powershell(script);
    if (!run) return err(std::move(run).error());
    return answer;
}

}  // namespace

Result<Json> system_volume_set(std::uint32_t level) {
    // Both the script and the answer use the limited value, so a level of 150 reports "Volume set
    // to 100".
    auto applied = std::min<std::uint32_t>(level, 100);
    return run_then(format_text("Set-AudioDevice -PlaybackVolume {}", applied),
                    format_text("Volume set to {}", applied));
}

Result<Json> system_volume_get() {
    auto run = run_powershell("[Math]::Round((Get-AudioDevice -PlaybackVolume).Volume)");
    if (!run) return err(std::move(run).error());
    // The output arrives trimmed, so "42\r\n" is read as 42; a sign, a fraction or an empty output
    // is an error.
    auto volume = parse_u32(*run);
    if (!volume) return err("Cannot parse volume");
    return *volume;
}

Result<Json> system_battery() {
    auto run = run_powershell(
        "\n"
        "$b = Get-WmiObject Win32_Battery -ErrorAction SilentlyContinue\n"
        "if ($b) {\n"
        "    @{ charge = $b.EstimatedChargeRemaining; status = $b.BatteryStatus } | ConvertTo-Json "
        "-Compress\n"
        "} else {\n"
        "    '{\"charge\":null,\"status\":null}'\n"
        "}\n");
    if (!run) return err(std::move(run).error());
    auto parsed = parse_json(*run);
    // Output that is not JSON counts as no battery and gives the same two nulls the script prints
    // itself. A failed run was already returned as an error above.
    if (!parsed) return json_object({{"charge", nullptr}, {"status", nullptr}});
    // A PowerShell hash table has no fixed key order, so sorting keeps "charge" ahead of "status"
    // in each answer. Other JSON shapes pass through too.
    sort_keys(*parsed);
    return std::move(*parsed);
}

Result<Json> wifi_status() {
    // The pattern allows only white space before SSID, which keeps BSSID lines out. The split
    // stops at two parts, so a network called "Home: Net 5G" keeps its own colon.
    auto run = run_powershell(
        "\n"
        "$iface = netsh wlan show interfaces | Select-String '^\\s+SSID\\s+:' | Select-Object -First 1\n"
        "if ($iface) {\n"
        "    $parts = $iface.ToString().Split(':', 2)\n"
        "    if ($parts.Length -ge 2) { $parts[1].Trim() } else { 'disconnected' }\n"
        "} else { 'disconnected' }\n");
    if (!run) return err(std::move(run).error());
    Json info = Json::object();
    // An SSID line with nothing after the colon prints an empty string, which is answered as
    // "disconnected" as well.
    info["network"] = run->empty() ? std::string("disconnected") : std::move(*run);
    return info;
}

Result<Json> system_dnd_toggle() {
    // Writes 0 (toasts off) on every call; the current value is not read.
    return run_then(
        "Set-ItemProperty -Path "
        "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings' "
        "-Name 'NOC_GLOBAL_SETTING_TOASTS_ENABLED' -Value 0",
        "Focus Assist toggled");
}

Result<Json> system_dark_mode_toggle() {
    // The new state is worked out from the apps value alone and written to both, so a system value
    // that differed is brought into line. 0 means dark, and the script's last line is the answer.
    auto run = run_powershell(
        "\n"
        "$path = 'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize'\n"
        "$current = Get-ItemPropertyValue -Path $path -Name 'AppsUseLightTheme'\n"
        "$new = if ($current -eq 0) { 1 } else { 0 }\n"
        "Set-ItemProperty -Path $path -Name 'AppsUseLightTheme' -Value $new\n"
        "Set-ItemProperty -Path $path -Name 'SystemUsesLightTheme' -Value $new\n"
        "if ($new -eq 0) { 'Dark mode: on' } else { 'Dark mode: off' }\n");
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

Result<Json> caffeinate_start(std::optional<std::string>) {
    // A timeout of 0 means never. It is a stored power setting for mains operation, so it lasts
    // beyond this call until something changes it again.
    return run_then("powercfg -change -standby-timeout-ac 0", 0u);
}

Result<Json> caffeinate_stop(std::uint32_t) {
    // 30 minutes, not the timeout in force before caffeinate_start: that one is not kept.
    return run_then("powercfg -change -standby-timeout-ac 30", "Sleep timeout restored");
}

Result<Json> disk_space() {
    // Out-String makes the table plain text. 1GB is 1073741824 bytes in PowerShell, and the
    // runner's trimming takes off the blank lines around the table.
    auto run = run_powershell(
        "Get-PSDrive -PSProvider FileSystem | Format-Table Name, "
        "@{N='Used(GB)';E={[math]::Round($_.Used/1GB,1)}}, "
        "@{N='Free(GB)';E={[math]::Round($_.Free/1GB,1)}} | Out-String");
    if (!run) return err(std::move(run).error());
    return std::move(*run);
}

}  // namespace kivo::automation
