// The commands' table against the manual page and the bash completion, and the help laid out
// from it.
#include "kelpx/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AssertionText.h"

namespace Tarn {
namespace Kelpx {
namespace {

using Names = std::set<std::string>;

// The page's lines, its escaped hyphens ("\-") read as hyphens.
std::vector<std::string> PageLines() {
  std::ifstream page(::Tarn::Test::kSourceTree + "/doc/kelpx.1");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(page, line)) {
    for (std::string::size_type at = line.find("\\-"); at != std::string::npos;
         at = line.find("\\-", at)) {
      line.erase(at, 1);
    }
    lines.push_back(line);
  }
  return lines;
}

// The words of a line of roff, its quotes and brackets taken as spaces.
std::vector<std::string> Words(const std::string& line) {
  std::string spaced = line;
  for (char& c : spaced) {
    if (c == '"' || c == '[' || c == ']') {
      c = ' ';
    }
  }
  std::istringstream in(spaced);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

bool IsOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && word.back() != '-';
}

// Every option word of the lines, cut at a comma ("-x," names -x).
Names OptionsIn(const std::vector<std::string>& lines) {
  Names options;
  for (const std::string& line : lines) {
    for (std::string word : Words(line)) {
      word = word.substr(0, word.find(','));
      if (IsOption(word)) {
        options.insert(word);
      }
    }
  }
  return options;
}

// The names an option of the table goes by: "-l,--long" gives -l and --long.
Names FormsOf(const OptionEntry& option) {
  Names forms;
  std::istringstream names(option.names);
  for (std::string form; std::getline(names, form, ',');) {
    forms.insert(form);
  }
  return forms;
}

// The lines of the section that `heading` opens, up to the next.
std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& heading) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : page) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH " + heading;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Each synopsis line by the command it shows ("" for kelpx itself), with the options it names.
std::map<std::string, Names> SynopsisOptions(const std::vector<std::string>& page) {
  std::map<std::string, Names> synopsis;
  std::string command;
  std::vector<std::string> lines;
  bool first = true;
  for (const std::string& line : Section(page, "SYNOPSIS")) {
    if (line == ".br") {
      first = true;
      continue;
    }
    if (first) {
      const std::vector<std::string> words = Words(line);
      command = words.size() > 2 && !IsOption(words[2]) ? words[2] : "";
      synopsis[command];
      first = false;
    }
    const Names options = OptionsIn({line});
    synopsis[command].insert(options.begin(), options.end());
  }
  return synopsis;
}

// The commands the COMMANDS section describes: the first word of each entry outside an
// indented list of options.
Names DescribedCommands(const std::vector<std::string>& page) {
  Names commands;
  int depth = 0;
  bool entry = false;
  for (const std::string& line : Section(page, "COMMANDS")) {
    if (line == ".RS") {
      ++depth;
    } else if (line == ".RE") {
      --depth;
    } else if (line == ".TP") {
      entry = depth == 0;
    } else if (entry) {
      const std::vector<std::string> words = Words(line);
      if (line[0] == '.' && words.size() > 1) {
        commands.insert(words[1]);
      }
      entry = false;
    }
  }
  return commands;
}

// Each option of `command` in one of its forms among `shown`, and nothing else there.
void ExpectEachOptionOnce(const CommandEntry& command, Names shown) {
  for (const OptionEntry& option : command.options) {
    bool named = false;
    for (const std::string& form : FormsOf(option)) {
      named = shown.erase(form) > 0 || named;
    }
    EXPECT_TRUE(named) << option.names;
  }
  EXPECT_EQ(shown, Names{});
}

TEST(CommandTableTest, TheManualPageNamesTheTablesCommandsAndOptions) {
  const std::vector<std::string> page = PageLines();
  ASSERT_FALSE(page.empty());
  const std::map<std::string, Names> synopsis = SynopsisOptions(page);
  Names commands;
  Names everyForm;
  for (const CommandEntry& command : Commands()) {
    commands.insert(command.name);
    SCOPED_TRACE(std::string("command '") + command.name + "'");
    for (const OptionEntry& option : command.options) {
      const Names forms = FormsOf(option);
      everyForm.insert(forms.begin(), forms.end());
    }
    const auto shown = synopsis.find(command.name);
    ASSERT_NE(shown, synopsis.end());
    ExpectEachOptionOnce(command, shown->second);
  }
  Names synopsisCommands;
  for (const auto& entry : synopsis) {
    synopsisCommands.insert(entry.first);
  }
  EXPECT_EQ(synopsisCommands, commands);
  commands.erase("");
  EXPECT_EQ(DescribedCommands(page), commands);
  // Every form of every option is spelt out somewhere, and the page names no option the table
  // lacks (an option of another program may be named, with its program, in running text).
  Names onThePage = OptionsIn(page);
  onThePage.erase("-p");  // unzip -p
  EXPECT_EQ(onThePage, everyForm);
}

