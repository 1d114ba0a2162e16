// Members read in table order by one thread, expanded (and written) by several, handed over in
// table order.
#include "kelpx/MemberSource.h"

#include <new>

#include "Kelp/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/CharBuffer.h"
#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "papy/CompressedSubFile.h"
#include "papy/UncompressedSubFile.h"

namespace Tarn {
namespace Kelpx {

unsigned DefaultJobs() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads > 16 ? 16 : threads;
}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven)
    : MemberSource(archiveGiven, membersGiven, jobsGiven, "", {}) {}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven,
                           const std::string& rootGiven, const std::vector<char>& byWorkerGiven)
    : archive(archiveGiven),
      members(membersGiven),
      jobs(jobsGiven),
      root(rootGiven),
      byWorker(jobsGiven > 1 ? byWorkerGiven : std::vector<char>()) {
  if (jobs <= 1) {
    return;
  }
  try {
    threads.emplace_back(&MemberSource::ReadAhead, this);
    for (unsigned i = 0; i < jobs; ++i) {
      threads.emplace_back(&MemberSource::Expand, this);
    }
  } catch (...) {
    Stop();
    throw;
  }
}

MemberSource::~MemberSource() { Stop(); }

void MemberSource::Stop() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  roomLeft.notify_all();
  workWaiting.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) {
      thread.join();
    }
  }
  threads.clear();
}

// The one thread that reads compressed members, through a handle of its own: a window of the
// archive, read as a stored member would be, left to a worker to expand. Stored members are the
// caller's to read, through the archive's own handle, which no other thread touches.
void MemberSource::ReadAhead() {
  Util::SPtr<Util::BinaryStream> archiveFile;
  std::exception_ptr openFailure;
  try {
    archiveFile = Util::BinaryFile::OpenRead(archive.Path().FullPath());
  } catch (...) {
    openFailure = std::current_exception();
  }
  for (std::size_t position = 0; position < members.size(); ++position) {
    if (!ReadsAhead(position)) {
      continue;
    }
    const std::uint32_t index = members[position];
    auto item = std::make_unique<Item>();
    {
      std::unique_lock<std::mutex> guard(lock);
      roomLeft.wait(guard, [this] { return stopping || holding < jobs; });
      if (stopping) {
        return;
      }
      item->stored = SpareBlock();
      item->bytes = SpareBlock();
    }
    item->index = index;
    item->write = !byWorker.empty() && byWorker[position] != 0;
    bool failed = false;
    try {
      if (openFailure) {
        std::rethrow_exception(openFailure);
      }
      // A stored member's window is what the archive's own stream over it reads.
      const Papy::DatFile::Storage storage = archive.SubFileStorage(index);
      item->compressed = storage.compressed;
      Papy::UncompressedSubFile stored(archiveFile, storage.name, storage.offset,
                                       storage.storedSize);
      item->storedSize = Kelp::ReadWhole(stored, item->stored);
    } catch (...) {
      item->failure = std::current_exception();
      item->ready = true;
      failed = true;
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      window.push_back(std::move(item));
      ++holding;
    }
    if (failed) {
      frontReady.notify_one();
    } else {
      workWaiting.notify_one();
    }
  }
}

bool MemberSource::IsCompressed(std::uint32_t index) const {
  return archive.SubFileStorage(index).compressed;
}

bool MemberSource::ReadsAhead(std::size_t position) const {
  return jobs > 1 &&
         ((!byWorker.empty() && byWorker[position] != 0) || IsCompressed(members[position]));
}

std::size_t MemberSource::PositionOf(std::uint32_t index) {
  UTIL_ASSERT(taken < members.size() && members[taken] == index);
  return taken++;
}

