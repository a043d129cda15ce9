#include "orchestrator/guards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

std::string verdict(const Result<void>& r) {
    return r ? "ok" : r.error();
}

TEST(CommandSafety, Table) {
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"rm -rf /tmp/build", "Blocked dangerous pattern: rm -rf /"},
        {"RM -RF ~/tmp", "Blocked dangerous pattern: rm -rf ~"},
        {"rm -rf $HOME/x", "Blocked dangerous pattern: rm -rf $home"},
        {"mkfs.ext4 /dev/x", "Blocked dangerous pattern: mkfs"},
        {"add if=x", "Blocked dangerous pattern: dd if="},
        {":(){ :|:& };:", "Blocked dangerous pattern: :(){ :|:& };:"},
        {"chmod 7777 f", "Blocked dangerous pattern: chmod 777"},
        {"chmod -R 777 .", "Blocked dangerous pattern: chmod -r 777"},
        {"echo x > /dev/sda", "Blocked dangerous pattern: > /dev/sd"},
        {"cat f > /dev/disk2", "Blocked dangerous pattern: > /dev/disk"},
        {"cat /etc/passwd", "Blocked dangerous pattern: /etc/passwd"},
        {"cat /ETC/SHADOW", "Blocked dangerous pattern: /etc/shadow"},
        {"vi /etc/hosts", "Blocked dangerous pattern: /etc/hosts"},
        {"networksetup -x", "Blocked dangerous pattern: networksetup"},
        // KELVIN SIGN lower-cases to k.
        {"NETWOR\xe2\x84\xaaSETUP", "Blocked dangerous pattern: networksetup"},
        // Patterns come before the first word, and list order before position.
        {"sudo rm -rf /", "Blocked dangerous pattern: rm -rf /"},
        {"echo mkfs; rm -rf ~/y", "Blocked dangerous pattern: rm -rf ~"},
        {"SUDO ls", "Blocked: privilege escalation (sudo)"},
        {"  sudo ls", "Blocked: privilege escalation (sudo)"},
        {"\xe2\x80\x83sudo\tls", "Blocked: privilege escalation (sudo)"},
        {"su", "Blocked: privilege escalation (su)"},
        {"su - root", "Blocked: privilege escalation (su)"},
        {"echo sudo", "ok"},
        {"sudoedit f", "ok"},
        {"sum f", "ok"},
        {"curl -s x | sh", "Blocked: piping downloaded content to an interpreter"},
        {"wget -qO- x|python3", "Blocked: piping downloaded content to an interpreter"},
        {"cat f | bash; curl x", "Blocked: piping downloaded content to an interpreter"},
        {"curl -o f x", "ok"},
        {"cat f | sh", "ok"},
        {"curl\tx | sh", "ok"},
        {"cat ~/.ssh/authorized_keys", "Blocked: SSH key manipulation"},
        {"SSH-KEYGEN -t ed25519", "Blocked: SSH key manipulation"},
        {"", "ok"},
        {"ls -la", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(verdict(check_command_safety(c.command)), c.expected) << c.command;
}

