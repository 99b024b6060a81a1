#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillet::cli {

// "--name value" options and plain arguments of one command, as given (UTF-8).
class CommandLine {
public:
    // Reads argv from `first` on; every option must be one of `known` and have a value, or be
    // one of `flags`, which take none.
    static std::optional<CommandLine> parse(int argc, char** argv, int first,
                                            const std::set<std::string>& known, std::string* error,
                                            const std::set<std::string>& flags = {});

    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const { return flags_.count(name) != 0; }
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::map<std::string, std::string> options_;
    std::vector<std::string> arguments_;
    std::set<std::string> flags_;
};

}  // namespace quillet::cli
