// The command line, parsed with CLI11; the help texts fit an 80-column terminal.
#include "kelpx/CommandLine.h"

#include "Extract/Version.h"
#include "Util/FileSystem.h"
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
    "folder. A pattern without a separator matches at any depth (*.3do selects\n"
    "cars/red.3do); begin it with ./ to match from the top only. A pattern that\n"
    "selects nothing, or an empty one, is an error. Quote patterns so that the\n"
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
        "Lists, tests, extracts and writes the .dat archives of the GPL, N2/N3/NL and N4\n"
        "games.\n"
        "PATH is a game folder or an archive, recognised as kelp recognises it.\n"
        "\n"
        "Commands:\n"
        "  info       the game, the archive, its layout and its totals\n"
        "  list       the members' names; -l adds sizes and methods, --json gives JSON\n"
        "  test       reads and expands the members, writing nothing\n"
        "  extract    writes the members under a folder\n"
        "  cat        writes the members' bytes to standard output\n"
        "  create     a new archive from the files under a folder\n"
        "  update     replaces (and adds) members from the files under a folder\n"
        "  remove     drops members from an archive\n"
        "  help       this help, or a command's: kelpx help COMMAND\n"
        "\n"
        "Options:\n"
        "  -h, --help   print this help (or a command's, after it) and exit\n"
        "  --version    print the version and exit\n"
        "\n"}},
      {"info",
       {"Usage: kelpx info [--json] PATH\n",
        "Shows the game PATH belongs to, the archive's full path and layout, how many\n"
        "members it holds (stored and compressed) and its stored and expanded bytes.\n"
        "\n"
        "Options:\n"
        "  --json   one object: game, path, layout, members, storedMembers,\n"
        "           compressedMembers, bytesInArchive, bytesExpanded\n"
        "\n"}},
      {"list",
       {"Usage: kelpx list [-l | --json] [-x PATTERN]... PATH [PATTERN...]\n",
        "Lists the selected members (all without a pattern), one name a line.\n"
        "\n"
        "Options:\n"
        "  -l, --long            add size, compressed size, method and ratio (the\n"
        "                        share the compression saves), and a totals line\n"
        "  --json                an array of objects: name, size, compressedSize,\n"
        "                        method, offset\n"
        "  -x, --exclude PATTERN leave out the members PATTERN selects (repeatable)\n"
        "\n"}},
      {"test",
       {"Usage: kelpx test [-q] [--json] [-j N] [-x PATTERN]... PATH [PATTERN...]\n",
        "Reads and expands the selected members without writing anything. Each damaged\n"
        "member is reported with what is wrong, and the test goes on to the next.\n"
        "\n"
        "Options:\n"
        "  -q, --quiet            no progress line and no summary\n"
        "  --json                 one object: members (each name, result, problem),\n"
        "                         and the totals count, bytes, damaged\n"
        "  -j, --jobs N           expand members on N threads (default: the processors\n"
        "                         kelpx may run on, at most 16); at most N members\n"
        "                         are read ahead, each with its stored and expanded\n"
        "                         bytes in memory\n"
        "  -x, --exclude PATTERN  leave out the members PATTERN selects (repeatable)\n"
        "\n"}},
      {"extract",
       {"Usage: kelpx extract [-C DIR] [-k] [-v | -q] [--keep-going] [-j N] [--dry-run]\n"
        "                     [-x PATTERN]... PATH [PATTERN...]\n",
        "Writes the selected members under a folder. Each file is written under a\n"
        "temporary name and then moved over its own, so a member is either complete or\n"
        "as it was before.\n"
        "\n"
        "Options:\n"
        "  -C, -d, --directory DIR\n"
        "                       write under DIR (default: the current folder), made with\n"
        "                       every missing folder on its way\n"
        "  -k, --keep           keep existing files: they are skipped and counted\n"
        "  -v, --verbose        print each name as it is written\n"
        "  -q, --quiet          no progress line and no summary\n"
        "  --keep-going         report every failed member and go on instead of\n"
        "                       stopping at the first\n"
        "  -j, --jobs N         expand and write members on N threads (default: the\n"
        "                       processors kelpx may run on, at most 16); at most N\n"
        "                       members are read ahead, each with its stored and\n"
        "                       expanded bytes in memory; the files, messages and\n"
        "                       status are those of -j 1\n"
        "  -x, --exclude PATTERN\n"
        "                       leave out the members PATTERN selects (repeatable)\n"
        "  --dry-run            write nothing: list each file that would be written as\n"
        "                       new, replace (other bytes stand there) or same (the same\n"
        "                       bytes), after the same checks\n"
        "\n"}},
      {"cat",
       {"Usage: kelpx cat PATH PATTERN...\n",
        "Writes the bytes of the selected members to standard output, one after the\n"
        "other in the archive's order, nothing added: kelpx cat N4 readme.txt | less.\n"
        "A damaged member stops it.\n"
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
    help += "\nRun 'kelpx help COMMAND' for the options of a command.\n";
  }
  return help;
}

