// create, update and remove on the command line, parsed with CLI11 beside the other commands.
#include "kelpx/WritingCommandLine.h"

#include <CLI/CLI.hpp>

namespace Tarn {
namespace Kelpx {

std::vector<WritingCommandText> WritingCommandTexts() {
  return {
      {"create",
       "Usage: kelpx create --layout icr2|n4 [--method stored|dcl] [--level L]\n"
       "                    [--dictionary 1024|2048|4096] [--literals binary|ascii]\n"
       "                    [-f] [-v | -q] [-j N] ARCHIVE DIR [PATTERN...]\n",
       "Makes a new archive of the files under DIR (or those the patterns select), named\n"
       "as they stand under DIR with \\ between folders. Members are ordered by the\n"
       "number of folders in their names, then by name, so that kelp meets every\n"
       "folder's parent first; a folder that holds no file of its own, which kelp\n"
       "cannot make, is named in a note. The archive is written under a temporary\n"
       "name beside ARCHIVE and moved over it once complete.\n"
       "\n"
       "Options:\n"
       "  --layout icr2|n4      the archive's layout: icr2 for GPL and N2/N3/NL (at most\n"
       "                        32767 members, names of at most 12 characters, no\n"
       "                        folders), n4 for N4\n"
       "  --method stored|dcl   store members unchanged or compress them (n4 only;\n"
       "                        default for n4: dcl); a member that compression would\n"
       "                        not make smaller is stored\n"
       "  --level fast|default|best\n"
       "                        how hard to compress (default: default)\n"
       "  --dictionary 1024|2048|4096\n"
       "                        the compressed streams' dictionary (default: 4096)\n"
       "  --literals binary|ascii\n"
       "                        the compressed streams' literal mode (default: binary)\n"
       "  -f, --force           replace an existing ARCHIVE\n"
       "  -v, --verbose         print each member as it is written\n"
       "  -q, --quiet           no summary\n"
       "  -j, --jobs N          compress members on N threads (default: the hardware\n"
       "                        threads, at most 16); the archive is the same whatever N\n"
       "\n"},
      {"update",
       "Usage: kelpx update [-b] [--add] [--level L] [-v | -q] [-j N] ARCHIVE DIR\n"
       "                    [PATTERN...]\n",
       "Replaces each member that has a file of the same name under DIR (as extract\n"
       "writes it, letter case ignored) by that file's bytes, in its place and with its\n"
       "method; a compressed member is compressed again with the literal mode and\n"
       "dictionary of its old stream. Members without a file, and members whose file\n"
       "holds their bytes already, stay exactly as they are. With nothing changed the\n"
       "archive is left alone. ARCHIVE may be a game folder, as for the other commands.\n"
       "\n"
       "Options:\n"
       "  -b, --backup          keep the old archive as ARCHIVE.bak\n"
       "  --add                 append the files under DIR that no member has (n4:\n"
       "                        compressed as create compresses them)\n"
       "  --level fast|default|best\n"
       "                        how hard to compress (default: default)\n"
       "  -v, --verbose         print each member replaced or added\n"
       "  -q, --quiet           no summary\n"
       "  -j, --jobs N          compress members on N threads (default: the hardware\n"
       "                        threads, at most 16); the archive is the same whatever N\n"
       "\n"},
      {"remove", "Usage: kelpx remove [-b] [-v | -q] ARCHIVE PATTERN...\n",
       "Drops the members the patterns select; every other member's bytes are copied\n"
       "unchanged.\n"
       "\n"
       "Options:\n"
       "  -b, --backup          keep the old archive as ARCHIVE.bak\n"
       "  -v, --verbose         print each member removed\n"
       "  -q, --quiet           no summary\n"
       "\n"},
  };
}

WritingCommands AddWritingCommands(CLI::App& app, WritingOptions& options, bool& verbose,
                                   bool& quiet, const std::function<void(CLI::App*)>& addJobs,
                                   std::string& archive, std::vector<std::string>& patterns) {
  const auto addOutput = [&verbose, &quiet](CLI::App* command) {
    CLI::Option* verboseOption =
        command->add_flag("-v,--verbose", verbose, "print each member as it is written");
    command->add_flag("-q,--quiet", quiet, "no summary")->excludes(verboseOption);
  };
  const auto addLevel = [&options](CLI::App* command) {
    command->add_option("--level", options.level, "how hard to compress")
        ->check(CLI::IsMember({"fast", "default", "best"}));
  };
  const auto addArchive = [&archive](CLI::App* command) {
    command->add_option("ARCHIVE", archive, "the archive")->required();
  };
  const auto addSource = [&options, &patterns](CLI::App* command) {
    command->add_option("DIR", options.directory, "the folder the files come from")->required();
    command->add_option("PATTERN", patterns, "files to take (default: all)");
  };

  CLI::App* create = app.add_subcommand("create", "a new archive from the files under a folder");
  create->add_option("--layout", options.layout, "icr2 or n4")
      ->required()
      ->check(CLI::IsMember({"icr2", "n4"}));
  create->add_option("--method", options.method, "stored or dcl")
      ->check(CLI::IsMember({"stored", "dcl"}));
  addLevel(create);
  create->add_option("--dictionary", options.dictionary, "1024, 2048 or 4096")
      ->check(CLI::IsMember({1024u, 2048u, 4096u}));
  create->add_option("--literals", options.literals, "binary or ascii")
      ->check(CLI::IsMember({"binary", "ascii"}));
  create->add_flag("-f,--force", options.force, "replace an existing archive");
  addOutput(create);
  addJobs(create);
  addArchive(create);
  addSource(create);

  CLI::App* update = app.add_subcommand("update", "replaces members by the files under a folder");
  update->add_flag("-b,--backup", options.backup, "keep the old archive as ARCHIVE.bak");
  update->add_flag("--add", options.add, "append the files no member has");
  addLevel(update);
  addOutput(update);
  addJobs(update);
  addArchive(update);
  addSource(update);

  CLI::App* remove = app.add_subcommand("remove", "drops members from an archive");
  remove->add_flag("-b,--backup", options.backup, "keep the old archive as ARCHIVE.bak");
  addOutput(remove);
  addArchive(remove);
  remove->add_option("PATTERN", patterns, "members to drop")->required();

  return WritingCommands{create, update, remove};
}

}  // namespace Kelpx
}  // namespace Tarn
