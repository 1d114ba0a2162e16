// The run: the command line, the archive, the command, the exit status.
#include "kelpx/Kelpx.h"

#include <exception>

#include "Util/Exception.h"
#include "kelpx/Archive.h"
#include "kelpx/ArchiveWriting.h"
#include "kelpx/Cat.h"
#include "kelpx/CheckedOutput.h"
#include "kelpx/CommandLine.h"
#include "kelpx/DryRun.h"
#include "kelpx/Extraction.h"
#include "kelpx/Listing.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"
#include "papy/FileFactoryRegistry.h"

namespace Tarn {
namespace Kelpx {

namespace {

int RunCommand(const Options& options, std::ostream& out, std::ostream& err) {
  switch (options.command) {
    case Command::kCreate:
      return CreateArchive(options, out, err);
    case Command::kUpdate:
      return UpdateArchive(options, out, err);
    case Command::kRemove:
      return RemoveMembers(options, out, err);
    default:
      break;
  }
  const OpenedArchive opened = OpenArchive(options.path);
  Papy::DatFile& archive = *opened.archive;
  if (options.command == Command::kInfo) {
    WriteInfo(opened, options.json, out);
    return kSuccess;
  }
  const std::vector<std::uint32_t> members =
      SelectedMembers(archive, options.patterns, options.excludes);
  switch (options.command) {
    case Command::kList:
      WriteList(archive, members,
                options.json          ? ListForm::kJson
                : options.longListing ? ListForm::kLong
                                      : ListForm::kNames,
                out);
      return kSuccess;
    case Command::kTest:
      return TestMembers(archive, members, options, out, err);
    case Command::kCat:
      return WriteMembers(archive, members, out, err);
    default:
      if (options.dryRun) {
        return ListExtraction(archive, members, options, out, err);
      }
      return ExtractMembers(archive, members, options, out, err);
  }
}

}  // namespace

int Run(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv, out, err);
  if (!parsed.run) {
    return parsed.status;
  }
  int status = kSuccess;
  try {
    status = RunCommand(parsed.options, out, err);
  } catch (const Failure& failure) {
    out << std::flush;
    err << failure.message;
    status = failure.status;
  } catch (const Util::Exception& failure) {
    // Every failure the commands expect is explained where it happens; this is the last word
    // for the rest (an assertion, a path too long to resolve).
    err << "kelpx: " << OneLine(failure) << "\n";
    status = kArchiveFault;
  } catch (const std::bad_alloc&) {
    err << "kelpx: out of memory\n";
    status = kArchiveFault;
  } catch (const std::exception& failure) {
    err << "kelpx: " << failure.what() << "\n";
    status = kArchiveFault;
  }
  // Output that never arrived must not pass for a command that succeeded; it outranks every
  // other fault, as the user has an output to fix first.
  out << std::flush;
  if (!out) {
    err << "kelpx: cannot write to standard output" << OutputFailureReason(out) << "\n";
    status = kOutputFault;
  }
  // A later run in the same process must find its archive afresh: the cache would hand it the
  // factory of this one. Nothing of this run holds a factory any more.
  Papy::FileFactoryRegistry::Instance().Purge();
  return status;
}

}  // namespace Kelpx
}  // namespace Tarn