// CLI11 words its errors its own way, capitalised ("The following argument was not expected");
// kelpx says each in its own words, in lower case as its other messages.
std::string Problem(const CLI::ParseError& error) {
  const std::string text = error.what();
  const std::string::size_type colon = text.find(": ");
  const std::string option = colon == std::string::npos ? text : text.substr(0, colon);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "--directory: At Most 1 required but received 2", "--directory: 1 required DIR missing"
    if (text.find("At Most") != std::string::npos) {
      return option + " is given more than once";
    }
    const std::string::size_type required = text.find(" required ");
    const std::string::size_type missing = text.rfind(" missing");
    if (required != std::string::npos && missing != std::string::npos && missing > required) {
      return option + " needs a " + text.substr(required + 10, missing - required - 10);
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // "PATH is required"
    const std::string::size_type is = text.find(" is required");
    if (is != std::string::npos) {
      return "missing " + text.substr(0, is);
    }
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // "--long excludes --json"
    const std::string::size_type excludes = text.find(" excludes ");
    if (excludes != std::string::npos) {
      return text.substr(0, excludes) + " and " + text.substr(excludes + 10) +
             " cannot be used together";
    }
  }
  // "--layout: bogus not in {icr2,n4}"
  const std::string::size_type notIn = text.find(" not in {");
  if (colon != std::string::npos && notIn != std::string::npos && notIn > colon &&
      text.back() == '}') {
    std::string choices = text.substr(notIn + 9, text.size() - notIn - 10);
    const std::string::size_type last = choices.rfind(',');
    if (last != std::string::npos) {
      choices.replace(last, 1, " or ");
    }
    for (std::string::size_type comma = choices.find(','); comma != std::string::npos;
         comma = choices.find(',', comma + 2)) {
      choices.replace(comma, 1, ", ");
    }
    return option + " takes " + choices + ", not '" + text.substr(colon + 2, notIn - colon - 2) +
           "'";
  }
  std::string lowered = text;
  if (!lowered.empty() && lowered[0] >= 'A' && lowered[0] <= 'Z') {
    lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
  }
  return lowered;
}

// What CLI11 left over with extras allowed: an option it does not know, or a word beyond the
// arguments the command takes. Empty when there is none.
std::string Leftover(const CLI::App& command) {
  for (const std::string& word : command.remaining()) {
    if (word == "--") {
      continue;  // CLI11 keeps the end-of-options marker among the extras
    }
    if (word.size() > 1 && word[0] == '-') {
      return "unknown option '" + word + "'";
    }
    return "unexpected argument '" + word + "'";
  }
  return std::string();
}

