// Members read in table order by one thread, expanded by several, handed over in table order.
#include "kelpx/MemberSource.h"

#include <chrono>

#include "Kelp/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Kelpx {

unsigned DefaultJobs() {
  const std::uint32_t processors = Util::Os::ProcessorCount();
  return processors > 16 ? 16 : processors;
}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven,
                           ProgressLine* progressGiven)
    : MemberSource(archiveGiven, membersGiven, jobsGiven, "", {}, progressGiven) {}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven,
                           const std::string& rootGiven, const std::vector<char>& byWorkerGiven,
                           ProgressLine* progressGiven)
    : archive(archiveGiven),
      members(membersGiven),
      jobs(jobsGiven > 1 ? jobsGiven : 1),
      root(rootGiven),
      byWorker(jobsGiven > 1 ? byWorkerGiven : std::vector<char>()),
      progress(progressGiven) {
  // A handle's position is shared by every stream over it, so the reading takes one of its own;
  // a failure to open it is each member's failure, met when the member is read.
  try {
    archiveFile = Util::BinaryFile::OpenRead(archive.Path().FullPath());
  } catch (...) {
    openFailure = std::current_exception();
  }
  for (unsigned i = 0; i < jobs; ++i) {
    slots.push_back(std::make_unique<Slot>());
    freeSlots.push_back(slots.back().get());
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
  drawn.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) {
      thread.join();
    }
  }
  threads.clear();
}

void MemberSource::Read(Ticket& ticket) {
  const std::uint32_t index = members[ticket.position];
  ticket.write = !byWorker.empty() && byWorker[ticket.position] != 0;
  Slot& slot = *ticket.slot;
  try {
    if (openFailure) {
      std::rethrow_exception(openFailure);
    }
    const Papy::DatFile::Storage storage = archive.SubFileStorage(index);
    ticket.compressed = storage.compressed;
    const std::uint32_t size = archive.SubFileSize(index);
    if (jobs == 1) {
      Papy::ReadSubFile(archiveFile, storage, size, ticket.compressed ? slot.expanded : slot.stored,
                        slot.stored, Counter(ticket));
    } else {
      Papy::ReadStored(archiveFile, storage, size, slot.stored, Counter(ticket));
    }
  } catch (...) {
    ticket.failure = std::current_exception();
  }
  // Nothing is left to do for a stored member the caller writes, nor for one that could not be
  // read.
  ticket.ready = jobs == 1 || (!ticket.compressed && !ticket.write) || ticket.failure;
}

std::function<void(std::uint32_t)> MemberSource::Counter(Ticket& ticket) {
  if (progress == nullptr) {
    return nullptr;
  }
  // With one job the reading is the caller's, which may draw. Another thread only counts; when
  // the line is due and the caller waits for this very member, with nothing else to do, the
  // thread hands it the drawing and goes on once it is drawn: at most ten times a second, and the
  // line shows each piece however late the system wakes the caller.
  return [this, &ticket](std::uint32_t count) {
    ticket.counted += count;
    progress->Count(count);
    if (jobs == 1) {
      progress->Tick();
      return;
    }
    if (!progress->Due()) {
      return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (waitedFor != ticket.position || stopping) {
      return;
    }
    drawDue = true;
    frontReady.notify_one();
    drawn.wait(guard,
               [this, &ticket] { return !drawDue || waitedFor != ticket.position || stopping; });
  };
}

void MemberSource::ReadAhead() {
  for (std::size_t position = 0; position < members.size(); ++position) {
    auto ticket = std::make_unique<Ticket>();
    ticket->position = position;
    {
      std::unique_lock<std::mutex> guard(lock);
      roomLeft.wait(guard, [this] { return stopping || !freeSlots.empty(); });
      if (stopping) {
        return;
      }
      ticket->slot = freeSlots.back();
      freeSlots.pop_back();
    }
    // The ticket and its slot are this thread's alone until the ticket stands in the window.
    Read(*ticket);
    const bool ready = ticket->ready;
    {
      const std::lock_guard<std::mutex> guard(lock);
      window.push_back(std::move(ticket));
    }
    if (ready) {
      frontReady.notify_one();
    } else {
      workWaiting.notify_one();
    }
  }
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
    Ticket* ticket = nullptr;
    {
      std::unique_lock<std::mutex> guard(lock);
      workWaiting.wait(guard, [this, &ticket] {
        for (const std::unique_ptr<Ticket>& waiting : window) {
          if (!waiting->ready && !waiting->expanding) {
            ticket = waiting.get();
            return true;
          }
        }
        return stopping;
      });
      if (ticket == nullptr) {
        return;
      }
      ticket->expanding = true;
    }
    // Only this thread touches the ticket and its slot until the ticket is ready.
    const std::uint32_t index = members[ticket->position];
    Slot& slot = *ticket->slot;
    const std::function<void(std::uint32_t)> counter = Counter(*ticket);
    if (ticket->compressed) {
      try {
        Papy::Expand(slot.stored, archive.SubFileSize(index), slot.expanded, counter);
      } catch (...) {
        ticket->failure = std::current_exception();
      }
    }
    const bool written = ticket->write && !ticket->failure;
    if (written) {
      try {
        if (treeFailure) {
          std::rethrow_exception(treeFailure);
        }
        const Papy::SubFileBlock& bytes = ticket->compressed ? slot.expanded : slot.stored;
        tree->Write(archive.SubFileStorage(index).name, bytes.Bytes(), bytes.Size(), counter);
      } catch (...) {
        ticket->writeFailure = std::current_exception();
      }
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (written) {
        freeSlots.push_back(ticket->slot);
        ticket->slot = nullptr;
      }
      ticket->ready = true;
    }
    frontReady.notify_one();
    if (written) {
      roomLeft.notify_one();
    }
  }
}

