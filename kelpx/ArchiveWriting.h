// The commands that write archives: create, update and remove.
#pragma once

#include <ostream>

#include "kelpx/CommandLine.h"

namespace Tarn {
namespace Kelpx {

// Each builds the new archive whole under a temporary name beside the old one and moves it over
// it only once it is complete and checked; on any failure the old archive stays as it was and the
// temporary file goes. Each returns kSuccess or throws Failure with the status and message.
int CreateArchive(const Options& options, std::ostream& out, std::ostream& err);
int UpdateArchive(const Options& options, std::ostream& out, std::ostream& err);
int RemoveMembers(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
