#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "automation/automation_commands.h"
#include "automation/automation_test_support.h"

namespace kivo::automation {
namespace {

using test::answer_text;

class AutomationNotifyImage : public test::AutomationTest {};

// Expects the document with its apostrophes already doubled and only puts the fixed script around
// it.
std::string toast_script(std::string_view quoted_document) {
    return "\n[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = "
           "WindowsRuntime] | Out-Null\n"
           "$xml = '" +
           std::string(quoted_document) +
           "'\n"
           "$toast = "
           "[Windows.UI.Notifications.ToastNotification]::new([Windows.Data.Xml.Dom.XmlDocument]::new())\n"
           "$toast.Content.LoadXml($xml)\n"
           "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(\"Kivo\").Show($toast)"
           "\n";
}

// Inserts title and body as given, so callers pass them already escaped for XML.
std::string toast_document(std::string_view title, std::string_view body) {
    return "<toast>\n  <visual>\n    <binding template=\"ToastGeneric\">\n      <text>" + std::string(title) +
           "</text>\n      <text>" + std::string(body) + "</text>\n    </binding>\n  </visual>\n</toast>";
}

TEST_F(AutomationNotifyImage, NotifyEscapesForXmlThenQuotesTheWholeDocument) {
    answer_with("ignored");
    EXPECT_EQ(answer_text(notify("Tom & \"Jerry\" <3", "it's $5 `n &amp;")), "notified");
    // The apostrophe is doubled, and the "&amp;" in the input is escaped once more to "&amp;amp;".
    // "$5" and "`n" stay as they are, since PowerShell expands neither in a single-quoted string.
    EXPECT_EQ(only_script(),
              toast_script(toast_document("Tom &amp; &quot;Jerry&quot; &lt;3", "it''s $5 `n &amp;amp;")));

    for (const auto& text : test::breakout_texts()) {
        answer_with("");
        ASSERT_TRUE(notify(text, "body"));
        auto script = calls().back().argv[4];
        // The document comes back whole: the caller's text cannot end the string early.
        auto xml_at = script.find("$xml = ");
        ASSERT_NE(xml_at, std::string::npos);
        // Adding 7, the length of "$xml = ", puts the reader on the opening quote.
        auto quoted = test::read_single_quoted(script, xml_at + 7);
        ASSERT_TRUE(quoted);
        std::string escaped = text;
        // Only double quotes are escaped here, so the comparison relies on breakout texts without
        // "&", "<" or ">". Searching from the start again still ends, because the replacement
        // contains no double quote.
        for (std::size_t at; (at = escaped.find('"')) != std::string::npos;) escaped.replace(at, 1, "&quot;");
        EXPECT_EQ(quoted->contents, toast_document(escaped, "body"));
        // The nine characters after the closing quote must be the start of the next script line,
        // so nothing of the text was left outside the string.
        EXPECT_EQ(script.substr(quoted->end, 9), "\n$toast =");
    }
}

TEST_F(AutomationNotifyImage, TimerRunsAJobWithTheLabel) {
    answer_with("Id Name State\r\n");
    EXPECT_EQ(answer_text(set_timer(90, std::nullopt)), "Timer set for 90s");
    // The largest 64-bit unsigned value must reach both the script and the answer with every digit
    // intact.
    EXPECT_EQ(answer_text(set_timer(18446744073709551615u, "Tea's ready")),
              "Timer set for 18446744073709551615s");
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(
        recorded[0].argv[4],
        "Start-Job { Start-Sleep -Seconds 90; [System.Windows.Forms.MessageBox]::Show('Timer done!', 'Kivo "
        "Timer') }");
    EXPECT_EQ(recorded[1].argv[4],
              "Start-Job { Start-Sleep -Seconds 18446744073709551615; "
              "[System.Windows.Forms.MessageBox]::Show('Tea''s ready', 'Kivo Timer') }");
}

TEST_F(AutomationNotifyImage, ScreenshotSavesIntoThePrivateScreenshotsFolder) {
    kivo::test::TempDir home;
    // This folder does not exist yet, so the command has to create the whole chain of folders. The
    // apostrophe in its name checks the quoting of the path.
    auto home_path = home.path() / "o'hara";
    std::string file = (home_path / ".kivo" / "screenshots" / "screenshot.png").string();
    // The second round finds the folders already there, which must not count as a failure, and
    // gets the same file name.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(answer_text(screenshot_in(home_path)), file);
    }
    struct stat st {};
    ASSERT_EQ(::stat((home_path / ".kivo" / "screenshots").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 2u);
    auto quoted_file = file;
    // Doubles the first apostrophe only, which is enough as long as the temporary folder's own
    // path has none.
    quoted_file.replace(quoted_file.find('\''), 1, "''");
    EXPECT_EQ(recorded[1].argv[4],
              "\nAdd-Type -AssemblyName System.Windows.Forms\n"
              "$screen = [System.Windows.Forms.Screen]::PrimaryScreen.Bounds\n"
              "$bitmap = New-Object System.Drawing.Bitmap($screen.Width, $screen.Height)\n"
              "$graphics = [System.Drawing.Graphics]::FromImage($bitmap)\n"
              "$graphics.CopyFromScreen($screen.Location, [System.Drawing.Point]::Empty, $screen.Size)\n"
              "$bitmap.Save('" +
                  quoted_file +
                  "')\n"
                  "$graphics.Dispose()\n"
                  "$bitmap.Dispose()\n");
}

TEST_F(AutomationNotifyImage, ScreenshotFailsWithoutAHomeOrAFolder) {
    EXPECT_EQ(answer_text(screenshot_in(std::nullopt)), "error: No home dir");
    kivo::test::TempDir home;
    // The unnamed stream is closed at the end of the statement, leaving a plain file where a
    // folder is needed, so creating the folders fails.
    std::ofstream(home.path() / ".kivo") << "a file where the data folder belongs";
    EXPECT_EQ(answer_text(screenshot_in(home.path())), "error: Not a directory");
    EXPECT_TRUE(calls().empty());

    answer_with("", 1, "CopyFromScreen : The handle is invalid.");
    // Here the folders can be created, so the failure comes from the script itself.
    EXPECT_EQ(answer_text(screenshot_in(home.path() / "other")),
              "error: PowerShell failed: CopyFromScreen : The handle is invalid.");
}

TEST_F(AutomationNotifyImage, ResizeQuotesThePathInBothPlaces) {
    answer_with("");
    // The sizes are passed on unchecked, even a height of 0, and "$cat" stays literal inside the
    // single quotes.
    EXPECT_EQ(answer_text(image_resize("C:\\Pics\\Bob's $cat.png", 640, 0)), "Resized to 640x0");
    EXPECT_EQ(only_script(),
              "\nAdd-Type -AssemblyName System.Drawing\n"
              "$img = [System.Drawing.Image]::FromFile('C:\\Pics\\Bob''s $cat.png')\n"
              "$thumb = $img.GetThumbnailImage(640, 0, $null, [System.IntPtr]::Zero)\n"
              "$thumb.Save('C:\\Pics\\Bob''s $cat.png')\n"
              "$img.Dispose(); $thumb.Dispose()\n");
}

TEST_F(AutomationNotifyImage, ConvertWritesBesideTheSourceUnderTheNewExtension) {
    struct Case {
        std::string path, format, output, dotnet;
    };
    // Covers a replaced extension, a name without one, a leading dot, a dot that belongs to a
    // folder, and several dots. The file keeps the spelling that was asked for, "jpg" or "jpeg",
    // though both are saved as Jpeg.
    const Case cases[] = {
        {"/home/u/photo.jpeg", "png", "/home/u/photo.png", "Png"},
        {"/home/u/photo.png", "png", "/home/u/photo.png", "Png"},
        {"scan", "gif", "scan.gif", "Gif"},
        {"/home/u/.hidden", "bmp", "/home/u/.hidden.bmp", "Bmp"},
        {"/home/u.v/raw", "jpg", "/home/u.v/raw.jpg", "Jpeg"},
        {"a.tar.gz", "jpeg", "a.tar.jpeg", "Jpeg"},
        {"Bob's.png", "jpg", "Bob's.jpg", "Jpeg"},
    };
    std::size_t made = 0;
    for (const auto& c : cases) {
        answer_with("");
        EXPECT_EQ(answer_text(image_convert(c.path, c.format)), "Converted to " + c.output);
        auto recorded = calls();
        ASSERT_EQ(recorded.size(), ++made);
        auto quote = [](std::string s) {
            // Stepping by 2 passes both the inserted apostrophe and the original. In "Bob's.png"
            // the one at 3 is doubled and the search goes on at 5; a smaller step would find the
            // same one forever.
            for (std::size_t at = 0; (at = s.find('\'', at)) != std::string::npos; at += 2)
                s.insert(at, 1, '\'');
            return s;
        };
        EXPECT_EQ(recorded.back().argv[4],
                  "Add-Type -AssemblyName System.Drawing; $img = [System.Drawing.Image]::FromFile('" +
                      quote(c.path) + "'); $img.Save('" + quote(c.output) +
                      "', [System.Drawing.Imaging.ImageFormat]::" + c.dotnet + "); $img.Dispose()");
    }
    // The lookup is exact: other capitals, an empty format and a trailing space are all refused.
    for (const char* format : {"PNG", "Jpg", "tiff", "", "png "}) {
        EXPECT_EQ(answer_text(image_convert("/home/u/photo.jpeg", format)),
                  std::string("error: Unsupported format: ") + format);
    }
    // The count is unchanged since the loop above, so the refused formats started no PowerShell.
    EXPECT_EQ(calls().size(), made);
}

TEST_F(AutomationNotifyImage, RunnerFailuresPassThroughUnchanged) {
    // None of these commands adds a prefix of its own, so one expected text fits them all.
    const std::function<Result<Json>()> commands[] = {
        [] { return notify("t", "b"); },
        [] { return set_timer(1, std::nullopt); },
        [] { return image_resize("p", 1, 1); },
        [] { return image_convert("p.bmp", "png"); },
    };
    answer_with("", 1, "Exception calling \"FromFile\"");
    for (const auto& command : commands) {
        EXPECT_EQ(answer_text(command()), "error: PowerShell failed: Exception calling \"FromFile\"");
    }
}

}  // namespace
}  // namespace kivo::automation
