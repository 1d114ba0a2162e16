// create, update and remove on the command line, parsed with CLI11 beside the other commands.
#include "kelpx/WritingCommandLine.h"

#include <CLI/CLI.hpp>

namespace Tarn {
namespace Kelpx {

void AddWritingOptionAdders(WritingOptions& options, OptionAdders& adders) {
  adders.insert({{"--layout", Text(options.layout)},
                 {"--method", Text(options.method)},
                 {"--level", Text(options.level)},
                 {"--dictionary", Number(options.dictionary)},
                 {"--literals", Text(options.literals)},
                 {"-f,--force", Flag(options.force)},
                 {"-b,--backup", Flag(options.backup)},
                 {"--add", Flag(options.add)}});
}

// CLI11 keeps references to `archive`, `patterns` and `options.directory` and fills them during
// parsing, so they must live until then. Its lookups throw for an unknown name, so the commands
// and their options must exist first.
void AddWritingArguments(CLI::App& app, WritingOptions& options, std::string& archive,
                         std::vector<std::string>& patterns) {
  for (const char* name : {"create", "update", "remove"}) {
    CLI::App* command = app.get_subcommand(name);
    // Giving both options becomes a parse error.
    command->get_option("--quiet")->excludes(command->get_option("--verbose"));
    command->add_option("ARCHIVE", archive)->required();
  }
  app.get_subcommand("create")->get_option("--layout")->required();
  // Positionals are filled in the order they are added: ARCHIVE from the loop above, then DIR,
  // then PATTERN takes what is left, possibly nothing.
  for (const char* name : {"create", "update"}) {
    CLI::App* command = app.get_subcommand(name);
    command->add_option("DIR", options.directory)->required();
    command->add_option("PATTERN", patterns);
  }
  // Unlike the other two commands, remove needs at least one pattern.
  app.get_subcommand("remove")->add_option("PATTERN", patterns)->required();
}

}  // namespace Kelpx
}  // namespace Tarn
