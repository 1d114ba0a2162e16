// An archive's own files told from the files it is made of by what each file is, not its name.
#include "kelpx/OwnFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Os.h"
#include "Util/SPtr.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Kelpx {
namespace {

using Util::Os::kSeparator;

// The walk tells them apart once; the reader checks again on the file it opened, so that a name
// that leads to the archive only by the time it is read (a link made or swapped meanwhile) still
// cannot bring its bytes in.
TEST(OwnFilesTest, AFileIsKnownByEveryNameThatReachesItAndIsNeverOpenedAsASource) {
  ::Tarn::Test::TempDir temp;
  const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "x.dat", "archive bytes");
  const std::string source = temp.Full("src");
  std::filesystem::create_directory(source);
  const std::string hard = source + kSeparator + "hard.dat";
  std::filesystem::create_hard_link(archive, hard);
  const std::string copy = ::Tarn::Test::WriteFile(source, "copy.dat", "archive bytes");

  OwnFiles own;
  own.AddFileAt(archive);
  own.AddFileAt(archive + ".bak");  // none yet: kept out by its path alone
  EXPECT_EQ(own.Paths(), std::vector<std::string>({archive, archive + ".bak"}));
  EXPECT_TRUE(own.HoldsFileAt(hard));
  EXPECT_FALSE(own.HoldsFileAt(copy));
  EXPECT_FALSE(own.HoldsFileAt(source + kSeparator + "missing.dat"));
  EXPECT_TRUE(own.IsTheirFolder(temp.Path()));
  EXPECT_FALSE(own.IsTheirFolder(source));

  EXPECT_THROW(own.OpenSource(hard), Util::XFileRead);
  const Util::SPtr<Util::BinaryFile> opened(own.OpenSource(copy));
  EXPECT_EQ(opened->LongSize(), 13u);

  // A file made since is known by its handle's stamp, as the new archive is.
  Util::Os::FileStamp stamp;
  ASSERT_TRUE(opened->Stamp(&stamp));
  own.Add(stamp);
  EXPECT_TRUE(own.HoldsFileAt(copy));
  EXPECT_THROW(own.OpenSource(copy), Util::XFileRead);
}

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
