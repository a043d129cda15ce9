#pragma once
// Which addresses leave the window for the system's own programs (browser, mail, phone).

#include <string_view>

namespace kivo {

// Whether an address goes to the system's opener: "mailto:", "tel:", "http://" or "https://"
// followed by a word character and at least one more character. A request for a new window
// (a target="_blank" link, window.open) with such an address is opened there; every other new
// window is refused.
bool shell_open_allowed(std::string_view url);

}  // namespace kivo
