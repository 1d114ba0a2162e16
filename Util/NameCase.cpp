// The kept listings of directories and the names threads are making in them.
#include "Util/NameCase.h"

#include <chrono>
#include <utility>

namespace Tarn {
namespace Util {

namespace {

// The classic locale's folding, as the tool's CompareNoCase applies it: A to Z and nothing else.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

}  // namespace

// One directory's entries, by folded name. Most folded names have one spelling; those that have
// more keep them all in one text, in byte order, each ended by a '/' (which no name holds): the
// first is then the one a lookup in another case finds.
struct NameCase::Listing {
  Stamp stamp;
  std::unordered_map<std::string, std::string> spellings;

  void Add(const std::string& name) {
    std::string& known = spellings[Folded(name)];
    std::size_t at = 0;
    while (at < known.size()) {
      const std::size_t end = known.find('/', at);
      const int order = known.compare(at, end - at, name);
      if (order == 0) {
        return;
      }
      if (order > 0) {
        break;
      }
      at = end + 1;
    }
    known.insert(at, name + '/');
  }

  void Remove(const std::string& name) {
    const auto known = spellings.find(Folded(name));
    if (known == spellings.end()) {
      return;
    }
    std::string& all = known->second;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('/', at);
      if (all.compare(at, end - at, name) == 0) {
        all.erase(at, end + 1 - at);
        break;
      }
      at = end + 1;
    }
    if (all.empty()) {
      spellings.erase(known);
    }
  }

  Found Find(const std::string& name, std::string* onDisk) const {
    const auto known = spellings.find(Folded(name));
    if (known == spellings.end()) {
      return Found::kNothing;
    }
    const std::string& all = known->second;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('/', at);
      if (all.compare(at, end - at, name) == 0) {
        *onDisk = name;
        return Found::kExact;
      }
      at = end + 1;
    }
    *onDisk = all.substr(0, all.find('/'));
    return Found::kOtherCase;
  }
};

// What is known of one directory. While threads read it, the entries the process makes or
// removes are also noted in `changes`: a read may have passed their place already, so each
// reader applies those made since it began to what it read.
struct NameCase::Record {
  std::unique_ptr<Listing> listing;  // null until read
  unsigned readers = 0;
  std::vector<std::pair<bool, std::string>> changes;  // added (true) or removed, in order
  unsigned changing = 0;                              // own changes under way
  std::int64_t ended = 0;                             // when the last own change ended
  bool Busy() const { return readers > 0 || changing > 0; }
};

std::size_t NameCase::IdentityHash::operator()(const Identity& id) const {
  return std::hash<std::uint64_t>()(id.inode * 31u + id.device);
}

std::size_t NameCase::KeyHash::operator()(const Reservation::Key& key) const {
  return IdentityHash()(key.id) ^ std::hash<std::string>()(key.folded);
}

NameCase::NameCase(std::size_t capacityGiven, Clock clockGiven)
    : capacity(capacityGiven), clock(clockGiven != nullptr ? std::move(clockGiven) : [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
      }) {}

NameCase::~NameCase() = default;

NameCase::Found NameCase::Find(const Identity& id, const std::string& name, const Reader& read,
                               std::string* onDisk, bool* kept) {
  std::unique_lock<std::mutex> guard(lock);
  auto known = records.find(id);
  if (known != records.end() && known->second->listing != nullptr) {
    *kept = true;
    return known->second->listing->Find(name, onDisk);
  }
  *kept = false;
  if (known == records.end()) {
    known = records.emplace(id, std::make_unique<Record>()).first;
  }
  // A record being read is never erased, so it outlives the unlocked read.
  Record& record = *known->second;
  ++record.readers;
  const std::size_t since = record.changes.size();
  guard.unlock();

  auto listing = std::make_unique<Listing>();
  std::vector<std::string> names;
  bool readable = false;
  try {
    readable = read(&listing->stamp, &names);
    for (const std::string& entry : names) {
      if (entry != "." && entry != "..") {
        listing->Add(entry);
      }
    }
  } catch (...) {
    guard.lock();
    if (--record.readers == 0) {
      record.changes.clear();
    }
    throw;
  }

  guard.lock();
  for (std::size_t i = since; i < record.changes.size(); ++i) {
    if (record.changes[i].first) {
      listing->Add(record.changes[i].second);
    } else {
      listing->Remove(record.changes[i].second);
    }
  }
  if (--record.readers == 0) {
    record.changes.clear();
  }
  const Found found = readable ? listing->Find(name, onDisk) : Found::kNothing;
  // What another directory at the same place holds answers this once; this one's changes were
  // never its own.
  if (readable && listing->stamp.id == id) {
    Publish(id, record, std::move(listing));
  } else if (record.listing == nullptr && !record.Busy()) {
    records.erase(id);
  }
  return found;
}

