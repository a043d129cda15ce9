#pragma once
// A signed-in start for the shell's benchmarks: the local storage a signed-in user leaves in
// the window's web data (the access token, the cached account, onboarding and the permission
// check done), written through a web view on the app origin, as the page itself writes it.

#include <filesystem>

#include "common/result.h"

namespace kivo::bench {

// Writes the keys into the local storage kept under `web_data_dir` (the folder kivo_desk uses is
// $XDG_DATA_HOME/com.bramblecourt.kivo) and waits until they are on disk. Needs a display.
Result<void> seed_signed_in_session(const std::filesystem::path& web_data_dir);

}  // namespace kivo::bench
