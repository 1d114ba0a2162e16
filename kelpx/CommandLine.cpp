// The command line, parsed with CLI11 as the commands' table sets it up.
#include "kelpx/CommandLine.h"

#include "Extract/Version.h"
#include "Util/FileSystem.h"
#include "kelpx/CommandTable.h"
#include "kelpx/MemberSource.h"
#include "kelpx/OptionAdder.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

namespace Tarn {
namespace Kelpx {

namespace {

// The table's entry of a CLI11 command; kelpx's own for the whole program.
const CommandEntry& EntryOf(const CLI::App* command) {
  return CommandNamed(command->get_parent() == nullptr ? "" : command->get_name());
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
      // The value's name as the table gives it, before CLI11's ":{...}" of the choices.
      std::string value = text.substr(required + 10, missing - required - 10);
      value = value.substr(0, value.find(':'));
      const std::vector<std::string> choices = Choices(value);
      return option + " needs " + (choices.empty() ? "a " + value : Alternatives(choices));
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
    std::string list = text.substr(notIn + 9, text.size() - notIn - 10);
    std::replace(list.begin(), list.end(), ',', '|');
    return option + " takes " + Alternatives(Choices(list)) + ", not '" +
           text.substr(colon + 2, notIn - colon - 2) + "'";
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
    err << EntryOf(command).usage << "kelpx: " << problem << "\n";
    parsed.status = 1;
    return parsed;
  };

  CLI::App app("", "kelpx");
  // On Windows CLI11 takes "/x" for an option by default, but there it is a path from the root of
  // the current drive (and what users of Wine type); the subcommands inherit this, so it comes
  // before them.
  app.allow_windows_style_options(false);
  const OptionEntry& helpOption = OptionNamed(CommandNamed(""), "-h,--help");
  const OptionEntry& versionOption = OptionNamed(CommandNamed(""), "--version");
  app.set_version_flag(versionOption.names, std::string("kelpx ") + Extract::Version(),
                       versionOption.description);
  app.set_help_flag(helpOption.names, helpOption.description);
  app.require_subcommand(1);

  // Taken as text and checked after parsing, so that its message is kelpx's own.
  std::string jobs;
  std::vector<const CLI::Option*> jobsOptions;
  OptionAdders adders = {
      {"--json", Flag(options.json)},
      {"-l,--long", Flag(options.longListing)},
      {"-x,--exclude", Texts(options.excludes)},
      {"-q,--quiet", Flag(options.quiet)},
      {"-v,--verbose", Flag(options.verbose)},
      {"-C,-d,--directory", Text(options.directory)},
      {"-k,--keep", Flag(options.keep)},
      {"--keep-going", Flag(options.keepGoing)},
      {"--dry-run", Flag(options.dryRun)},
      {"-j,--jobs",
       [&jobs, &jobsOptions](CLI::App* command, const OptionEntry& option) {
         CLI::Option* added = Text(jobs)(command, option);
         jobsOptions.push_back(added);
         return added;
       }},
  };
  AddWritingOptionAdders(options.writing, adders);

  const std::map<std::string, Command> commands = {
      {"info", Command::kInfo},       {"list", Command::kList},    {"test", Command::kTest},
      {"extract", Command::kExtract}, {"cat", Command::kCat},      {"create", Command::kCreate},
      {"update", Command::kUpdate},   {"remove", Command::kRemove}};
  for (const CommandEntry& entry : Commands()) {
    if (commands.count(entry.name) == 0) {
      continue;  // kelpx itself, and help, which is answered before CLI11 is asked
    }
    CLI::App* command = app.add_subcommand(entry.name, entry.summary);
    command->set_help_flag(helpOption.names, helpOption.description);
    command->allow_extras();
    AddOptions(command, entry, adders);
  }

  CLI::App* list = app.get_subcommand("list");
  list->get_option("--json")->excludes(list->get_option("--long"));
  CLI::App* extract = app.get_subcommand("extract");
  extract->get_option("--quiet")->excludes(extract->get_option("--verbose"));
  for (const char* name : {"info", "list", "test", "extract", "cat"}) {
    app.get_subcommand(name)->add_option("PATH", options.path)->required();
  }
  for (const char* name : {"list", "test", "extract"}) {
    app.get_subcommand(name)->add_option("PATTERN", options.patterns);
  }
  app.get_subcommand("cat")->add_option("PATTERN", options.patterns)->required();
  AddWritingArguments(app, options.writing, options.path, options.patterns);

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
    out << HelpText(CommandNamed(name));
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
    out << HelpText(EntryOf(chosen()));
    return parsed;
  } catch (const CLI::CallForVersion&) {
    out << "kelpx " << Extract::Version() << "\n";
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
