// Options of the commands' table added to CLI11 commands.
#include "kelpx/OptionAdder.h"

#include <CLI/CLI.hpp>

#include "Util/Exception.h"

namespace Tarn {
namespace Kelpx {

namespace {

// CLI11 keeps a description on one line.
std::string Description(const OptionEntry& option) {
  std::string description = option.description;
  for (char& c : description) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return description;
}

}  // namespace

// The adder keeps a reference to the target, and CLI11 writes through it when it parses, so the
// target must outlive both the adder and the parsing.
OptionAdder Flag(bool& target) {
  return [&target](CLI::App* command, const OptionEntry& option) {
    return command->add_flag(option.names, target, Description(option));
  };
}

OptionAdder Text(std::string& target) {
  return [&target](CLI::App* command, const OptionEntry& option) {
    CLI::Option* added =
        command->add_option(option.names, target, Description(option))->type_name(option.value);
    const std::vector<std::string> choices = Choices(option.value);
    // A membership check over an empty list would refuse every value, so an option without choices
    // gets no check.
    if (!choices.empty()) {
      added->check(CLI::IsMember(choices));
    }
    return added;
  };
}

OptionAdder Number(std::uint32_t& target) {
  return [&target](CLI::App* command, const OptionEntry& option) {
    CLI::Option* added =
        command->add_option(option.names, target, Description(option))->type_name(option.value);
    std::vector<std::uint32_t> choices;
    for (const std::string& choice : Choices(option.value)) {
      // The choices are compared as numbers, not as text. A choice in the table that does not
      // begin with a number makes std::stoul throw here, while the option is being added and
      // before any argument is parsed.
      choices.push_back(static_cast<std::uint32_t>(std::stoul(choice)));
    }
    if (!choices.empty()) {
      added->check(CLI::IsMember(choices));
    }
    return added;
  };
}

OptionAdder Texts(std::vector<std::string>& target) {
  // Without that limit CLI11 would take the arguments after the value too.
  return [&target](CLI::App* command, const OptionEntry& option) {
    // With the limit, "-x a b" puts only a in the target and leaves b to the command's other
    // arguments, while "-x a -x b" collects both in order.
    return command->add_option(option.names, target, Description(option))
        ->type_name(option.value)
        ->allow_extra_args(false);
  };
}

void AddOptions(CLI::App* command, const CommandEntry& entry, const OptionAdders& adders) {
  for (const OptionEntry& option : entry.options) {
    const auto adder = adders.find(option.names);
    // The key is the table's whole names string, so an adder stored under "--long" is not found
    // for "-l,--long". The check comes before the iterator is used, as the end must not be
    // dereferenced.
    UTIL_ASSERT(adder != adders.end());
    adder->second(command, option);
  }
}

}  // namespace Kelpx
}  // namespace Tarn