TEST(CommandTableTest, EachCommandsUsageNamesItsOptions) {
  for (const CommandEntry& command : Commands()) {
    // kelpx's own usage stands for every command's options; help has none.
    if (*command.name != '\0' && *command.usage != '\0') {
      SCOPED_TRACE(command.name);
      std::string usage = command.usage;
      std::replace(usage.begin(), usage.end(), '\n', ' ');
      ExpectEachOptionOnce(command, OptionsIn({usage}));
    }
  }
}

// The words of the quoted text that follows `opening` in `script`; none when it is missing.
Names QuotedAfter(const std::string& script, const std::string& opening) {
  const std::string::size_type start = script.find(opening + "\"");
  if (start == std::string::npos) {
    return {"[no " + opening + "]"};
  }
  const std::string::size_type from = start + opening.size() + 1;
  std::istringstream quoted(script.substr(from, script.find('"', from) - from));
  Names words;
  for (std::string word; quoted >> word;) {
    words.insert(word);
  }
  return words;
}

TEST(CommandTableTest, TheBashCompletionOffersTheTablesCommandsOptionsAndChoices) {
  std::ifstream file(::Tarn::Test::kSourceTree + "/packaging/bash-completion/kelpx");
  const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(script.empty());
  Names commands;
  for (const CommandEntry& command : Commands()) {
    SCOPED_TRACE(std::string("command '") + command.name + "'");
    if (*command.name != '\0') {
      commands.insert(command.name);
    }
    // It offers the long forms, and --help everywhere.
    Names longForms = {"--help"};
    for (const OptionEntry& option : command.options) {
      for (const std::string& form : FormsOf(option)) {
        if (form.rfind("--", 0) == 0) {
          longForms.insert(form);
        }
      }
      const std::vector<std::string> choices = Choices(option.value);
      if (!choices.empty()) {
        EXPECT_EQ(QuotedAfter(script, std::string(option.names) + ") values="),
                  Names(choices.begin(), choices.end()));
      }
    }
    if (*command.name == '\0') {
      EXPECT_EQ(QuotedAfter(script, "compgen -W "), longForms);
    } else if (std::string(command.name) != "help") {
      EXPECT_EQ(QuotedAfter(script, "    " + std::string(command.name) + ") options="), longForms);
    }
  }
  EXPECT_EQ(QuotedAfter(script, "local commands="), commands);
}

TEST(CommandTableTest, HelpLaysEachOptionOutAtItsCommandsColumn) {
  // A label that leaves no space before the column stands on a line of its own; a text of
  // several lines continues at the column.
  CommandEntry command{"list", "", "Usage: u\n", "About.\n\n", 12, {}};
  command.options = {
      {"-a", "", "one\ntwo"}, {"--long-name", "X", "three"}, {"-b,--bee", "N", "four"}};
  const std::string expected =
      "Usage: u\n"
      "\n"
      "About.\n"
      "\n"
      "Options:\n"
      "  -a        one\n"
      "            two\n"
      "  --long-name X\n"
      "            three\n"
      "  -b, --bee N\n"
      "            four\n"
      "\n";
  EXPECT_EQ(HelpText(command).substr(0, expected.size()), expected);
}

TEST(CommandTableTest, ChoicesAreSaidAsAlternatives) {
  struct Row {
    std::string value;
    std::vector<std::string> choices;
    std::string said;
  };
  const Row rows[] = {
      {"PATTERN", {}, ""},
      {"icr2|n4", {"icr2", "n4"}, "icr2 or n4"},
      {"fast|default|best", {"fast", "default", "best"}, "fast, default or best"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(Choices(row.value), row.choices);
    EXPECT_EQ(Alternatives(Choices(row.value)), row.said);
  }
}

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