// The number -j takes, or 0 when the text is none from 1 to 64.
unsigned JobsFrom(const std::string& text) {
  if (text.empty() || text.size() > 2 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const unsigned jobs = static_cast<unsigned>(std::stoul(text));
  return jobs >= 1 && jobs <= 64 ? jobs : 0;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;
  const auto usageError = [&parsed, &err](const CLI::App* command, const std::string& problem) {
    err << TextOf(command).usage << "kelpx: " << problem << "\n";
    parsed.status = 1;
    return parsed;
  };

  CLI::App app("", "kelpx");
  // On Windows CLI11 takes "/x" for an option by default, but there it is a path from the root of
  // the current drive (and what users of Wine type); the subcommands inherit this, so it comes
  // before them.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("kelpx ") + Kelp::Version());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(1);

  const auto addPath = [&options](CLI::App* command, bool patterns) {
    command->add_option("PATH", options.path, "a game folder or an archive")->required();
    if (patterns) {
      command->add_option("PATTERN", options.patterns, "members to select (default: all)");
    }
  };
  // One pattern after each -x: without that limit CLI11 would take PATH and the patterns too.
  const auto addExclude = [&options](CLI::App* command) {
    command->add_option("-x,--exclude", options.excludes, "members to leave out")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
  };
  // Taken as text and checked after parsing, so that its message is kelpx's own.
  std::string jobs;
  std::vector<const CLI::Option*> jobsOptions;
  const auto addJobs = [&jobs, &jobsOptions](CLI::App* command) {
    jobsOptions.push_back(command->add_option("-j,--jobs", jobs, "threads")->type_name("N"));
  };

  CLI::App* info = app.add_subcommand("info", "the game, the archive and its totals");
  info->add_flag("--json", options.json, "one object (game, path, ...)");
  addPath(info, false);

  CLI::App* list = app.add_subcommand("list", "the members' names, one a line");
  CLI::Option* longOption =
      list->add_flag("-l,--long", options.longListing, "sizes, methods and a totals line");
  list->add_flag("--json", options.json, "an array of objects (name, size, ...)")
      ->excludes(longOption);
  addExclude(list);
  addPath(list, true);

  CLI::App* test = app.add_subcommand("test", "reads and expands members, writes nothing");
  test->add_flag("-q,--quiet", options.quiet, "no progress line and no summary");
  test->add_flag("--json", options.json, "one object (members, count, ...)");
  addJobs(test);
  addExclude(test);
  addPath(test, true);

  CLI::App* extract = app.add_subcommand("extract", "writes the members under a folder");
  extract
      ->add_option("-C,-d,--directory", options.directory,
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
  extract->add_flag("--dry-run", options.dryRun, "list what would be written, write nothing");
  addJobs(extract);
  addExclude(extract);
  addPath(extract, true);

  CLI::App* cat = app.add_subcommand("cat", "writes the members' bytes to standard output");
  cat->add_option("PATH", options.path, "a game folder or an archive")->required();
  cat->add_option("PATTERN", options.patterns, "members to write")->required();

  AddWritingCommands(app, options.writing, options.verbose, options.quiet, addJobs, options.path,
                     options.patterns);

  const std::map<std::string, Command> commands = {
      {"info", Command::kInfo},       {"list", Command::kList},    {"test", Command::kTest},
      {"extract", Command::kExtract}, {"cat", Command::kCat},      {"create", Command::kCreate},
      {"update", Command::kUpdate},   {"remove", Command::kRemove}};
  for (const auto& entry : commands) {
    CLI::App* command = app.get_subcommand(entry.first);
    command->set_help_flag("-h,--help", "print this help and exit");
    command->allow_extras();
  }

  const std::string first = argc > 1 ? argv[1] : "";
  if (argc < 2) {
    return usageError(&app, "a command is required");
  }
  if (first == "help") {
    if (argc > 3) {
      return usageError(&app, "unexpected argument '" + std::string(argv[3]) + "'");
    }
    const std::string name = argc == 3 ? argv[2] : "";
    if (!name.empty() && commands.count(name) == 0) {
      return usageError(&app, "unknown command '" + name + "'");
    }
    out << HelpOf(name.empty() ? &app : app.get_subcommand(name));
    return parsed;
  }
  if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
      first != "--version") {
    return usageError(&app, "unknown option '" + first + "'");
  }
  // CLI11 would say only that a command is required.
  if (first[0] != '-' && commands.count(first) == 0) {
    // A folder or an archive dropped on kelpx.exe in Explorer, or typed as kelp takes it.
    if (argc == 2 && (Util::IsDirectory(first) || Util::IsFile(first))) {
      const bool quote = first.find(' ') != std::string::npos;
      return usageError(
          &app, "to extract it, run: kelpx extract " + (quote ? "\"" + first + "\"" : first));
    }
    return usageError(&app, "unknown command '" + first + "'");
  }

  // The command that was chosen, or the whole program before one was.
  const auto chosen = [&app]() -> const CLI::App* {
    const std::vector<CLI::App*> parsedCommands = app.get_subcommands();
    return parsedCommands.empty() ? &app : parsedCommands.front();
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << HelpOf(chosen());
    return parsed;
  } catch (const CLI::CallForVersion&) {
    out << "kelpx " << Kelp::Version() << "\n";
    return parsed;
  } catch (const CLI::ParseError& error) {
    return usageError(chosen(), Problem(error));
  }

  const CLI::App* command = chosen();
  const std::string leftover = Leftover(*command);
  if (!leftover.empty()) {
    return usageError(command, leftover);
  }
  options.jobs = DefaultJobs();
  bool jobsGiven = false;
  for (const CLI::Option* option : jobsOptions) {
    jobsGiven = jobsGiven || option->count() > 0;
  }
  if (jobsGiven) {
    options.jobs = JobsFrom(jobs);
    if (options.jobs == 0) {
      return usageError(command, "--jobs takes a number from 1 to 64, not '" + jobs + "'");
    }
  }
  // An empty variable in a script must not select every member.
  for (const std::vector<std::string>* given : {&options.patterns, &options.excludes}) {
    for (const std::string& pattern : *given) {
      if (pattern.empty()) {
        return usageError(command, "a pattern is empty ('**' selects every member)");
      }
    }
  }
  options.command = commands.at(command->get_name());
  parsed.run = true;
  return parsed;
}

}  // namespace Kelpx
}  // namespace Tarn