void NameCase::Publish(const Identity& id, Record& record, std::unique_ptr<Listing> listing) {
  // Of two reads of one state the one kept stands; a later state replaces it, holding every
  // change the process made since either began.
  if (record.listing != nullptr) {
    if (!(record.listing->stamp == listing->stamp)) {
      record.listing = std::move(listing);
    }
    return;
  }
  if (listed >= capacity) {
    for (auto at = records.begin(); at != records.end();) {
      if (!at->second->Busy() && !(at->first == id)) {
        at = records.erase(at);
      } else {
        at->second->listing.reset();
        ++at;
      }
    }
    listed = 0;
  }
  record.listing = std::move(listing);
  ++listed;
}

NameCase::Found NameCase::FindVariant(const Identity& id, const std::string& name,
                                      const Reader& read, const Exists& exists,
                                      std::string* onDisk) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool kept = false;
    const Found found = Find(id, name, read, onDisk, &kept);
    if (!kept || found == Found::kNothing || (found == Found::kOtherCase && exists(*onDisk))) {
      return found == Found::kOtherCase ? found : Found::kNothing;
    }
    Forget(id);
  }
  return Found::kNothing;
}

void NameCase::Note(const Identity& id, bool added, const std::string& name) {
  const std::lock_guard<std::mutex> guard(lock);
  const auto known = records.find(id);
  if (known == records.end()) {
    return;
  }
  Record& record = *known->second;
  if (record.listing != nullptr) {
    if (added) {
      record.listing->Add(name);
    } else {
      record.listing->Remove(name);
    }
  }
  if (record.readers > 0) {
    record.changes.emplace_back(added, name);
  }
}

NameCase::Change NameCase::Changing(const Identity& id) {
  const std::lock_guard<std::mutex> guard(lock);
  auto known = records.find(id);
  if (known == records.end()) {
    known = records.emplace(id, std::make_unique<Record>()).first;
  }
  ++known->second->changing;
  return Change(this, id);
}

NameCase::Change::Change(NameCase* ownerGiven, const Identity& idGiven)
    : owner(ownerGiven), id(idGiven) {}

NameCase::Change::Change(Change&& other) noexcept : owner(other.owner), id(other.id) {
  other.owner = nullptr;
}

void NameCase::Change::Added(const std::string& name) { owner->Note(id, true, name); }

void NameCase::Change::Removed(const std::string& name) { owner->Note(id, false, name); }

NameCase::Change::~Change() {
  if (owner == nullptr) {
    return;
  }
  // Read after the call returned: no later than any change time the call gave the directory.
  const std::int64_t now = owner->clock();
  const std::lock_guard<std::mutex> guard(owner->lock);
  Record& record = *owner->records.at(id);  // a record with a change under way is never erased
  --record.changing;
  if (now > record.ended) {
    record.ended = now;
  }
  if (record.listing == nullptr && !record.Busy()) {
    owner->records.erase(id);
  }
}

void NameCase::Compare(const Stamp& stamp) {
  const std::lock_guard<std::mutex> guard(lock);
  const auto known = records.find(stamp.id);
  if (known == records.end() || known->second->listing == nullptr) {
    return;
  }
  Record& record = *known->second;
  Listing& listing = *record.listing;
  if (listing.stamp == stamp) {
    return;
  }
  if (record.changing > 0 || stamp.changed <= record.ended) {
    listing.stamp = stamp;
    return;
  }
  Erase(stamp.id);
}

void NameCase::Forget(const Identity& id) {
  const std::lock_guard<std::mutex> guard(lock);
  Erase(id);
}

void NameCase::Erase(const Identity& id) {
  const auto known = records.find(id);
  if (known == records.end()) {
    return;
  }
  if (known->second->listing != nullptr) {
    known->second->listing.reset();
    --listed;
  }
  if (!known->second->Busy()) {
    records.erase(known);
  }
}

NameCase::Reservation NameCase::Reserve(const Identity& id, const std::string& name) {
  Reservation::Key key{id, Folded(name)};
  std::unique_lock<std::mutex> guard(lock);
  released.wait(guard, [&] { return reserved.count(key) == 0; });
  reserved.insert(key);
  return Reservation(this, std::move(key));
}

NameCase::Reservation::Reservation(NameCase* ownerGiven, Key keyGiven)
    : owner(ownerGiven), key(std::move(keyGiven)) {}

NameCase::Reservation::Reservation(Reservation&& other) noexcept
    : owner(other.owner), key(std::move(other.key)) {
  other.owner = nullptr;
}

NameCase::Reservation& NameCase::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    Release();
    owner = other.owner;
    key = std::move(other.key);
    other.owner = nullptr;
  }
  return *this;
}

NameCase::Reservation::~Reservation() { Release(); }

void NameCase::Reservation::Release() {
  if (owner == nullptr) {
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(owner->lock);
    owner->reserved.erase(key);
  }
  owner->released.notify_all();
  owner = nullptr;
}

}  // namespace Util
}  // namespace Tarn
