// The command line of the commands that write archives: create, update and remove.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace Tarn {
namespace Kelpx {

struct WritingOptions {
  std::string directory;            // create, update: the folder the files come from
  std::string layout;               // create --layout: "icr2" or "n4"
  std::string method;               // create --method: "stored" or "dcl"; empty: the layout's
  std::string level = "default";    // create, update --level
  std::uint32_t dictionary = 4096;  // create --dictionary
  std::string literals = "binary";  // create --literals
  bool force = false;               // create --force
  bool backup = false;              // update, remove -b
  bool add = false;                 // update --add
};

struct WritingCommands {
  CLI::App* create;
  CLI::App* update;
  CLI::App* remove;
};

// Adds the three commands to `app`; their own options go to `options`, the ones they share
// with the reading commands to the others given; `addJobs` gives a command the -j option, as
// the reading commands have it.
WritingCommands AddWritingCommands(CLI::App& app, WritingOptions& options, bool& verbose,
                                   bool& quiet, const std::function<void(CLI::App*)>& addJobs,
                                   std::string& archive, std::vector<std::string>& patterns);

// The usage line and help text of each command, as the reading commands have theirs.
struct WritingCommandText {
  const char* name;
  const char* usage;
  const char* help;
};
std::vector<WritingCommandText> WritingCommandTexts();

}  // namespace Kelpx
}  // namespace Tarn
