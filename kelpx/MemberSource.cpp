// Members read in table order by one thread, expanded by several, handed over in table order.
#include "kelpx/MemberSource.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"

namespace Tarn {
namespace Kelpx {

unsigned DefaultJobs() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads > 16 ? 16 : threads;
}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven)
    : archive(archiveGiven), members(membersGiven), jobs(jobsGiven > 1 ? jobsGiven : 1) {
  // A handle's position is shared by every stream over it, so the reading takes one of its own;
  // a failure to open it is each member's failure, met when the member is read.
  try {
    archiveFile = Util::BinaryFile::OpenRead(archive.Path().FullPath());
  } catch (...) {
    openFailure = std::current_exception();
  }
  for (unsigned i = 0; i < jobs; ++i) {
    slots.push_back(std::make_unique<Slot>());
    free.push_back(slots.back().get());
  }
  if (jobs == 1) {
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

void MemberSource::Read(std::size_t position, Slot& slot) {
  slot.position = position;
  slot.expanding = false;
  slot.ready = false;
  slot.failure = nullptr;
  const std::uint32_t index = members[position];
  try {
    if (openFailure) {
      std::rethrow_exception(openFailure);
    }
    const Papy::DatFile::Storage storage = archive.SubFileStorage(index);
    slot.compressed = storage.compressed;
    if (jobs == 1) {
      Papy::ReadSubFile(archiveFile, storage, archive.SubFileSize(index),
                        slot.compressed ? slot.expanded : slot.stored, slot.stored);
    } else {
      Papy::ReadStored(archiveFile, storage, archive.SubFileSize(index), slot.stored);
    }
  } catch (...) {
    slot.failure = std::current_exception();
  }
  // Nothing is left to do for a stored member, nor for one that could not be read.
  slot.ready = jobs == 1 || !slot.compressed || slot.failure;
}

void MemberSource::ReadAhead() {
  for (std::size_t position = 0; position < members.size(); ++position) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> guard(lock);
      roomLeft.wait(guard, [this] { return stopping || !free.empty(); });
      if (stopping) {
        return;
      }
      slot = free.back();
      free.pop_back();
    }
    // The slot is this thread's alone until it stands in the window.
    Read(position, *slot);
    bool ready = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      ready = slot->ready;
      window.push_back(slot);
    }
    if (ready) {
      frontReady.notify_one();
    } else {
      workWaiting.notify_one();
    }
  }
}

void MemberSource::Expand() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> guard(lock);
      workWaiting.wait(guard, [this, &slot] {
        for (Slot* waiting : window) {
          if (!waiting->ready && !waiting->expanding) {
            slot = waiting;
            return true;
          }
        }
        return stopping;
      });
      if (slot == nullptr) {
        return;
      }
      slot->expanding = true;
    }
    // Only this thread touches the slot until it is ready.
    try {
      Papy::Expand(slot->stored, archive.SubFileSize(members[slot->position]), slot->expanded);
    } catch (...) {
      slot->failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      slot->ready = true;
    }
    frontReady.notify_one();
  }
}

MemberSource::Slot& MemberSource::Next(std::uint32_t index) {
  UTIL_ASSERT(taken < members.size() && members[taken] == index);
  const std::size_t position = taken++;
  if (jobs == 1) {
    Read(position, *slots.front());
    return *slots.front();
  }
  Slot* slot = nullptr;
  {
    std::unique_lock<std::mutex> guard(lock);
    if (held != nullptr) {
      free.push_back(held);
      held = nullptr;
      roomLeft.notify_one();
    }
    frontReady.wait(guard, [this] { return !window.empty() && window.front()->ready; });
    slot = window.front();
    window.pop_front();
    held = slot;
  }
  UTIL_ASSERT(slot->position == position);
  return *slot;
}

const Papy::SubFileBlock& MemberSource::Take(std::uint32_t index) {
  Slot& slot = Next(index);
  if (slot.failure) {
    std::rethrow_exception(slot.failure);
  }
  return slot.compressed ? slot.expanded : slot.stored;
}

void MemberSource::Drop(std::uint32_t index) {
  if (jobs == 1) {
    UTIL_ASSERT(taken < members.size() && members[taken] == index);
    ++taken;
    return;
  }
  Next(index);
}

}  // namespace Kelpx
}  // namespace Tarn
