/*
 * Speaks WebSocket by hand over a blocking loopback socket, so that a test controls the bytes sent
 * and sees the frames that come back. After connecting, upgrade has to come first, since the frame
 * methods expect the HTTP head to be consumed already. The reading methods report failure through
 * their return values, and a read that exceeds the limit counts as one.
 */
#include "support/raw_ws.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::test {

RawWs::RawWs(unsigned short port, std::chrono::seconds read_limit) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // A limit of zero would mean no timeout at all to SO_RCVTIMEO.
    timeval limit{static_cast<time_t>(read_limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    // Stored only once connected; on the earlier returns the descriptor is already closed or was
    // never opened.
    fd_ = fd;
}

RawWs::~RawWs() {
    close();
}

void RawWs::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string RawWs::upgrade_request(const std::string& extra_headers) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extra_headers + "\r\n";
}

bool RawWs::upgrade(std::string_view welcome) {
    // The order matters: the welcome frame can be read only after the whole head is off the
    // socket.
    return send(upgrade_request()) && read_head().starts_with("HTTP/1.1 101") &&
           read_frame().second == welcome;
}

bool RawWs::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Sends only the header, so a caller can announce a length and send a different payload or none.
void RawWs::send_frame_head(std::uint64_t length, char first) {
    std::string head = {first};
    int bytes = 0;
    if (length < 126) {
        head.push_back(static_cast<char>(0x80 | length));
    } else if (length < 65536) {
        head.push_back('\xFE');
        // 0xFE is the mask bit plus 126, which announces a 16-bit length; 0xFF is the mask bit
        // plus 127, for 64 bits. A length of 300 is sent as FE 01 2C, and below 126 the loop does
        // not run.
        bytes = 2;
    } else {
        head.push_back('\xFF');
        bytes = 8;
    }
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        head.push_back(static_cast<char>(length >> shift));
    head.append(4, '\0');
    send(head);
}

void RawWs::send_text(std::string_view text) {
    send_frame_head(text.size());
    send(text);
}

// Reads byte by byte so that a frame sent right behind the head stays in the socket for
// read_frame.
std::string RawWs::read_head() {
    std::string got;
    char c;
    while (got.find("\r\n\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1) got.push_back(c);
    return got;
}

std::string RawWs::read_to_end() {
    std::string got;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0) return got;
        // Tells a server that stays silent from one that closed or reset the connection.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? "<timeout>" : got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

bool RawWs::read_exact(char* to, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd_, to, n);
        if (got <= 0) return false;
        to += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Returns the opcode and payload, or -1 if the connection ends or times out midway. No masking key
// is read, which fits frames from a server, as those are unmasked.
std::pair<int, std::string> RawWs::read_frame() {
    unsigned char head[2];
    if (!read_exact(reinterpret_cast<char*>(head), 2)) return {-1, ""};
    std::uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
        unsigned char ext[8];
        std::size_t n = length == 126 ? 2 : 8;
        if (!read_exact(reinterpret_cast<char*>(ext), n)) return {-1, ""};
        length = 0;
        for (std::size_t i = 0; i < n; ++i) length = length << 8 | ext[i];
    }
    std::string payload(length, '\0');
    if (!read_exact(payload.data(), length)) return {-1, ""};
    return {head[0] & 0x0F, payload};
}

int RawWs::read_close_code() {
    auto [opcode, payload] = read_frame();
    if (opcode != 8 || payload.size() < 2) return 0;
    // The code is big-endian: bytes 03 E8 give 1000.
    return static_cast<unsigned char>(payload[0]) << 8 | static_cast<unsigned char>(payload[1]);
}

}  // namespace kivo::test
