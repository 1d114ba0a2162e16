// kelpx's command line: the command, its options, the path and the patterns.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kelpx/WritingCommandLine.h"

namespace Tarn {
namespace Kelpx {

enum class Command { kInfo, kList, kTest, kExtract, kCat, kCreate, kUpdate, kRemove };

struct Options {
  Command command = Command::kInfo;
  std::string path;
  std::vector<std::string> patterns;
  std::vector<std::string> excludes;  // list, test, extract -x: members left out
  bool longListing = false;           // list -l
  bool json = false;                  // info, list and test --json
  std::string directory;              // extract -C (-d); empty for the current folder
  bool keep = false;                  // extract -k
  bool verbose = false;               // extract, create, update, remove -v
  bool quiet = false;                 // test, extract, create, update, remove -q
  bool keepGoing = false;             // extract --keep-going
  bool dryRun = false;                // extract --dry-run
  unsigned jobs = 1;                  // test, extract, create, update -j
  WritingOptions writing;             // create, update, remove
};

// What parsing decided: either the options of a run, or the status to end with at once (help
// and version on `out`, status 0; a usage error, the command's usage and one line of kelpx's own
// saying what was wrong on `err`, status 1).
struct ParsedCommandLine {
  bool run = false;
  int status = 0;
  Options options;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[], std::ostream& out,
                                   std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