std::unique_ptr<MemberSource::Ticket> MemberSource::Next(std::uint32_t index) {
  UTIL_ASSERT(taken < members.size() && members[taken] == index);
  const std::size_t position = taken++;
  if (jobs == 1) {
    auto ticket = std::make_unique<Ticket>();
    ticket->position = position;
    ticket->slot = slots.front().get();
    Read(*ticket);
    counted = ticket->counted;
    return ticket;
  }
  std::unique_ptr<Ticket> ticket;
  {
    std::unique_lock<std::mutex> guard(lock);
    if (held != nullptr) {
      freeSlots.push_back(held);
      held = nullptr;
      roomLeft.notify_one();
    }
    const auto frontIsReady = [this] { return !window.empty() && window.front()->ready; };
    if (progress != nullptr && progress->Enabled()) {
      // The line is redrawn while a member that takes long is read, expanded or written ahead:
      // as the thread at it hands over the drawing, and at least every tenth of a second.
      waitedFor = position;
      while (!frontIsReady()) {
        frontReady.wait_for(guard, std::chrono::milliseconds(100),
                            [&] { return frontIsReady() || drawDue; });
        if (!frontIsReady()) {
          guard.unlock();
          progress->Tick();
          guard.lock();
        }
        if (drawDue) {
          drawDue = false;
          drawn.notify_all();
        }
      }
      waitedFor = kNoPosition;
    } else {
      frontReady.wait(guard, frontIsReady);
    }
    ticket = std::move(window.front());
    window.pop_front();
    held = ticket->slot;
  }
  UTIL_ASSERT(ticket->position == position);
  counted = ticket->counted;
  return ticket;
}

const Papy::SubFileBlock& MemberSource::BytesOf(const Ticket& ticket) const {
  if (ticket.slot == nullptr) {
    return noBytes;
  }
  return ticket.compressed ? ticket.slot->expanded : ticket.slot->stored;
}

const Papy::SubFileBlock& MemberSource::Take(std::uint32_t index) {
  std::exception_ptr unused;
  return Take(index, unused);
}

const Papy::SubFileBlock& MemberSource::Take(std::uint32_t index,
                                             std::exception_ptr& writeFailure) {
  const std::unique_ptr<Ticket> ticket = Next(index);
  if (ticket->failure) {
    std::rethrow_exception(ticket->failure);
  }
  writeFailure = ticket->writeFailure;
  return BytesOf(*ticket);
}

void MemberSource::Drop(std::uint32_t index) {
  if (jobs == 1) {
    UTIL_ASSERT(taken < members.size() && members[taken] == index);
    ++taken;
    counted = 0;
    return;
  }
  Next(index);
}

}  // namespace Kelpx
}  // namespace Tarn