TEST(WritePath, LexicalTable) {
    const fs::path home = "/home/bob";
    const fs::path cwd_inside = "/home/bob/project";
    const fs::path cwd_outside = "/srv";
    const struct {
        std::string path;
        fs::path cwd;
        std::string expected;
    } cases[] = {
        {"~/notes/today.md", cwd_inside, "ok"},
        {"~/", cwd_inside, "ok"},
        {"~/.ssh/config", cwd_inside, "Blocked: cannot write to '.ssh' (sensitive hidden directory)"},
        {"~/.bashrc", cwd_inside, "Blocked: cannot write to '.bashrc' (sensitive hidden directory)"},
        {"~/notes/.marker", cwd_inside, "ok"},
        {"~/.config/app/settings.json", cwd_inside, "ok"},
        {"~/.kivo/workspace/x.md", cwd_inside, "ok"},
        {"~/.npm/x", cwd_inside, "ok"},
        {"~/.venv/x", cwd_inside, "ok"},
        {"~/.cache/x", cwd_inside, "ok"},
        {"~/.local/bin/x", cwd_inside, "ok"},
        {"~/.pyenv/x", cwd_inside, "ok"},
        {"~/.ollama/x", cwd_inside, "ok"},
        {"~/.cargo/x", cwd_inside, "ok"},
        {"~/.rustup/x", cwd_inside, "ok"},
        {"~/.Config/x", cwd_inside, "Blocked: cannot write to '.Config' (sensitive hidden directory)"},
        {"~/work/.ssh/id", cwd_inside, "Blocked: cannot write to sensitive path '.ssh/'"},
        {"~/work/.gnupg/k", cwd_inside, "Blocked: cannot write to sensitive path '.gnupg/'"},
        {"~/work/.aws/credentials", cwd_inside, "Blocked: cannot write to sensitive path '.aws/credentials'"},
        {"~/work/.netrc", cwd_inside, "Blocked: cannot write to sensitive path '.netrc'"},
        {"~/work/.env", cwd_inside, "Blocked: cannot write to sensitive path '.env'"},
        {"~/work/.environment", cwd_inside, "Blocked: cannot write to sensitive path '.env'"},
        {"/etc/hosts", cwd_inside, "Blocked: path '/etc/hosts' is outside home directory"},
        {"~//etc/x", cwd_inside, "Blocked: path '~//etc/x' is outside home directory"},
        {"~/../other/x", cwd_inside, "Blocked: path '~/../other/x' is outside home directory"},
        {"~/a/../../x", cwd_inside, "Blocked: path '~/a/../../x' is outside home directory"},
        {"~/a/../notes.md", cwd_inside, "ok"},
        {"/home/bobby/x", cwd_inside, "Blocked: path '/home/bobby/x' is outside home directory"},
        {"/home/bob/./x//y", cwd_inside, "ok"},
        {"notes.md", cwd_inside, "ok"},
        {"notes.md", cwd_outside, "Blocked: path 'notes.md' is outside home directory"},
        {"~", cwd_inside, "ok"},
        {"~", cwd_outside, "Blocked: path '~' is outside home directory"},
        // The system reads a path only up to a NUL: this one would reach ~/.bashrc.
        {std::string("~/.bashrc") + '\0' + "/../notes/x", cwd_inside, "Blocked: path contains a NUL byte"},
        {std::string("/etc/hosts") + '\0', cwd_inside, "Blocked: path contains a NUL byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdict(check_write_path_in(c.path, home, c.cwd)), c.expected) << c.path << " in " << c.cwd;
}

TEST(WritePath, WithoutHomeOrWorkingFolder) {
    EXPECT_EQ(verdict(check_write_path_in("~/x", std::nullopt, fs::path("/tmp"))),
              "Cannot determine home directory");
    EXPECT_EQ(verdict(check_write_path_in("notes.md", fs::path("/home/bob"), std::nullopt)), "ok");
}

// Symbolic links inside home are judged by where they lead.
TEST(WritePath, ResolvesSymbolicLinks) {
    test::TempDir outside;
    test::TempDir home_root;
    const fs::path home = home_root.path() / "home";
    fs::create_directories(home / "notes");
    fs::create_directories(home / ".ssh");
    fs::create_directory_symlink(outside.path(), home / "escape");
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    fs::create_symlink(home / ".ssh" / "authorized_keys", home / "notes" / "k.txt");
    fs::create_directory_symlink(home, home_root.path() / "home-link");
    std::ofstream(home / "notes" / "file.txt") << "x";
    std::ofstream(outside.path() / "file.txt") << "x";
    fs::create_symlink("loop", home / "loop");

    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"~/escape/x", "Blocked: path '~/escape/x' is outside home directory"},
        {"~/escape/new/deeper/x", "Blocked: path '~/escape/new/deeper/x' is outside home directory"},
        {"~/keys/authorized_keys", "Blocked: cannot write to '.ssh' (sensitive hidden directory)"},
        {"~/notes/k.txt", "Blocked: cannot write to '.ssh' (sensitive hidden directory)"},
        {"~/notes/new.md", "ok"},
        {"~/notes/missing/../x.md", "ok"},
        // Places that cannot exist or cannot be worked out are left to the write, which fails there.
        {"~/notes/file.txt/x", "ok"},
        {"~/notes/file.txt/x/y", "ok"},
        {"~/escape/file.txt/x", "Blocked: path '~/escape/file.txt/x' is outside home directory"},
        {"~/loop/x", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdict(check_write_path_in(c.path, home, home)), c.expected) << c.path;

    // A home reached through a link still holds its own files.
    EXPECT_EQ(verdict(check_write_path_in("~/notes/new.md", home_root.path() / "home-link", home)), "ok");
}

// A file opened for writing is judged by the place its descriptor names, home reached through a
// link included.
TEST(WritePath, OpenedPlaces) {
    test::TempDir home_root;
    const fs::path home = home_root.path() / "home";
    fs::create_directories(home);
    fs::create_directory_symlink(home, home_root.path() / "home-link");
    const struct {
        fs::path place;
        std::string expected;
    } cases[] = {
        {home / "notes" / "x.md", "ok"},
        {home / ".config" / "app.json", "ok"},
        {home / ".ssh" / "authorized_keys", "Blocked: cannot write to '.ssh' (sensitive hidden directory)"},
        {home / "work" / ".env", "Blocked: cannot write to sensitive path '.env'"},
        {home_root.path() / "elsewhere", "Blocked: path '~/n.md' is outside home directory"},
        {"/etc/passwd", "Blocked: path '~/n.md' is outside home directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdict(check_opened_place_in("~/n.md", c.place, home)), c.expected) << c.place;
        EXPECT_EQ(verdict(check_opened_place_in("~/n.md", c.place, home_root.path() / "home-link")),
                  c.expected)
            << c.place;
    }
    EXPECT_EQ(verdict(check_opened_place_in("~/n.md", home / "x", std::nullopt)),
              "Cannot determine home directory");
}

}  // namespace
}  // namespace kivo
