#pragma once
// A folder of recording stand-in programs (tests/fakes/standin.py linked under each name) for
// tests that put it first on PATH, with the scenario the stand-ins answer from and the calls
// they recorded. The scenario format is described in tests/fakes/standin.py.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_home.h"

namespace kivo::test {

struct StandinCall {
    std::string name;               // the program name it was called by
    std::vector<std::string> argv;  // the name, then the arguments
    std::string stdin_text;
    std::map<std::string, std::string> env;
    std::string cwd;
};

class StandinFolder {
  public:
    // Links the stand-in under each name into a fresh temporary folder.
    explicit StandinFolder(const std::vector<std::string>& names);

    const std::filesystem::path& bin_dir() const { return bin_dir_; }
    // Adds one more name.
    void link(const std::string& name);
    // Writes the scenario file the stand-ins answer from.
    void set_scenario(const nlohmann::ordered_json& scenario);

    // PATH with the folder first, then the PATH of this process.
    std::string path_value() const;
    // The variables a child needs: PATH, KIVO_STANDIN_RECORD and KIVO_STANDIN_SCENARIO.
    std::vector<std::pair<std::string, std::string>> env() const;

    // Every call recorded so far, in order.
    std::vector<StandinCall> calls() const;

  private:
    TempDir dir_;
    std::filesystem::path bin_dir_;
    std::filesystem::path record_path_;
    std::filesystem::path scenario_path_;
};

// Sets PATH and the stand-in variables in this process for the object's life.
class ScopedStandinEnv {
  public:
    explicit ScopedStandinEnv(const StandinFolder& folder);

  private:
    std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

}  // namespace kivo::test