void MemberSource::Expand() {
  // Each worker writes through a tree of its own: a tree's record of known folders is not
  // shared, and folders made by two trees at once are each found made by the other.
  std::unique_ptr<Kelp::OutputTree> tree;
  std::exception_ptr treeFailure;
  if (!byWorker.empty()) {
    try {
      tree = std::make_unique<Kelp::OutputTree>(root, true);
    } catch (...) {
      treeFailure = std::current_exception();
    }
  }
  for (;;) {
    Item* item = nullptr;
    {
      std::unique_lock<std::mutex> guard(lock);
      workWaiting.wait(guard, [this, &item] {
        for (const std::unique_ptr<Item>& waiting : window) {
          if (!waiting->ready && !waiting->decoding) {
            item = waiting.get();
            return true;
          }
        }
        return stopping;
      });
      if (item == nullptr) {
        return;
      }
      item->decoding = true;
    }
    // The item stays in the window, and only this thread touches it, until it is ready.
    const Papy::DatFile::Storage storage = archive.SubFileStorage(item->index);
    try {
      if (item->compressed) {
        const Util::SPtr<Util::BinaryStream> stored(
            new Util::CharBuffer(archive.Path().FullPath(), item->storedSize,
                                 static_cast<const char*>(item->stored.bytes.Get())));
        Papy::CompressedSubFile member(stored, storage.name, 0, item->storedSize,
                                       archive.SubFileSize(item->index));
        item->size = Kelp::ReadWhole(member, item->bytes);
      } else {
        std::swap(item->bytes, item->stored);
        item->size = item->storedSize;
      }
    } catch (...) {
      item->failure = std::current_exception();
    }
    if (item->write && !item->failure) {
      try {
        if (treeFailure) {
          std::rethrow_exception(treeFailure);
        }
        tree->Write(storage.name, item->bytes.bytes.Get(), item->size);
      } catch (...) {
        item->writeFailure = std::current_exception();
      }
    }
    bool released = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      GiveBack(item->stored);
      // A member written here holds no bytes any more, whenever the caller comes to it.
      if (item->write && !item->failure) {
        GiveBack(item->bytes);
        --holding;
        released = true;
      }
      item->ready = true;
    }
    frontReady.notify_one();
    if (released) {
      roomLeft.notify_one();
    }
  }
}

std::unique_ptr<MemberSource::Item> MemberSource::Next(std::uint32_t index) {
  std::unique_ptr<Item> item;
  {
    std::unique_lock<std::mutex> guard(lock);
    frontReady.wait(guard, [this] { return !window.empty() && window.front()->ready; });
    item = std::move(window.front());
    window.pop_front();
    GiveBack(item->stored);
    if (!(item->write && !item->failure)) {
      --holding;
    }
  }
  roomLeft.notify_one();
  UTIL_ASSERT(item->index == index);
  return item;
}

std::uint32_t MemberSource::Take(std::uint32_t index, Kelp::Block& block) {
  std::exception_ptr unused;
  return Take(index, block, unused);
}

std::uint32_t MemberSource::Take(std::uint32_t index, Kelp::Block& block,
                                 std::exception_ptr& writeFailure) {
  writeFailure = nullptr;
  if (!ReadsAhead(PositionOf(index))) {
    const Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(index);
    return Kelp::ReadWhole(*member, block);
  }
  std::unique_ptr<Item> item = Next(index);
  if (item->failure) {
    std::rethrow_exception(item->failure);
  }
  if (item->write) {
    writeFailure = item->writeFailure;
    const std::lock_guard<std::mutex> guard(lock);
    GiveBack(item->bytes);
    return item->size;
  }
  // The caller's block and the item's change places, so neither is copied; the caller's old
  // block serves a later member.
  std::swap(block, item->bytes);
  const std::lock_guard<std::mutex> guard(lock);
  GiveBack(item->bytes);
  return item->size;
}

void MemberSource::Drop(std::uint32_t index) {
  if (ReadsAhead(PositionOf(index))) {
    std::unique_ptr<Item> item = Next(index);
    const std::lock_guard<std::mutex> guard(lock);
    GiveBack(item->bytes);
  }
}

Kelp::Block MemberSource::SpareBlock() {
  if (spare.empty()) {
    return Kelp::Block();
  }
  Kelp::Block block = spare.back();
  spare.pop_back();
  return block;
}

void MemberSource::GiveBack(Kelp::Block& block) {
  // A spare stands for an item's block not yet taken again; a window's worth is enough.
  if (!block.bytes.IsNull() && spare.size() < jobs) {
    spare.push_back(block);
  }
  block = Kelp::Block();
}

}  // namespace Kelpx
}  // namespace Tarn
