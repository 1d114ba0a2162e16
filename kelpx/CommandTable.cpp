// The commands' table and the layout of their help; each help fits an 80-column terminal.
#include "kelpx/CommandTable.h"

#include "Util/Exception.h"

namespace Tarn {
namespace Kelpx {

namespace {

// Where the summaries start in kelpx's list of commands.
constexpr std::size_t kSummaryColumn = 13;

// Shared by every help but info's. HelpText adds the empty line that sets it off from the exit
// statuses, so the text itself ends with a single '\n'. It is printed as it stands, never through
// Indented, so the line breaks here are the ones the terminal shows.
const char kPatternHelp[] =
    "Patterns select members by name: * and ? match within a name component, **\n"
    "any number of components; letter case is ignored and / and \\ are the same. A\n"
    "pattern without a wildcard selects that member or everything below that\n"
    "folder. A pattern without a separator matches at any depth (*.3do selects\n"
    "cars/red.3do); begin it with ./ to match from the top only. A pattern that\n"
    "selects nothing, or an empty one, is an error. Quote patterns so that the\n"
    "shell leaves them alone.\n";

// The closing section of each help, ending without an empty line because for a single command
// nothing follows. The order of the numbers matters beyond this text: ExtractMembers and
// ListExtraction keep the larger status when several members fail, so a fault with the output wins
// over a damaged member.
const char kStatusHelp[] =
    "Exit status: 0 success; 1 a usage error or a pattern that selects nothing;\n"
    "2 an archive that is not recognised, cannot be read or is damaged, or a\n"
    "damaged member; 3 an output that cannot be written.\n";

// The descriptions of the options several commands share, where they read the same.
const char kExcludeText[] = "leave out the members PATTERN selects (repeatable)";
// Used by create and update. Like every description it has no '\n' at its end, since Indented
// appends one.
const char kLevelText[] = "how hard to compress (default: default)";
// The break is placed for column 24, which create and update both use: the second line is 56
// characters long and so ends exactly at column 80. A longer wording, or a larger column in either
// command, needs a new break.
const char kWritingJobsText[] =
    "compress members on N threads (default: the hardware\n"
    "threads, at most 16); the archive is the same whatever N";

// `text` from `column` on, its later lines indented to it.
std::string Indented(const std::string& text, std::size_t column) {
  // The added '\n' ends the entry and also guarantees that each search below finds a line end, so
  // `end` is never npos, even for an empty text.
  std::string lines = text + "\n";
  // Stops at the '\n' that closes the text, so no spaces trail after it. The next search starts
  // behind the spaces just inserted. With "a\nb" and column 4, `end` is 1, four spaces go in at 2,
  // and the search resumes at 6, finds the last '\n' at 7 and ends the loop.
  for (std::string::size_type end = lines.find('\n'); end + 1 < lines.size();
       end = lines.find('\n', end + 1 + column)) {
    // Only later lines are indented here; the first one continues the line that Entry has already
    // filled up to the column.
    lines.insert(end + 1, column, ' ');
  }
  return lines;
}

// A label and its text from `column` on; a label too long to leave a space before it stands on
// a line of its own.
std::string Entry(const std::string& label, const std::string& text, std::size_t column) {
  // The two leading spaces count towards the column, so a label has at most column - 3 characters
  // if it is to share its line with the text.
  std::string entry = "  " + label;
  // At least one space must remain between label and text. "-x, --exclude PATTERN" takes 23
  // characters with its indent: it just fits list's column of 24, but under extract's column of 23
  // it gets a line of its own.
  if (entry.size() + 1 > column) {
    entry += "\n";
    // The current size is added because the label's line is already in the string; resizing to
    // `column` alone could cut the label off instead of indenting the new line.
    entry.resize(entry.size() + column, ' ');
  } else {
    entry.resize(column, ' ');
  }
  return entry + Indented(text, column);
}

// The option as its help shows it: "-x, --exclude PATTERN".
std::string Label(const OptionEntry& option) {
  std::string label;
  for (const char* c = option.names; *c != '\0'; ++c) {
    // Each comma of the names gains a space, for the reader only: "-C,-d,--directory" with the
    // value "DIR" becomes "-C, -d, --directory DIR". The table keeps the form without spaces,
    // which OptionNamed compares with.
    label += *c == ',' ? std::string(", ") : std::string(1, *c);
  }
  // A flag has an empty value and gets no trailing space, which would otherwise count towards the
  // width Entry measures.
  if (*option.value != '\0') {
    label += std::string(" ") + option.value;
  }
  return label;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the references that
// CommandNamed and OptionNamed give into it stay valid. Its strings are literals, which the
// entries point to without owning.
const std::vector<CommandEntry>& Commands() {
  // A new or longer option label should be checked against its command's column, and each
  // description line against 80 less that column. A column of 0 goes with an empty option list,
  // where HelpText never uses it.
  static const std::vector<CommandEntry> commands = {
      {"",
       "",
       "Usage: kelpx COMMAND [OPTIONS] PATH [PATTERN...]\n",
       "Lists, tests, extracts and writes the .dat archives of the GPL, N2/N3/NL and N4\n"
       "games.\n"
       "PATH is a game folder or an archive, recognised as kelp recognises it.\n"
       "\n",
       15,
       {{"-h,--help", "", "print this help (or a command's, after it) and exit"},
        {"--version", "", "print the version and exit"}}},
      {"info",
       "the game, the archive, its layout and its totals",
       "Usage: kelpx info [--json] PATH\n",
       "Shows the game PATH belongs to, the archive's full path and layout, how many\n"
       "members it holds (stored and compressed) and its stored and expanded bytes.\n"
       "\n",
       11,
       {{"--json", "",
         "one object: game, path, layout, members, storedMembers,\n"
         "compressedMembers, bytesInArchive, bytesExpanded"}}},
      {"list",
       "the members' names; -l adds sizes and methods, --json gives JSON",
       "Usage: kelpx list [-l | --json] [-x PATTERN]... PATH [PATTERN...]\n",
       "Lists the selected members (all without a pattern), one name a line.\n"
       "\n",
       24,
       {{"-l,--long", "",
         "add size, compressed size, method and ratio (the\n"
         "share the compression saves), and a totals line"},
        {"--json", "",
         "an array of objects: name, size, compressedSize,\n"
         "method, offset"},
        {"-x,--exclude", "PATTERN", kExcludeText}}},
      {"test",
       "reads and expands the members, writing nothing",
       "Usage: kelpx test [-q] [--json] [-j N] [-x PATTERN]... PATH [PATTERN...]\n",
       "Reads and expands the selected members without writing anything. Each damaged\n"
       "member is reported with what is wrong, and the test goes on to the next.\n"
       "\n",
       25,
       {{"-q,--quiet", "", "no progress line and no summary"},
        {"--json", "",
         "one object: members (each name, result, problem),\n"
         "and the totals count, bytes, damaged"},
        {"-j,--jobs", "N",
         "expand members on N threads (default: the processors\n"
         "kelpx may run on, at most 16); at most N members\n"
         "are read ahead, each with its stored and expanded\n"
         "bytes in memory"},
        {"-x,--exclude", "PATTERN", kExcludeText}}},
      {"extract",
       "writes the members under a folder",
       "Usage: kelpx extract [-C DIR] [-k] [-v | -q] [--keep-going] [-j N] [--dry-run]\n"
       "                     [-x PATTERN]... PATH [PATTERN...]\n",
       "Writes the selected members under a folder. Each file is written under a\n"
       "temporary name and then moved over its own, so a member is either complete or\n"
       "as it was before.\n"
       "\n",
       23,
       {{"-C,-d,--directory", "DIR",
         "write under DIR (default: the current folder), made with\n"
         "every missing folder on its way"},
        {"-k,--keep", "", "keep existing files: they are skipped and counted"},
        {"-v,--verbose", "", "print each name as it is written"},
        {"-q,--quiet", "", "no progress line and no summary"},
        {"--keep-going", "",
         "report every failed member and go on instead of\n"
         "stopping at the first"},
        {"-j,--jobs", "N",
         "expand and write members on N threads (default: the\n"
         "processors kelpx may run on, at most 16); at most N\n"
         "members are read ahead, each with its stored and\n"
         "expanded bytes in memory; the files, messages and\n"
         "status are those of -j 1"},
        {"-x,--exclude", "PATTERN", kExcludeText},
        {"--dry-run", "",
         "write nothing: list each file that would be written as\n"
         "new, replace (other bytes stand there) or same (the same\n"
         "bytes), after the same checks"}}},
      {"cat",
       "writes the members' bytes to standard output",
       "Usage: kelpx cat PATH PATTERN...\n",
       "Writes the bytes of the selected members to standard output, one after the\n"
       "other in the archive's order, nothing added: kelpx cat N4 readme.txt | less.\n"
       "A damaged member stops it.\n"
       "\n",
       0,
       {}},
      {"create",
       "a new archive from the files under a folder",
       "Usage: kelpx create --layout icr2|n4 [--method stored|dcl] [--level L]\n"
       "                    [--dictionary 1024|2048|4096] [--literals binary|ascii]\n"
       "                    [-f] [-v | -q] [-j N] ARCHIVE DIR [PATTERN...]\n",
       "Makes a new archive of the files under DIR (or those the patterns select), named\n"
       "as they stand under DIR with \\ between folders. Members are ordered by the\n"
       "number of folders in their names, then by name, so that kelp meets every\n"
       "folder's parent first; a folder that holds no file of its own, which kelp\n"
       "cannot make, is named in a note. The archive is written under a temporary\n"
       "name beside ARCHIVE and moved over it once complete.\n"
       "\n",
       24,
       {{"--layout", "icr2|n4",
         "the archive's layout: icr2 for GPL and N2/N3/NL (at most\n"
         "32767 members, names of at most 12 characters, no\n"
         "folders), n4 for N4"},
        {"--method", "stored|dcl",
         "store members unchanged or compress them (n4 only;\n"
         "default for n4: dcl); a member that compression would\n"
         "not make smaller is stored"},
        {"--level", "fast|default|best", kLevelText},
        {"--dictionary", "1024|2048|4096", "the compressed streams' dictionary (default: 4096)"},
        {"--literals", "binary|ascii", "the compressed streams' literal mode (default: binary)"},
        {"-f,--force", "", "replace an existing ARCHIVE"},
        {"-v,--verbose", "", "print each member as it is written"},
        {"-q,--quiet", "", "no summary"},
        {"-j,--jobs", "N", kWritingJobsText}}},
      {"update",
       "replaces (and adds) members from the files under a folder",
       "Usage: kelpx update [-b] [--add] [--level L] [-v | -q] [-j N] ARCHIVE DIR\n"
       "                    [PATTERN...]\n",
       "Replaces each member that has a file of the same name under DIR (as extract\n"
       "writes it, letter case ignored) by that file's bytes, in its place and with its\n"
       "method; a compressed member is compressed again with the literal mode and\n"
       "dictionary of its old stream. Members without a file, and members whose file\n"
       "holds their bytes already, stay exactly as they are. With nothing changed the\n"
       "archive is left alone. ARCHIVE may be a game folder, as for the other commands.\n"
       "\n",
       24,
       {{"-b,--backup", "", "keep the old archive as ARCHIVE.bak"},
        {"--add", "",
         "append the files under DIR that no member has (n4:\n"
         "compressed as create compresses them)"},
        {"--level", "fast|default|best", kLevelText},
        {"-v,--verbose", "", "print each member replaced or added"},
        {"-q,--quiet", "", "no summary"},
        {"-j,--jobs", "N", kWritingJobsText}}},
      {"remove",
       "drops members from an archive",
       "Usage: kelpx remove [-b] [-v | -q] ARCHIVE PATTERN...\n",
       "Drops the members the patterns select; every other member's bytes are copied\n"
       "unchanged.\n"
       "\n",
       24,
       {{"-b,--backup", "", "keep the old archive as ARCHIVE.bak"},
        {"-v,--verbose", "", "print each member removed"},
        {"-q,--quiet", "", "no summary"}}},
      {"help", "this help, or a command's: kelpx help COMMAND", "", "", 0, {}},
  };
  return commands;
}

// Compares the whole name, case included, and returns a reference into the table, not a copy.
const CommandEntry& CommandNamed(const std::string& name) {
  for (const CommandEntry& command : Commands()) {
    if (name == command.name) {
      return command;
    }
  }
  UTIL_ASSERT(false);
}

// `names` must be the table's full string: "-l" alone does not find "-l,--long". Changing an
// option's names in the table therefore means changing them wherever they are looked up. The
// reference lives as long as `command` does.
const OptionEntry& OptionNamed(const CommandEntry& command, const std::string& names) {
  for (const OptionEntry& option : command.options) {
    if (names == option.names) {
      return option;
    }
  }
  UTIL_ASSERT(false);
}

// Builds the page from top to bottom, each section leaving an empty line behind it so that the
// next can start at once. The page of kelpx itself has two parts more: the list of commands and a
// closing hint.
std::string HelpText(const CommandEntry& command) {
  const bool whole = *command.name == '\0';
  // The usage already ends its last line, so this '\n' makes the empty line after it.
  std::string help = std::string(command.usage) + "\n" + command.about;
  if (whole) {
    help += "Commands:\n";
    for (const CommandEntry& other : Commands()) {
      // Leaves out kelpx's own entry, whose empty name would show as a line without a label.
      if (*other.name != '\0') {
        help += Entry(other.name, other.summary, kSummaryColumn);
      }
    }
    help += "\n";
  }
  // cat has no options, and without this test its help would show a bare heading.
  if (!command.options.empty()) {
    help += "Options:\n";
    for (const OptionEntry& option : command.options) {
      help += Entry(Label(option), option.description, command.column);
    }
    help += "\n";
  }
  // info is the one command that takes no patterns.
  if (std::string(command.name) != "info") {
    // One operand has to be a std::string, since two character arrays cannot be added.
    help += kPatternHelp + std::string("\n");
  }
  help += kStatusHelp;
  if (whole) {
    // Begins with '\n' because the exit statuses end without an empty line.
    help += "\nRun 'kelpx help COMMAND' for the options of a command.\n";
  }
  return help;
}

// Cuts at each '|'. For "fast|default|best" the bars at 4 and 12 give "fast" and "default", and
// the rest from 13 on gives "best".
std::vector<std::string> Choices(const std::string& value) {
  std::vector<std::string> choices;
  // A value without a bar, such as "PATTERN" or "N", is a placeholder. Without this return it
  // would come back as the only choice allowed.
  if (value.find('|') == std::string::npos) {
    return choices;
  }
  std::string::size_type start = 0;
  // The step sets `start` before it searches for the next bar; the other way round, it would find
  // the same bar again.
  for (std::string::size_type bar = value.find('|'); bar != std::string::npos;
       start = bar + 1, bar = value.find('|', start)) {
    choices.push_back(value.substr(start, bar - start));
  }
  // No bar follows the last choice, so the loop leaves it over.
  choices.push_back(value.substr(start));
  return choices;
}

// Puts the separator before each choice, chosen by position; an empty list gives an empty text.
std::string Alternatives(const std::vector<std::string>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The first position is tested before the last, so a single choice, which is both, gets no "
    // or ". With three choices the separators are none, ", " and " or ".
    text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  }
  return text;
}

}  // namespace Kelpx
}  // namespace Tarn
