// Notification, timer, screenshot and image commands.
#include <array>
#include <utility>

#include "automation/automation_commands.h"
#include "automation/powershell.h"
#include "common/file.h"
#include "common/home.h"
#include "common/text.h"

namespace kivo::automation {
namespace {

// "&" first, so the entities the later replacements make are not escaped again.
std::string escape_xml_text(std::string_view text) {
    // The text is read once, character by character, and replacements are never read again. Text
    // that already holds an entity is escaped as well: "&lt;" becomes "&amp;lt;" and so is
    // displayed as it was typed.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Apostrophes are left alone here: they are valid in element text, and notify
                // doubles them when it quotes the document for PowerShell.
                out.push_back(c);
        }
    }
    return out;
}

// The accepted format, which also becomes the new extension, and the ImageFormat member it
// selects. The lookup is exact, so the names are lower case only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kImageFormats{{
    {"png", "Png"},
    {"jpg", "Jpeg"},
    {"jpeg", "Jpeg"},
    {"bmp", "Bmp"},
    {"gif", "Gif"},
}};

// The path with its file name's extension replaced by `format`, or ".format" appended when the
// name has none (a leading dot alone is no extension).
std::string with_extension(const std::string& path, std::string_view format) {
    auto name_start = path.rfind('/');
    // Index of the first character of the file name, or 0 when the path has no slash.
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    auto dot = path.rfind('.');
    // The dot must come after the first character of the name. In "/home/u/.hidden" both are at 8,
    // so the extension is appended; in "/home/u.v/raw" the dot at 7 belongs to a folder and the
    // name starts at 10, so it is appended there too. Of several dots the last counts: "a.tar.gz"
    // keeps "a.tar".
    std::string out = (dot != std::string::npos && dot > name_start) ? path.substr(0, dot) : path;
    out.push_back('.');
    out.append(format);
    return out;
}

}  // namespace

// The caller's text passes through two layers. Title and body are escaped for XML as they enter
// the document, then the finished document is quoted as one PowerShell string. Leaving out the
// first would let the text add markup, leaving out the second would let an apostrophe end the
// string.
Result<Json> notify(std::string title, std::string body) {
    std::string toast = format_text(
        "<toast>\n"
        "  <visual>\n"
        "    <binding template=\"ToastGeneric\">\n"
        "      <text>{}</text>\n"
        "      <text>{}</text>\n"
        "    </binding>\n"
        "  </visual>\n"
        "</toast>",
        escape_xml_text(title), escape_xml_text(body));
    auto run = run_powershell(
        "\n"
        "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = "
        "WindowsRuntime] | Out-Null\n"
        "$xml = '" +
        escape_ps_quotes(toast) +
        "'\n"
        "$toast = "
        "[Windows.UI.Notifications.ToastNotification]::new([Windows.Data.Xml.Dom.XmlDocument]::new())\n"
        "$toast.Content.LoadXml($xml)\n"
        "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(\"Kivo\").Show($toast)\n");
    if (!run) return err(std::move(run).error());
    return "notified";
}

// The number goes into the script as plain digits with no upper limit. A missing label becomes
// "Timer done!", while an empty one stays empty.
Result<Json> set_timer(std::uint64_t seconds, std::optional<std::string> label) {
    auto run = run_powershell(format_text(
        "Start-Job { Start-Sleep -Seconds {}; [System.Windows.Forms.MessageBox]::Show('{}', 'Kivo Timer') }",
        seconds, escape_ps_quotes(label.value_or("Timer done!"))));
    if (!run) return err(std::move(run).error());
    return format_text("Timer set for {}s", seconds);
}

Result<Json> screenshot(std::optional<std::string>) {
    return screenshot_in(home_dir());
}

// Takes the home folder as a parameter, so it can be run against a folder other than the user's
// own.
Result<Json> screenshot_in(const std::optional<std::filesystem::path>& home) {
    if (!home) return err("No home dir");
    auto folder = data_dir_in(*home) / "screenshots";
    // The folder has to exist before the script runs, because Bitmap.Save does not create folders.
    // A failure here returns before PowerShell is started.
    if (auto made = create_private_dirs(folder); !made) return err(made.error());
    // The name is fixed, so a new screenshot replaces the one before it.
    std::string file = (folder / "screenshot.png").string();
    auto run = run_powershell(
        "\n"
        "Add-Type -AssemblyName System.Windows.Forms\n"
        "$screen = [System.Windows.Forms.Screen]::PrimaryScreen.Bounds\n"
        "$bitmap = New-Object System.Drawing.Bitmap($screen.Width, $screen.Height)\n"
        "$graphics = [System.Drawing.Graphics]::FromImage($bitmap)\n"
        "$graphics.CopyFromScreen($screen.Location, [System.Drawing.Point]::Empty, $screen.Size)\n"
        "$bitmap.Save('" +
        escape_ps_quotes(file) +
        "')\n"
        "$graphics.Dispose()\n"
        "$bitmap.Dispose()\n");
    if (!run) return err(std::move(run).error());
    return file;
}

Result<Json> image_resize(std::string path, std::uint32_t width, std::uint32_t height) {
    auto quoted = escape_ps_quotes(path);
    auto run =
        run_powershell(format_text("\n"
                                   "Add-Type -AssemblyName System.Drawing\n"
                                   "$img = [System.Drawing.Image]::FromFile('{}')\n"
                                   "$thumb = $img.GetThumbnailImage({}, {}, $null, [System.IntPtr]::Zero)\n"
                                   "$thumb.Save('{}')\n"
                                   "$img.Dispose(); $thumb.Dispose()\n",
                                   quoted, width, height, quoted));
    if (!run) return err(std::move(run).error());
    return format_text("Resized to {}x{}", width, height);
}

Result<Json> image_convert(std::string path, std::string format) {
    // This only builds text, so doing it before the format is checked touches no file.
    auto output = with_extension(path, format);
    std::string_view format_name;
    for (const auto& [name, dotnet_name] : kImageFormats) {
        if (name == format) format_name = dotnet_name;
    }
    // An empty name means that no table entry matched. The check must stay ahead of the script,
    // where the name stands unquoted after "ImageFormat]::"; this way only names from the table
    // can get there.
    if (format_name.empty()) return err(format_text("Unsupported format: {}", format));
    auto run = run_powershell(
        format_text("Add-Type -AssemblyName System.Drawing; $img = [System.Drawing.Image]::FromFile('{}'); "
                    "$img.Save('{}', [System.Drawing.Imaging.ImageFormat]::{}); $img.Dispose()",
                    escape_ps_quotes(path), escape_ps_quotes(output), format_name));
    if (!run) return err(std::move(run).error());
    return "Converted to " + output;
}

}  // namespace kivo::automation
