// The name-case lookup over directories the test makes up: what a name finds, when a kept listing
// is read again, what is forgotten past the capacity, and names made by several threads.
#include "Util/NameCase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarn {
namespace {

using Util::NameCase;
using Found = NameCase::Found;

// Directories as the test wants the disk to hold them, each read counted.
class Disk {
 public:
  struct Directory {
    NameCase::Stamp stamp;
    std::vector<std::string> names;
    unsigned reads = 0;
  };

  NameCase::Identity Make(std::uint64_t inode, std::vector<std::string> names) {
    Directory& directory = directories[inode];
    directory.stamp.id = NameCase::Identity{1, inode};
    directory.stamp.modified = directory.stamp.changed = ++time;
    directory.names = std::move(names);
    return directory.stamp.id;
  }

  // Another hand's change: the directory holds `names` from now on.
  void ChangeBehindItsBack(std::uint64_t inode, std::vector<std::string> names) {
    Directory& directory = directories.at(inode);
    directory.names = std::move(names);
    directory.stamp.modified = directory.stamp.changed = ++time;
  }

  NameCase::Reader Reader(std::uint64_t inode) {
    return [this, inode](NameCase::Stamp* stamp, std::vector<std::string>* names) {
      const auto known = directories.find(inode);
      if (known == directories.end()) {
        return false;
      }
      ++known->second.reads;
      *stamp = known->second.stamp;
      *names = known->second.names;
      names->push_back(".");
      names->push_back("..");
      return true;
    };
  }

  NameCase::Exists Exists(std::uint64_t inode) {
    return [this, inode](const std::string& name) {
      for (const std::string& entry : directories.at(inode).names) {
        if (entry == name) {
          return true;
        }
      }
      return false;
    };
  }

  // The clock the lookup reads when one of its own changes ends: the disk's time.
  NameCase::Clock Clock() {
    return [this] { return time; };
  }

