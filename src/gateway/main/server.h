#pragma once
// The gateway's WebSocket side: the accept loop and one thread per connection, each reading its
// messages strictly in turn, so a command that blocks stalls only its own connection.

#include <functional>
#include <string>
#include <string_view>

namespace kivo::gateway {

using SendFrame = std::function<void(const std::string& text)>;
// Handles one incoming text frame; every reply goes out through `send`, in order, before the
// connection reads its next message.
using FrameHandler = std::function<void(std::string_view text, const SendFrame& send)>;

inline constexpr std::string_view kWelcomeFrame = R"({"gateway":"local","type":"connected"})";

// Serves one accepted connection until it closes: handshake, welcome frame, then frames.
// Takes ownership of the descriptor.
void serve_connection(int fd, const std::string& peer, const FrameHandler& handler);

// Accepts connections on a listening descriptor, each served on a thread of its own. Transient
// failures (descriptor limits, aborted connections) are retried after a short pause; any other
// failure ends the loop.
void run_accept_loop(int listen_fd, FrameHandler handler);

}  // namespace kivo::gateway
