// How kelpx names things and explains failures to the user.
#pragma once

#include <string>

#include "Util/Exception.h"

namespace Tarn {
namespace Kelpx {

// A member name as the user sees it: in the system's form (UTF-8 on POSIX, see
// Util::Os::SystemName), the platform's separator between components, and control characters
// and the bytes the games' code page leaves undefined shown as \x1b, so that a crafted name
// cannot drive the terminal.
std::string Shown(const std::string& name);

// A path or pattern the user or the system gave, shown as Shown shows a name but taken as the
// system's text already.
std::string ShownPath(const std::string& path);

// A member name as JSON gives it on every platform: UTF-8, with '/' between its components.
std::string JsonName(const std::string& name);

// A path or message the system gave, as JSON gives it: its separators as they are, its text as
// UTF-8 (text that is not UTF-8 already is taken as the games' code page, as Windows's ANSI
// text is there).
std::string JsonText(const std::string& path);

// ": " and the system's words for the failure the exception carries (its error code), or
// nothing when the system gave none.
std::string SystemReason(const Util::Exception& failure);

// The exception's own text on one line: its lines joined with ": ", no line break at the end.
std::string OneLine(const Util::Exception& failure);

// What is wrong with a member that failed to open, read or expand.
std::string MemberProblem(const Util::Exception& failure);

// The failure of a member whose name the output tree refuses.
std::string RefusedName(const std::string& name);

}  // namespace Kelpx
}  // namespace Tarn