  std::map<std::uint64_t, Directory> directories;
  std::int64_t time = 0;
};

struct Answer {
  Found found;
  std::string onDisk;
  bool kept;
  bool operator==(const Answer& other) const {
    return found == other.found && onDisk == other.onDisk && kept == other.kept;
  }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << static_cast<int>(answer.found) << " '" << answer.onDisk << "' "
             << (answer.kept ? "kept" : "read");
}

Answer Find(NameCase& names, Disk& disk, std::uint64_t inode, const std::string& name) {
  Answer answer{Found::kNothing, "", false};
  answer.found = names.Find(NameCase::Identity{1, inode}, name, disk.Reader(inode), &answer.onDisk,
                            &answer.kept);
  return answer;
}

std::string Variant(NameCase& names, Disk& disk, std::uint64_t inode, const std::string& name) {
  std::string onDisk;
  const Found found = names.FindVariant(NameCase::Identity{1, inode}, name, disk.Reader(inode),
                                        disk.Exists(inode), &onDisk);
  return found == Found::kOtherCase ? onDisk : "<none>";
}

TEST(NameCaseTest, ANameFindsItselfElseItsFirstVariantInByteOrderFoldingOnlyAToZ) {
  Disk disk;
  NameCase names;
  disk.Make(7, {"readme.TXT", "README.txt", "Readme.txt", "Data", "\xC9t\xE9", "sub dir"});
  struct Row {
    const char* name;
    Found found;
    const char* onDisk;
  };
  const Row rows[] = {
      {"Readme.txt", Found::kExact, "Readme.txt"},
      {"readme.txt", Found::kOtherCase, "README.txt"},  // 'E' sorts before 'e'
      {"DATA", Found::kOtherCase, "Data"},
      {"SUB DIR", Found::kOtherCase, "sub dir"},
      {"\xE9t\xE9", Found::kNothing, ""},  // bytes past ASCII keep their case
      {"readme", Found::kNothing, ""},
      {".", Found::kNothing, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Answer answer = Find(names, disk, 7, row.name);
    EXPECT_EQ(row.found, answer.found);
    if (row.found != Found::kNothing) {
      EXPECT_EQ(row.onDisk, answer.onDisk);
    }
  }
  EXPECT_EQ(1u, disk.directories[7].reads);
}

// The process's own entries are known without a read, and a state they account for is no sign
// of another hand.
TEST(NameCaseTest, OwnChangesAreEnteredAndTheStatesTheyLeaveKeepTheListing) {
  Disk disk;
  NameCase names(NameCase::kDefaultCapacity, disk.Clock());
  const NameCase::Identity folder = disk.Make(3, {"old.txt"});
  EXPECT_EQ((Answer{Found::kNothing, "", false}), Find(names, disk, 3, "NEW.TXT"));
  {
    NameCase::Change change = names.Changing(folder);
    disk.ChangeBehindItsBack(3, {"old.txt", "new.txt"});  // the change's own system call
    change.Added("new.txt");
    change.Removed("old.txt");
  }
  names.Compare(disk.directories[3].stamp);
  EXPECT_EQ((Answer{Found::kOtherCase, "new.txt", true}), Find(names, disk, 3, "NEW.TXT"));
  EXPECT_EQ((Answer{Found::kNothing, "", true}), Find(names, disk, 3, "old.txt"));
  EXPECT_EQ(1u, disk.directories[3].reads);

  // A change under way accounts for any state, however late.
  {
    const NameCase::Change change = names.Changing(folder);
    disk.time += 100;
    disk.directories[3].stamp.changed = disk.time;
    names.Compare(disk.directories[3].stamp);
  }
  Find(names, disk, 3, "x");
  EXPECT_EQ(1u, disk.directories[3].reads);
}

// Each way a kept listing goes stale, and the call that finds it out: it is read again once.
TEST(NameCaseTest, AListingGoneStaleIsReadAgainWhereTheKernelOrAStateContradictsIt) {
  Disk disk;
  NameCase names(NameCase::kDefaultCapacity, disk.Clock());

  // A name made behind its back: a state later than any own change shows it.
  disk.Make(1, {"a.txt"});
  EXPECT_EQ("<none>", Variant(names, disk, 1, "B.TXT"));
  disk.ChangeBehindItsBack(1, {"a.txt", "b.txt"});
  EXPECT_EQ("<none>", Variant(names, disk, 1, "B.TXT"));  // nothing told it yet
  names.Compare(disk.directories[1].stamp);
  EXPECT_EQ("b.txt", Variant(names, disk, 1, "B.TXT"));
  EXPECT_EQ(2u, disk.directories[1].reads);

  // A variant removed behind its back, which the kernel no longer finds.
  disk.Make(2, {"Map.dat", "map.DAT"});
  EXPECT_EQ("Map.dat", Variant(names, disk, 2, "MAP.DAT"));
  disk.ChangeBehindItsBack(2, {"map.DAT"});
  EXPECT_EQ("map.DAT", Variant(names, disk, 2, "MAP.DAT"));
  EXPECT_EQ(2u, disk.directories[2].reads);

  // The exact name listed, where the kernel has just found none.
  disk.Make(3, {"gone.txt"});
  Find(names, disk, 3, "gone.txt");
  disk.ChangeBehindItsBack(3, {"Gone.TXT"});
  EXPECT_EQ("Gone.TXT", Variant(names, disk, 3, "gone.txt"));
  EXPECT_EQ(2u, disk.directories[3].reads);

  // A folder removed and another made with its identity: its first state is new.
  disk.Make(4, {"cars"});
  EXPECT_EQ("cars", Variant(names, disk, 4, "CARS"));
  disk.Make(4, {"tracks"});
  names.Compare(disk.directories[4].stamp);
  EXPECT_EQ("<none>", Variant(names, disk, 4, "CARS"));
  EXPECT_EQ("tracks", Variant(names, disk, 4, "TRACKS"));
  EXPECT_EQ(2u, disk.directories[4].reads);

  // Replaced between the caller's look at it and the read: the read answers, and is not kept
  // as the folder asked for.
  disk.Make(6, {"Other"});
  std::string onDisk;
  bool kept = true;
  EXPECT_EQ(Found::kOtherCase,
            names.Find(NameCase::Identity{1, 5}, "OTHER", disk.Reader(6), &onDisk, &kept));
  EXPECT_EQ("Other", onDisk);
  EXPECT_FALSE(kept);
  EXPECT_EQ((Answer{Found::kNothing, "", false}), Find(names, disk, 5, "OTHER"));  // no folder 5

  // A folder that cannot be read finds nothing and keeps nothing.
  EXPECT_EQ((Answer{Found::kNothing, "", false}), Find(names, disk, 9, "x"));
  EXPECT_EQ((Answer{Found::kNothing, "", false}), Find(names, disk, 9, "x"));
}

TEST(NameCaseTest, PastItsCapacityEveryListingIsForgotten) {
  Disk disk;
  NameCase names(2);
  for (std::uint64_t inode = 1; inode <= 3; ++inode) {
    disk.Make(inode, {"f" + std::to_string(inode)});
  }
  Find(names, disk, 1, "F1");
  Find(names, disk, 2, "F2");
  EXPECT_TRUE(Find(names, disk, 1, "F1").kept);
  EXPECT_TRUE(Find(names, disk, 2, "F2").kept);
  Find(names, disk, 3, "F3");  // a third: the first two go
  EXPECT_TRUE(Find(names, disk, 3, "F3").kept);
  EXPECT_EQ((Answer{Found::kOtherCase, "f1", false}), Find(names, disk, 1, "F1"));
  EXPECT_EQ((Answer{Found::kOtherCase, "f2", false}), Find(names, disk, 2, "F2"));
  EXPECT_EQ(2u, disk.directories[1].reads);
  EXPECT_EQ(2u, disk.directories[2].reads);
  EXPECT_EQ(1u, disk.directories[3].reads);
}

// A read may pass the place of an entry another thread makes meanwhile; the entry is in the
// listing all the same.
TEST(NameCaseTest, AnEntryMadeWhileItsFolderIsReadIsInTheListing) {
  Disk disk;
  NameCase names(NameCase::kDefaultCapacity, disk.Clock());
  const NameCase::Identity folder = disk.Make(1, {"a"});
  const NameCase::Reader reader = disk.Reader(1);
  const auto readWhileMade = [&](NameCase::Stamp* stamp, std::vector<std::string>* entries) {
    const bool read = reader(stamp, entries);  // the read has passed "b"'s place
    names.Changing(folder).Added("b");
    names.Changing(folder).Added("c");
    names.Changing(folder).Removed("c");
    return read;
  };
  std::string onDisk;
  bool kept = false;
  EXPECT_EQ(Found::kOtherCase, names.Find(folder, "B", readWhileMade, &onDisk, &kept));
  EXPECT_EQ("b", onDisk);
  EXPECT_EQ((Answer{Found::kOtherCase, "b", true}), Find(names, disk, 1, "B"));
  EXPECT_EQ((Answer{Found::kNothing, "", true}), Find(names, disk, 1, "C"));
}

// Two threads making one name in two spellings: the second waits for the first, then finds its
// spelling and makes nothing; a name in another folder, or another name, does not wait.
TEST(NameCaseTest, ANameReservedInOneCaseWaitsForItsMakerInAnyCase) {
  Disk disk;
  NameCase names(NameCase::kDefaultCapacity, disk.Clock());
  const NameCase::Identity folder = disk.Make(1, {});
  const NameCase::Identity other = disk.Make(2, {});
  std::atomic<bool> reserved{false};
  std::string found;
  std::thread second;
  {
    const NameCase::Reservation first = names.Reserve(folder, "Data");
    Find(names, disk, 1, "Data");
    second = std::thread([&] {
      const NameCase::Reservation mine = names.Reserve(folder, "DATA");
      reserved = true;
      std::string onDisk;
      bool kept = false;
      if (names.Find(folder, "DATA", disk.Reader(1), &onDisk, &kept) == Found::kOtherCase) {
        found = onDisk;
      }
    });
    { const NameCase::Reservation elsewhere = names.Reserve(other, "data"); }
    { const NameCase::Reservation another = names.Reserve(folder, "Data2"); }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reserved);
    names.Changing(folder).Added("Data");
  }
  second.join();
  EXPECT_TRUE(reserved);
  EXPECT_EQ("Data", found);
}

// Many threads making entries in a few folders while the listings are read and forgotten, as
// kelpx's workers make their files: every entry made is found at the end, a read that passed its
// place meanwhile or not.
TEST(NameCaseTest, ThreadsMakingAndFindingNamesAtOnceLoseNoEntry) {
  constexpr unsigned kThreads = 8;
  constexpr unsigned kNames = 200;
  constexpr std::uint64_t kFolders = 4;
  NameCase names(kFolders - 1);
  std::mutex diskLock;
  std::map<std::uint64_t, std::vector<std::string>> disk;
  const auto reader = [&diskLock, &disk](std::uint64_t inode) {
    return [&diskLock, &disk, inode](NameCase::Stamp* stamp, std::vector<std::string>* entries) {
      const std::lock_guard<std::mutex> guard(diskLock);
      stamp->id = NameCase::Identity{1, inode};
      *entries = disk[inode];
      return true;
    };
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned i = 0; i < kNames; ++i) {
        const std::uint64_t inode = 1 + (i + t) % kFolders;
        const NameCase::Identity folder{1, inode};
        const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        const NameCase::Reservation reservation = names.Reserve(folder, name);
        std::string onDisk;
        bool kept = false;
        EXPECT_EQ(Found::kNothing, names.Find(folder, name, reader(inode), &onDisk, &kept));
        NameCase::Change change = names.Changing(folder);
        {
          const std::lock_guard<std::mutex> guard(diskLock);
          disk[inode].push_back(name);
        }
        change.Added(name);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (unsigned t = 0; t < kThreads; ++t) {
    for (unsigned i = 0; i < kNames; ++i) {
      const std::uint64_t inode = 1 + (i + t) % kFolders;
      const std::string name = "T" + std::to_string(t) + "-" + std::to_string(i);
      std::string onDisk;
      bool kept = false;
      EXPECT_EQ(Found::kOtherCase,
                names.Find(NameCase::Identity{1, inode}, name, reader(inode), &onDisk, &kept))
          << name;
    }
  }
}

}  // namespace
}  // namespace Tarn
