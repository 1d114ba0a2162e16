// How an option of the commands' table is added to a CLI11 command, with the place its value
// goes to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kelpx/CommandTable.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace Tarn {
namespace Kelpx {

// Adds the option to the command, with the table's description and value name; an option whose
// value has choices accepts those alone.
using OptionAdder = std::function<CLI::Option*(CLI::App*, const OptionEntry&)>;

// By the option's names ("-l,--long"): an option that several commands have puts its value in
// the same place for each.
using OptionAdders = std::map<std::string, OptionAdder>;

OptionAdder Flag(bool& target);
OptionAdder Text(std::string& target);
OptionAdder Number(std::uint32_t& target);
// One value after each use of the option, which may be given again.
OptionAdder Texts(std::vector<std::string>& target);

// Adds every option of `entry` to `command` through `adders`, which must know each.
void AddOptions(CLI::App* command, const CommandEntry& entry, const OptionAdders& adders);

}  // namespace Kelpx
}  // namespace Tarn
