// How kelpx names things and explains failures to the user.
#pragma once

#include <string>

#include "Util/Exception.h"

namespace Tarn {
namespace Kelpx {

// A member name with the platform's separator between its components.
std::string Native(const std::string& name);

// A member name as the user sees it: the platform's separator between components, and control
// characters shown as \x1b so that a crafted name cannot drive the terminal.
std::string Shown(const std::string& name);

// ": " and the system's words for the failure the exception carries (its error code), or
// nothing when the system gave none.
std::string SystemReason(const Util::Exception& failure);

// The exception's own text on one line: its lines joined with ": ", no line break at the end.
std::string OneLine(const Util::Exception& failure);

// What is wrong with a member that failed to open, read or expand.
std::string MemberProblem(const Util::Exception& failure);

}  // namespace Kelpx
}  // namespace Tarn
