// Members read in table order by one thread, in runs, expanded and written by several, handed
// over in table order.
#include "kelpx/MemberSource.h"

#include <chrono>

#include "Extract/OutputTree.h"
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
    : MemberSource(archiveGiven, membersGiven, jobsGiven, nullptr, {}, progressGiven) {}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven,
                           const Extract::OutputTree& tree, const std::vector<char>& byWorkerGiven,
                           ProgressLine* progressGiven)
    : MemberSource(archiveGiven, membersGiven, jobsGiven, &tree, byWorkerGiven, progressGiven) {}

MemberSource::MemberSource(Papy::DatFile& archiveGiven,
                           const std::vector<std::uint32_t>& membersGiven, unsigned jobsGiven,
                           const Extract::OutputTree* tree, const std::vector<char>& byWorkerGiven,
                           ProgressLine* progressGiven)
    : archive(archiveGiven),
      members(membersGiven),
      jobs(jobsGiven > 1 ? jobsGiven : 1),
      runTree(tree),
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
  // The run: consecutive members up to the bounds, or the one member that exceeds them alone.
  std::uint64_t storedTotal = 0;
  std::uint64_t expandedTotal = 0;
  for (std::size_t position = ticket.first;
       position < members.size() && ticket.pieces.size() < Papy::kRunMembers; ++position) {
    Papy::RunPiece piece;
    Member member;
    member.write = !byWorker.empty() && byWorker[position] != 0;
    try {
      if (openFailure) {
        std::rethrow_exception(openFailure);
      }
      piece.storage = archive.SubFileStorage(members[position]);
      piece.size = archive.SubFileSize(members[position]);
    } catch (...) {
      piece.failure = std::current_exception();
    }
    const std::uint64_t stored = piece.failure ? 0 : piece.storage.storedSize;
    const std::uint64_t expanded = piece.failure || !piece.storage.compressed ? 0 : piece.size;
    // With one job a run holds members of one kind: a caller that drops the stored members
    // (to read them piece by piece itself) then has none of them read for it.
    if (!ticket.pieces.empty() &&
        (storedTotal + stored > Papy::kRunBytes || expandedTotal + expanded > Papy::kRunBytes ||
         (jobs == 1 && (piece.failure || ticket.pieces.front().failure ||
                        piece.storage.compressed != ticket.pieces.front().storage.compressed)))) {
      break;
    }
    member.expandedAt = static_cast<std::uint32_t>(expandedTotal);
    storedTotal += stored;
    expandedTotal += expanded;
    ticket.pieces.push_back(std::move(piece));
    ticket.states.push_back(std::move(member));
  }
  Slot& slot = *ticket.slot;
  if (ticket.pieces.size() > 1) {
    // Within the bounds, so the blocks are taken before any size is checked.
    Papy::ReadRun(archiveFile, ticket.pieces, slot.stored);
    // With one job each member is expanded as it is taken, alone in the expanded block.
    if (jobs > 1) {
      slot.expanded.Room(static_cast<std::uint32_t>(expandedTotal));
    }
    if (progress != nullptr) {
      for (std::size_t k = 0; k < ticket.pieces.size(); ++k) {
        const Papy::RunPiece& piece = ticket.pieces[k];
        if (!piece.failure && !piece.storage.compressed) {
          ticket.states[k].counted += piece.storage.storedSize;
          progress->Count(piece.storage.storedSize);
        }
      }
      if (jobs == 1) {
        progress->Tick();
      }
    }
    return;
  }
  Papy::RunPiece& piece = ticket.pieces.front();
  Member& member = ticket.states.front();
  if (piece.failure) {
    return;
  }
  const Papy::PieceRead pieceRead = Counter(member, ticket.first);
  try {
    if (jobs == 1) {
      Papy::ReadSubFile(archiveFile, piece.storage, piece.size,
                        piece.storage.compressed ? slot.expanded : slot.stored, slot.stored,
                        pieceRead);
    } else {
      Papy::ReadStored(archiveFile, piece.storage, piece.size, slot.stored, pieceRead);
    }
  } catch (...) {
    piece.failure = std::current_exception();
  }
}

