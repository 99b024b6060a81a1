/*
 * Sorts the words after a command into plain arguments, flags without a value and options with
 * one, which are then looked up by name. A parse that fails returns nothing and puts the reason in
 * *error, so the caller must pass a real string there.
 */
#include "cli/command_line.h"

namespace quillet::cli {

std::optional<CommandLine> CommandLine::parse(int argc, char** argv, int first,
                                              const std::set<std::string>& known, std::string* error,
                                              const std::set<std::string>& flags) {
    CommandLine line;
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) != 0 || word == "--") {
            line.arguments_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        if (flags.count(name) != 0) {
            line.flags_.insert(name);
            continue;
        }
        std::string value;
        // The first equals sign splits the word, so --out=a=b gives the name out and the value
        // a=b; without one the next word is the value.
        if (std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = "option --" + name + " needs a value";
            return std::nullopt;
        }
        if (known.count(name) == 0) {
            *error = "unknown option --" + name;
            return std::nullopt;
        }
        // An option given twice keeps its last value.
        line.options_[name] = value;
    }
    return line;
}

std::optional<std::string> CommandLine::option(const std::string& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace quillet::cli
