// The command line of the commands that write archives: create, update and remove.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelpx/OptionAdder.h"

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

// Where the options only the three commands have put their values: into `options`.
void AddWritingOptionAdders(WritingOptions& options, OptionAdders& adders);

// What the three commands take beyond the table's options, once those are added to the commands
// of `app`: their arguments, into `options`, `archive` and `patterns`, and the rules their
// options keep.
void AddWritingArguments(CLI::App& app, WritingOptions& options, std::string& archive,
                         std::vector<std::string>& patterns);

}  // namespace Kelpx
}  // namespace Tarn
