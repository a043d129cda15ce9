/*
 * Builds a temporary folder whose bin directory holds links to one script, then passes the record
 * and scenario paths to child programs through environment variables. Tests write the scenario,
 * run commands under that environment and read back the record, one JSON object per line. The
 * record is read afresh on each request, so a later call sees what was appended since.
 */
#include "support/standin.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kivo::test {

// The paths derive from dir_, which is declared first and so is built first.
StandinFolder::StandinFolder(const std::vector<std::string>& names)
    : dir_("kivo-standin-"),
      bin_dir_(dir_.path() / "bin"),
      record_path_(dir_.path() / "calls.jsonl"),
      scenario_path_(dir_.path() / "scenario.json") {
    std::filesystem::create_directory(bin_dir_);
    for (const auto& name : names) link(name);
}

void StandinFolder::link(const std::string& name) {
    std::error_code error;
    std::filesystem::create_symlink(KIVO_STANDIN_SCRIPT, bin_dir_ / name, error);
    if (error) ADD_FAILURE() << "cannot link stand-in " << name << ": " << error.message();
}

void StandinFolder::set_scenario(const nlohmann::ordered_json& scenario) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test starts a program.
    std::ofstream(scenario_path_, std::ios::binary | std::ios::trunc) << scenario.dump();
}

std::string StandinFolder::path_value() const {
    const char* inherited = std::getenv("PATH");
    return bin_dir_.string() + ":" + (inherited != nullptr ? inherited : "/usr/bin:/bin");
}

std::vector<std::pair<std::string, std::string>> StandinFolder::env() const {
    return {{"PATH", path_value()},
            {"KIVO_STANDIN_RECORD", record_path_.string()},
            {"KIVO_STANDIN_SCENARIO", scenario_path_.string()}};
}

std::vector<StandinCall> StandinFolder::calls() const {
    std::vector<StandinCall> calls;
    std::ifstream in(record_path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions off, broken JSON gives a discarded value, which fails the object check
        // below and is reported without losing the other lines.
        const auto json = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!json.is_object()) {
            ADD_FAILURE() << "unreadable stand-in record: " << line;
            continue;
        }
        StandinCall call;
        call.name = json.value("name", "");
        call.argv = json.value("argv", std::vector<std::string>{});
        call.stdin_text = json.value("stdin", "");
        call.env = json.value("env", std::map<std::string, std::string>{});
        call.cwd = json.value("cwd", "");
        calls.push_back(std::move(call));
    }
    return calls;
}

ScopedStandinEnv::ScopedStandinEnv(const StandinFolder& folder) {
    for (const auto& [name, value] : folder.env()) vars_.push_back(std::make_unique<ScopedEnv>(name, value));
}

}  // namespace kivo::test
