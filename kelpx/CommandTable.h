// kelpx's commands and options with their descriptions: the one table that the command line is
// set up from, the printed help is laid out from and the manual page is checked against.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tarn {
namespace Kelpx {

struct OptionEntry {
  // As CLI11 takes them: "-l,--long".
  const char* names;
  // What the option takes, as the help names it: "PATTERN", or choices such as "icr2|n4"; empty
  // for a flag.
  const char* value;
  // One text a line of the help, lines separated by '\n', without one at the end.
  const char* description;
};

struct CommandEntry {
  // Empty for kelpx itself.
  const char* name;
  // Its line in kelpx's list of commands.
  const char* summary;
  // Its usage, each line ending in '\n'; empty for help, which is no command of its own.
  const char* usage;
  // What it does: the paragraphs before its options, ending with an empty line.
  const char* about;
  // Where the descriptions of its options start in its help.
  std::size_t column;
  std::vector<OptionEntry> options;
};

// kelpx itself first, then every command in the order its help lists them, help last.
const std::vector<CommandEntry>& Commands();

// The entry of the command `name` ("" for kelpx itself); a name that is none fails an assertion.
const CommandEntry& CommandNamed(const std::string& name);

// The option of `command` whose names are `names` ("-l,--long"); one it lacks fails an
// assertion.
const OptionEntry& OptionNamed(const CommandEntry& command, const std::string& names);

// What `help` prints for the command: its usage, what it does, its options, then the patterns
// and exit statuses.
std::string HelpText(const CommandEntry& command);

// The choices an option's value names ("icr2|n4" gives icr2 and n4); none when it takes any.
std::vector<std::string> Choices(const std::string& value);

// Its choices as the messages say them: "icr2 or n4", "fast, default or best".
std::string Alternatives(const std::vector<std::string>& choices);

}  // namespace Kelpx
}  // namespace Tarn
