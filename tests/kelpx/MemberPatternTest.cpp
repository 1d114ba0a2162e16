// Member patterns: wildcards within and across components, case, separators, folders.
#include "kelpx/MemberPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarn {
namespace Kelpx {
namespace {

TEST(MemberPatternTest, SelectsByWildcardsFoldersCaseAndEitherSeparator) {
  struct Row {
    const char* pattern;
    const char* name;
    bool selects;
  };
  const Row rows[] = {
      {"readme.txt", "README.TXT", true},       // case ignored
      {"cars/red.3do", "cars\\red.3do", true},  // either separator
      {"cars\\red.3do", "cars\\red.3do", true},
      {"cars/red.3do", "cars\\red.3dox", false},
      {"cars", "cars\\red.3do", true},  // a folder selects what lies below it
      {"cars/", "cars\\red.3do", true},
      {"car", "cars\\red.3do", false},  // but not a name that only begins like it
      {"cars/red", "cars\\red\\a.3do", true},
      {"cars/red", "cars\\red.3do", false},
      {"*.3do", "red.3do", true},
      {"*.3do", "cars\\red.3do", true},  // no separator: at any depth
      {"red.3do", "cars\\old\\red.3do", true},
      {"cars", "old\\cars\\red.3do", true},
      {"ars", "old\\cars\\red.3do", false},
      {"./*.3do", "cars\\red.3do", false},  // a separator: from the top, '*' within a component
      {"/*.3do", "red.3do", true},
      {"*/*.3do", "cars\\red.3do", true},
      {"*/*.3do", "cars\\old\\red.3do", false},
      {"**/*.3do", "red.3do", true},  // '**' spans no component too
      {"**/*.3do", "cars\\old\\red.3do", true},
      {"**/*.3do", "cars\\old\\red.trk", false},
      {"cars/**", "cars\\old\\red.3do", true},
      {"cars/**/red.3do", "cars\\red.3do", true},
      {"cars/**/red.3do", "cars\\a\\b\\red.3do", true},
      {"cars/**/red.3do", "tracks\\a\\red.3do", false},
      {"c*", "cars\\red.3do", true},  // a wildcard folder selects what lies below it too
      {"r?d.3do", "red.3do", true},
      {"r?d.3do", "rd.3do", false},
      {"r?d.3do", "r\\d.3do", false},  // '?' is no separator
      {"*e*e*", "freeze", true},
      {"*e*e*e*e", "freeze", false},
      {"a*b*c", "aXbYbZc", true},  // a '*' that has to give back what it took
      {"**", "a\\b", true},
      {".", "a\\b", true},  // no component left: everything
      {"./cars//red.3do", "cars\\red.3do", true},
      {"RED.3DO", "red.3do", true},
      {"\xc9T\xc9.txt", "\xc9T\xc9.TXT", true},  // only A-Z fold, other bytes as they are
      {"\xe9t\xe9.txt", "\xc9T\xc9.TXT", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " on " + row.name);
    EXPECT_EQ(MemberPattern(row.pattern).Selects(row.name), row.selects);
  }
}

// A run of "**" components over a deep name must not try every split of the name.
TEST(MemberPatternTest, ManyDoubleStarsOverADeepNameFinishAtOnce) {
  std::string pattern;
  std::string name;
  for (int i = 0; i < 60; ++i) {
    pattern += "**/";
    name += "a\\";
  }
  EXPECT_FALSE(MemberPattern(pattern + "b").Selects(name + "c"));
  EXPECT_TRUE(MemberPattern(pattern + "c").Selects(name + "c"));
  EXPECT_FALSE(MemberPattern(std::string(200, '*') + "b").Selects(std::string(200, 'a')));
}

TEST(MemberPatternTest, SelectionKeepsTableOrderAndNamesEveryPatternThatSelectsNothing) {
  const std::vector<std::string> names = {"readme.txt", "cars\\red.3do", "cars\\blue.3do",
                                          "tracks\\oval.trk"};
  std::vector<std::string> unmatched;
  EXPECT_EQ(SelectMembers(names, {"tracks", "*.txt", "cars/red.3do"}, unmatched),
            (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_TRUE(unmatched.empty());

  EXPECT_EQ(SelectMembers(names, {}, unmatched), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(unmatched.empty());

  EXPECT_EQ(SelectMembers(names, {"nosuch", "cars", "*.x"}, unmatched),
            (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(unmatched, (std::vector<std::string>{"nosuch", "*.x"}));
}

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
