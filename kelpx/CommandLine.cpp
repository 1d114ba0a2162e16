// The command line, parsed with CLI11; the help texts fit an 80-column terminal.
#include "kelpx/CommandLine.h"

#include "Kelp/Run.h"
#include "kelpx/MemberSource.h"

#include <CLI/CLI.hpp>
#include <map>

namespace Tarn {
namespace Kelpx {

namespace {

// The help texts are written out here rather than made by CLI11, which would put its own words
// and layout on them; each fits an 80-column terminal.
const char kPatternHelp[] =
    "Patterns select members by name: * and ? match within a name component, **\n"
    "any number of components; letter case is ignored and / and \\ are the same. A\n"
    "pattern without a wildcard selects that member or everything below that\n"
    "folder. A pattern that selects nothing is an error. Quote patterns so that the\n"
    "shell leaves them alone.\n";

const char kStatusHelp[] =
    "Exit status: 0 success; 1 a usage error or a pattern that selects nothing;\n"
    "2 an archive that is not recognised, cannot be read or is damaged, or a\n"
    "damaged member; 3 an output that cannot be written.\n";

struct CommandText {
  const char* usage;
  const char* help;
};

std::map<std::string, CommandText> ReadingCommandTexts() {
  return {
      {"",
       {"Usage: kelpx COMMAND [OPTIONS] PATH [PATTERN...]\n",
        "Lists, tests and extracts the .dat archives of the GPL, N2/N3/NL and N4 games.\n"
        "PATH is a game folder or an archive, recognised as kelp recognises it.\n"
        "\n"
        "Commands:\n"
        "  info       the game, the archive, its layout and its totals\n"
        "  list       the members' names; -l adds sizes and methods, --json gives JSON\n"
        "  test       reads and expands the members, writing nothing\n"
        "  extract    writes the members under a folder\n"
        "  create     a new archive from the files under a folder\n"
        "  update     replaces (and adds) members from the files under a folder\n"
        "  remove     drops members from an archive\n"
        "\n"
        "Options:\n"
        "  -h, --help   print this help (or a command's, after it) and exit\n"
        "  --version    print the version and exit\n"
        "\n"}},
      {"info",
       {"Usage: kelpx info PATH\n",
        "Shows the game PATH belongs to, the archive's full path and layout, how many\n"
        "members it holds (stored and compressed) and its stored and expanded bytes.\n"
        "\n"}},
      {"list",
       {"Usage: kelpx list [-l | --json] PATH [PATTERN...]\n",
        "Lists the selected members (all without a pattern), one name a line.\n"
        "\n"
        "Options:\n"
        "  -l, --long   add size, compressed size, method and ratio (the share the\n"
        "               compression saves), and a totals line\n"
        "  --json       an array of objects: name, size, compressedSize, method, offset\n"
        "\n"}},
      {"test",
       {"Usage: kelpx test [-q] [-j N] PATH [PATTERN...]\n",
        "Reads and expands the selected members without writing anything. Each damaged\n"
        "member is reported with what is wrong, and the test goes on to the next.\n"
        "\n"
        "Options:\n"
        "  -q, --quiet     no progress line and no summary\n"
        "  -j, --jobs N    expand members on N threads (default: the hardware threads,\n"
        "                  at most 16); at most N members are read ahead, each with its\n"
        "                  stored and expanded bytes in memory\n"
        "\n"}},
      {"extract",
       {"Usage: kelpx extract [-C DIR] [-k] [-v | -q] [--keep-going] [-j N] PATH\n"
        "                     [PATTERN...]\n",
        "Writes the selected members under a folder. Each file is written under a\n"
        "temporary name and then moved over its own, so a member is either complete or\n"
        "as it was before.\n"
        "\n"
        "Options:\n"
        "  -C, --directory DIR  write under DIR (default: the current folder), made with\n"
        "                       every missing folder on its way\n"
        "  -k, --keep           keep existing files: they are skipped and counted\n"
        "  -v, --verbose        print each name as it is written\n"
        "  -q, --quiet          no progress line and no summary\n"
        "  --keep-going         report every failed member and go on instead of\n"
        "                       stopping at the first\n"
        "  -j, --jobs N         expand and write members on N threads (default: the\n"
        "                       hardware threads, at most 16); at most N members are\n"
        "                       read ahead, each with its stored and expanded bytes in\n"
        "                       memory; the files, messages and status are those of -j 1\n"
        "\n"}},
  };
}

const std::map<std::string, CommandText>& CommandTexts() {
  static const std::map<std::string, CommandText> texts = [] {
    std::map<std::string, CommandText> all = ReadingCommandTexts();
    for (const WritingCommandText& text : WritingCommandTexts()) {
      all[text.name] = CommandText{text.usage, text.help};
    }
    return all;
  }();
  return texts;
}

const CommandText& TextOf(const CLI::App* command) {
  const auto found =
      CommandTexts().find(command->get_parent() == nullptr ? "" : command->get_name());
  return found->second;
}

std::string HelpOf(const CLI::App* command) {
  const CommandText& text = TextOf(command);
  std::string help = std::string(text.usage) + "\n" + text.help;
  if (command->get_name() != "info") {
    help += kPatternHelp + std::string("\n");
  }
  help += kStatusHelp;
  if (command->get_parent() == nullptr) {
    help += "\nRun 'kelpx COMMAND --help' for the options of a command.\n";
  }
  return help;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;

  CLI::App app("", "kelpx");
  app.set_version_flag("--version", std::string("kelpx ") + Kelp::Version());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(1);

  const auto addPath = [&options](CLI::App* command, bool patterns) {
    command->add_option("PATH", options.path, "a game folder or an archive")->required();
    if (patterns) {
      command->add_option("PATTERN", options.patterns, "members to select (default: all)");
    }
  };

  CLI::App* info = app.add_subcommand("info", "the game, the archive and its totals");
  addPath(info, false);

  CLI::App* list = app.add_subcommand("list", "the members' names, one a line");
  CLI::Option* longOption =
      list->add_flag("-l,--long", options.longListing, "sizes, methods and a totals line");
  list->add_flag("--json", options.json, "an array of objects (name, size, ...)")
      ->excludes(longOption);
  addPath(list, true);

  CLI::App* test = app.add_subcommand("test", "reads and expands members, writes nothing");
  test->add_flag("-q,--quiet", options.quiet, "no progress line and no summary");
  options.jobs = DefaultJobs();
  const auto addJobs = [&options](CLI::App* command) {
    command->add_option("-j,--jobs", options.jobs, "threads")
        ->type_name("N")
        ->check(CLI::Range(1u, 64u));
  };
  addJobs(test);
  addPath(test, true);

  CLI::App* extract = app.add_subcommand("extract", "writes the members under a folder");
  extract
      ->add_option("-C,--directory", options.directory,
                   "write under DIR, made with its missing folders\n(default: the current "
                   "folder)")
      ->type_name("DIR");
  extract->add_flag("-k,--keep", options.keep, "keep existing files; they are skipped");
  CLI::Option* verbose =
      extract->add_flag("-v,--verbose", options.verbose, "print each name as it is written");
  extract->add_flag("-q,--quiet", options.quiet, "no progress line and no summary")
      ->excludes(verbose);
  extract->add_flag("--keep-going", options.keepGoing,
                    "report every failed member and go on; exit 2 or 3\nat the end");
  addJobs(extract);
  addPath(extract, true);

  const WritingCommands writing =
      AddWritingCommands(app, options.writing, options.verbose, options.quiet, options.jobs,
                         options.path, options.patterns);
  const std::vector<CLI::App*> commands = {info,           list,           test,          extract,
                                           writing.create, writing.update, writing.remove};
  for (CLI::App* command : commands) {
    command->set_help_flag("-h,--help", "print this help and exit");
  }

  // CLI11 would say only that a command is required.
  if (argc > 1 && argv[1][0] != '-' && (argv[1][0] == '\0' || CommandTexts().count(argv[1]) == 0)) {
    err << TextOf(&app).usage << "kelpx: unknown command '" << argv[1] << "'\n";
    parsed.status = 1;
    return parsed;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The help of the command that asked for it.
    const CLI::App* asked = &app;
    for (const CLI::App* command : commands) {
      if (command->parsed()) {
        asked = command;
      }
    }
    out << HelpOf(asked);
    return parsed;
  } catch (const CLI::CallForVersion&) {
    out << "kelpx " << Kelp::Version() << "\n";
    return parsed;
  } catch (const CLI::ParseError& error) {
    const CLI::App* failed = &app;
    for (const CLI::App* command : commands) {
      if (command->parsed()) {
        failed = command;
      }
    }
    err << TextOf(failed).usage << "kelpx: " << error.what() << "\n";
    parsed.status = 1;
    return parsed;
  }

  if (info->parsed()) {
    options.command = Command::kInfo;
  } else if (list->parsed()) {
    options.command = Command::kList;
  } else if (test->parsed()) {
    options.command = Command::kTest;
  } else if (writing.create->parsed()) {
    options.command = Command::kCreate;
  } else if (writing.update->parsed()) {
    options.command = Command::kUpdate;
  } else if (writing.remove->parsed()) {
    options.command = Command::kRemove;
  } else {
    options.command = Command::kExtract;
  }
  parsed.run = true;
  return parsed;
}

}  // namespace Kelpx
}  // namespace Tarn