void MemberSource::Expanded(Member& member, std::uint32_t size) {
  if (progress != nullptr) {
    member.counted += size;
    progress->Count(size);
  }
}

std::function<void(std::uint32_t)> MemberSource::Counter(Member& member, std::size_t position) {
  if (progress == nullptr) {
    return nullptr;
  }
  // With one job the reading is the caller's, which may draw. Another thread only counts; when
  // the line is due and the caller waits for this very member, with nothing else to do, the
  // thread hands it the drawing and goes on once it is drawn: at most ten times a second, and the
  // line shows each piece however late the system wakes the caller.
  return [this, &member, position](std::uint32_t count) {
    member.counted += count;
    progress->Count(count);
    if (jobs == 1) {
      progress->Tick();
      return;
    }
    if (!progress->Due()) {
      return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (waitedFor != position || stopping) {
      return;
    }
    drawDue = true;
    frontReady.notify_one();
    drawn.wait(guard, [this, position] { return !drawDue || waitedFor != position || stopping; });
  };
}

void MemberSource::ReadAhead() {
  for (std::size_t position = 0; position < members.size();) {
    auto ticket = std::make_unique<Ticket>();
    ticket->first = position;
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
    position += ticket->pieces.size();
    // Nothing is left to do for stored members the caller writes, nor for ones that could not
    // be read.
    bool work = false;
    for (std::size_t k = 0; k < ticket->pieces.size(); ++k) {
      const Papy::RunPiece& piece = ticket->pieces[k];
      work = work || (!piece.failure && (piece.storage.compressed || ticket->states[k].write));
    }
    ticket->ready = !work;
    {
      const std::lock_guard<std::mutex> guard(lock);
      window.push_back(std::move(ticket));
    }
    if (!work) {
      frontReady.notify_one();
    } else {
      workWaiting.notify_one();
    }
  }
}

bool MemberSource::Work(Ticket& ticket, std::size_t k, Extract::OutputTree* tree,
                        const std::exception_ptr& treeFailure) {
  Papy::RunPiece& piece = ticket.pieces[k];
  Member& member = ticket.states[k];
  Slot& slot = *ticket.slot;
  if (piece.failure) {
    return false;
  }
  // A member alone in its run may be large: its expansion and its write are counted piece by
  // piece. The members of a longer run are small, and counted once each.
  const std::function<void(std::uint32_t)> counter = Counter(member, ticket.first + k);
  if (piece.storage.compressed) {
    try {
      if (ticket.pieces.size() == 1) {
        Papy::Expand(slot.stored, piece.size, slot.expanded, counter);
      } else {
        Papy::Expand(slot.stored.Bytes() + piece.at, piece.storage.storedSize, piece.size,
                     slot.expanded.Bytes() + member.expandedAt);
        Expanded(member, piece.size);
      }
    } catch (...) {
      piece.failure = std::current_exception();
      return false;
    }
  }
  if (!member.write) {
    return false;
  }
  try {
    if (treeFailure) {
      std::rethrow_exception(treeFailure);
    }
    const MemberBytes bytes = BytesOf(ticket, k);
    member.kept = !tree->Write(piece.storage.name, bytes.Bytes(), bytes.Size(), counter);
  } catch (...) {
    member.writeFailure = std::current_exception();
  }
  return true;
}

void MemberSource::Expand() {
  // Each worker writes through a tree of its own: a tree's record of known folders is not
  // shared, and folders made by two trees at once are each found made by the other.
  std::unique_ptr<Extract::OutputTree> tree;
  std::exception_ptr treeFailure;
  if (!byWorker.empty()) {
    try {
      tree = runTree->Beside();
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
    bool allWritten = true;
    for (std::size_t k = 0; k < ticket->pieces.size(); ++k) {
      const bool written = Work(*ticket, k, tree.get(), treeFailure);
      // A member that failed leaves the caller nothing to take either.
      allWritten = allWritten && (written || ticket->pieces[k].failure);
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (allWritten) {
        freeSlots.push_back(ticket->slot);
        ticket->slot = nullptr;
      }
      ticket->ready = true;
    }
    frontReady.notify_one();
    if (allWritten) {
      roomLeft.notify_one();
    }
  }
}

std::size_t MemberSource::Next(std::uint32_t index) {
  UTIL_ASSERT(taken < members.size() && members[taken] == index);
  const std::size_t position = taken++;
  if (jobs == 1) {
    if (current == nullptr || position >= current->first + current->pieces.size()) {
      current = std::make_unique<Ticket>();
      current->first = position;
      current->slot = slots.front().get();
      Read(*current);
    }
    const std::size_t k = position - current->first;
    Papy::RunPiece& piece = current->pieces[k];
    if (current->pieces.size() > 1 && piece.storage.compressed && !piece.failure) {
      Slot& slot = *current->slot;
      try {
        Papy::Expand(slot.stored.Bytes() + piece.at, piece.storage.storedSize, piece.size,
                     slot.expanded.Room(piece.size));
        current->states[k].expandedAt = 0;
        Expanded(current->states[k], piece.size);
      } catch (...) {
        piece.failure = std::current_exception();
      }
    }
    counted = current->states[k].counted;
    return k;
  }
  if (current == nullptr || position >= current->first + current->pieces.size()) {
    std::unique_lock<std::mutex> guard(lock);
    if (current != nullptr && current->slot != nullptr) {
      freeSlots.push_back(current->slot);
      roomLeft.notify_one();
    }
    current.reset();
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
    current = std::move(window.front());
    window.pop_front();
  }
  UTIL_ASSERT(position >= current->first && position < current->first + current->pieces.size());
  const std::size_t k = position - current->first;
  counted = current->states[k].counted;
  return k;
}

MemberBytes MemberSource::BytesOf(const Ticket& ticket, std::size_t k) const {
  const Papy::RunPiece& piece = ticket.pieces[k];
  if (ticket.slot == nullptr) {
    return MemberBytes();
  }
  const Slot& slot = *ticket.slot;
  if (ticket.pieces.size() == 1) {
    const Papy::SubFileBlock& block = piece.storage.compressed ? slot.expanded : slot.stored;
    return MemberBytes(block.Bytes(), block.Size());
  }
  if (piece.storage.compressed) {
    return MemberBytes(slot.expanded.Bytes() + ticket.states[k].expandedAt, piece.size);
  }
  return MemberBytes(slot.stored.Bytes() + piece.at, piece.storage.storedSize);
}

MemberBytes MemberSource::Take(std::uint32_t index) {
  std::exception_ptr unused;
  return Take(index, unused);
}

MemberBytes MemberSource::Take(std::uint32_t index, std::exception_ptr& writeFailure, bool* kept) {
  const std::size_t k = Next(index);
  const Papy::RunPiece& piece = current->pieces[k];
  if (piece.failure) {
    std::rethrow_exception(piece.failure);
  }
  writeFailure = current->states[k].writeFailure;
  if (kept != nullptr) {
    *kept = current->states[k].kept;
  }
  if (current->states[k].write) {
    return MemberBytes();
  }
  return BytesOf(*current, k);
}

void MemberSource::Drop(std::uint32_t index) {
  if (jobs == 1) {
    // Not read for it, unless it came in the run of a member taken before: the line was given
    // its bytes then.
    UTIL_ASSERT(taken < members.size() && members[taken] == index);
    const std::size_t position = taken++;
    const bool inRun = current != nullptr && position >= current->first &&
                       position < current->first + current->pieces.size();
    counted = inRun ? current->states[position - current->first].counted : 0;
    return;
  }
  Next(index);
}

}  // namespace Kelpx
}  // namespace Tarn
