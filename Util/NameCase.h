// Which entry of a directory a name finds whatever its letter case, for a system that tells cases
// apart.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tarn {
namespace Util {

// Windows finds an existing name whatever its case, so a game copied from a Windows disc may
// spell its files any way, and the operating-system layer must find them as Windows does where
// the file system tells cases apart. Asking the disk for each name would cost about as much as
// writing the file, so a NameCase keeps the listings of the directories it was asked about, by
// their identity (so that a directory reached by a path and by a held folder is one listing),
// and the layer enters into them every entry it makes or removes.
//
// A kept listing can go out of date behind the process's back. The layer tells it so where the
// kernel contradicts it (FindVariant's recovery) and shows it each state of a directory it comes
// upon anyway (Compare): a state that the process's own changes do not account for means another
// hand changed the directory, or that another directory now has its identity, and the listing
// is read again. What can pass unseen is a change another process makes while this one changes
// the same directory: a name it adds in another case is then made beside it, as the kernel alone
// would do.
//
// Any thread may call at once. The lock guards only the maps: no directory is read and no
// caller's system call is made while it is held, so threads creating files do not wait for each
// other's calls.
class NameCase {
 public:
  // Which directory: the system's device and file numbers.
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity& other) const {
      return device == other.device && inode == other.inode;
    }
  };

  // One state of a directory: making, removing or renaming an entry moves its modification and
  // change times (nanoseconds), and a directory made anew under the same name is another one.
  struct Stamp {
    Identity id;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const Stamp& other) const {
      return id == other.id && modified == other.modified && changed == other.changed;
    }
  };

  // Reads a directory's entries into `names` ("." and ".." may be among them) and its state,
  // taken before the first entry is read, into `stamp`; false when it cannot be read.
  using Reader = std::function<bool(Stamp* stamp, std::vector<std::string>* names)>;
  // Whether an entry of exactly the spelling `name` stands in the directory now.
  using Exists = std::function<bool(const std::string& name)>;

  enum class Found { kNothing, kExact, kOtherCase };

  static constexpr std::size_t kDefaultCapacity = 4096;

  // The system's time, in nanoseconds since the epoch of its file times.
  using Clock = std::function<std::int64_t()>;

  // Past `capacity` listings all are forgotten, so that a run over many folders keeps a bounded
  // memory. `clock` tells when each of the process's own changes ended (the system clock when
  // null): a directory changed later than that was changed by another hand.
  explicit NameCase(std::size_t capacity = kDefaultCapacity, Clock clock = nullptr);
  ~NameCase();
  NameCase(const NameCase&) = delete;
  NameCase& operator=(const NameCase&) = delete;

  // What `name` finds in the directory `id`: an entry of that very spelling (kExact), else the
  // first in byte order of those equal to it ignoring case (kOtherCase), whose spelling goes to
  // `*onDisk`, so that the answer does not depend on the order the file system lists them in.
  // Without a kept listing the directory is read with `read` (the listing is kept under the
  // identity the read found, which differs from `id` only when the directory was replaced
  // meanwhile); kNothing when it cannot be read. `*kept` tells whether the answer came from a
  // listing read before, which may be out of date.
  Found Find(const Identity& id, const std::string& name, const Reader& read, std::string* onDisk,
             bool* kept);

  // Find for a name that the kernel just found no entry of: its first case variant, or
  // kNothing. A kept listing that holds the exact name, or a variant that `exists` no longer
  // finds, is out of date: it is read again, once.
  Found FindVariant(const Identity& id, const std::string& name, const Reader& read,
                    const Exists& exists, std::string* onDisk);

  // One change of the process's own to a directory, begun before the system call that makes it
  // and ended after it: until it ends, any state of the directory may be its doing.
  class Change {
   public:
    Change(Change&& other) noexcept;
    Change& operator=(Change&&) = delete;
    ~Change();
    // The entry `name`, just made or removed by the call.
    void Added(const std::string& name);
    void Removed(const std::string& name);

   private:
    friend class NameCase;
    Change(NameCase* owner, const Identity& id);
    NameCase* owner = nullptr;
    Identity id;
  };
  Change Changing(const Identity& id);

  // The directory of `stamp.id` was seen in that state: a kept listing of another state that no
  // change of the process's own accounts for (one under way, or one that ended no earlier than
  // the directory's change time) is forgotten, to be read again when it is next needed.
  void Compare(const Stamp& stamp);

  // Forgets the listing of `id`: the kernel has shown it out of date.
  void Forget(const Identity& id);

  // A name held for the one thread that is making it.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation();

   private:
    friend class NameCase;
    struct Key {
      Identity id;
      std::string folded;
      bool operator==(const Key& other) const { return id == other.id && folded == other.folded; }
    };
    Reservation(NameCase* owner, Key key);
    void Release();
    NameCase* owner = nullptr;
    Key key;
  };

  // Holds `name`, in every case, in the directory `id` for the calling thread's creation, until
  // the reservation ends; meanwhile another thread's Reserve of it in any case waits. Reserved
  // before its Find and ended after its Added, a name is never made in two spellings by two
  // threads at once. A thread never reserves two names at a time.
  Reservation Reserve(const Identity& id, const std::string& name);

 private:
  struct Listing;
  struct Record;
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const;
  };
  struct KeyHash {
    std::size_t operator()(const Reservation::Key& key) const;
  };

  void Publish(const Identity& id, Record& record, std::unique_ptr<Listing> listing);
  void Note(const Identity& id, bool added, const std::string& name);
  void Erase(const Identity& id);

  const std::size_t capacity;
  const Clock clock;
  std::mutex lock;
  std::unordered_map<Identity, std::unique_ptr<Record>, IdentityHash> records;
  std::size_t listed = 0;  // records that hold a listing
  std::unordered_set<Reservation::Key, KeyHash> reserved;
  std::condition_variable released;
};

}  // namespace Util
}  // namespace Tarn
