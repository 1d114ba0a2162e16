// The members' bytes, read and expanded in table order on the calling thread or ahead of it on
// worker threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"
#include "kelpx/Progress.h"
#include "papy/DatFile.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Extract {
class OutputTree;
}  // namespace Extract
namespace Kelpx {

// The default number of jobs: the processors the process may run on, at most 16.
unsigned DefaultJobs();

// One member's bytes as the caller takes them, in a block of the source's.
class MemberBytes {
 public:
  MemberBytes() = default;
  MemberBytes(const char* bytesGiven, std::uint32_t sizeGiven)
      : bytes(bytesGiven), size(sizeGiven) {}
  const char* Bytes() const { return bytes; }
  std::uint32_t Size() const { return size; }

 private:
  const char* bytes = nullptr;
  std::uint32_t size = 0;
};

// The caller asks for every member of `members` in that order, with Take or Drop; what it gets
// is what the archive's own streams give, the same with any number of jobs. Every member is read
// once, through a handle on the archive file of the source's own, straight into a block, and a
// compressed one expanded once, into another.
//
// With one job each member is read when it is taken, on the calling thread, as kelp reads it.
// With more, an ordered pipeline: one thread reads the members in table order, `jobs` workers
// expand the compressed ones, and the caller takes them in table order. The members go from
// thread to thread in runs of consecutive members (at most Papy::kRunMembers, and Papy::kRunBytes
// of stored and as many of expanded bytes, unless one member alone is larger): every hand-over
// costs a wake-up of a thread, which on many small members costs as much as their files. A run's
// bytes stand in a slot, a stored and an expanded block kept from run to run, until the caller
// takes the member after its last; there are `jobs` slots, so the blocks never hold more than
// `jobs` times the largest stored and the largest expanded member, or kRunBytes where that is more.
//
// The workers also write, each through an output tree of its own beside `tree`, the members
// marked in `byWorker` (one flag per entry of `members`): stored or compressed ones whose file
// no other member of the run touches, so that the order in which they are written cannot
// matter. One thread writing every file in turn would take longer than the workers take to
// expand them, and file creation goes on in parallel on the file systems measured. A run whose
// members the workers write all has its slot free again as soon as they are written, however
// long it waits for the caller.
//
// Given a `progress` line, the source counts each member's bytes on it as they come: a stored
// member's piece by piece as it is read, a compressed member's slice by slice as it is expanded,
// and a member a worker writes piece by piece again as it is written (the line's second pass).
// While the caller waits for a member it redraws the line, every tenth of a second and whenever
// the thread at that member hands it a drawing that is due, so the line moves while one large
// member is read, expanded or written ahead of it; the caller alone draws, and tells the line
// when a member is done (Counted).
class MemberSource {
 public:
  MemberSource(Papy::DatFile& archive, const std::vector<std::uint32_t>& members, unsigned jobs,
               ProgressLine* progress = nullptr);
  MemberSource(Papy::DatFile& archive, const std::vector<std::uint32_t>& members, unsigned jobs,
               const Extract::OutputTree& tree, const std::vector<char>& byWorker,
               ProgressLine* progress = nullptr);
  ~MemberSource();
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;

  // The whole member `index`, or the exception that reading or expanding it met, thrown here.
  // The bytes stay the caller's until the next Take or Drop. For a member a worker writes, they
  // are empty and `writeFailure` holds what the write met, if anything.
  MemberBytes Take(std::uint32_t index);
  // `*kept` tells whether the worker found a file at the name that the run's tree keeps.
  MemberBytes Take(std::uint32_t index, std::exception_ptr& writeFailure, bool* kept = nullptr);
  // Passes over member `index` without its bytes.
  void Drop(std::uint32_t index);
  // The bytes of the member last taken or dropped that the progress line has been given.
  std::uint64_t Counted() const { return counted; }

 private:
  MemberSource(Papy::DatFile& archive, const std::vector<std::uint32_t>& members, unsigned jobs,
               const Extract::OutputTree* tree, const std::vector<char>& byWorker,
               ProgressLine* progress);
  struct Slot {
    Papy::SubFileBlock stored;  // the run's bytes as the archive holds them
    Papy::SubFileBlock expanded;
  };
  // What becomes of one member of a run besides its reading.
  struct Member {
    std::uint32_t expandedAt = 0;  // in the slot's expanded block
    bool write = false;            // by the worker
    std::uint64_t counted = 0;     // bytes given to the progress line
    std::exception_ptr writeFailure;
    bool kept = false;  // by the worker's tree, a file standing at the name
  };
  // A run of members on its way from the reader to the caller.
  struct Ticket {
    std::size_t first = 0;  // the position in `members` of its first member
    std::vector<Papy::RunPiece> pieces;
    std::vector<Member> states;
    Slot* slot = nullptr;  // none once every member is written
    bool expanding = false;
    bool ready = false;
  };

  // Ends and joins the threads.
  void Stop();
  void ReadAhead();
  void Expand();
  // Chooses the members of the run from `ticket.first` and reads them into its slot (with one
  // job, the one member, expanded too).
  void Read(Ticket& ticket);
  // Counts a compressed member's `size` bytes, expanded on the calling thread.
  void Expanded(Member& member, std::uint32_t size);
  // Expands and writes what a worker does of member `k` of the ticket; true when written.
  bool Work(Ticket& ticket, std::size_t k, Extract::OutputTree* tree,
            const std::exception_ptr& treeFailure);
  // The ticket holding the next member in table order, which must be `index`, and that member's
  // place in it; the slot of the run the caller is done with goes back first.
  std::size_t Next(std::uint32_t index);
  MemberBytes BytesOf(const Ticket& ticket, std::size_t k) const;
  // What counts member `position`'s pieces on the progress line, if there is one.
  std::function<void(std::uint32_t)> Counter(Member& member, std::size_t position);

  Papy::DatFile& archive;
  const std::vector<std::uint32_t> members;
  const unsigned jobs;
  const Extract::OutputTree* const runTree;  // whose root the workers' trees share; may be null
  const std::vector<char> byWorker;
  ProgressLine* const progress;
  std::uint64_t counted = 0;  // Counted()
  Util::SPtr<Util::BinaryStream> archiveFile;
  std::exception_ptr openFailure;
  std::size_t taken = 0;  // the position in `members` of the next member the caller takes

  std::vector<std::unique_ptr<Slot>> slots;
  std::mutex lock;
  // Each waiter has its own signal, so a hand-over wakes the one thread it concerns: the reader
  // waits for a free slot, the workers for a run to expand, the caller for the front.
  std::condition_variable roomLeft;
  std::condition_variable workWaiting;
  std::condition_variable frontReady;
  std::vector<Slot*> freeSlots;
  std::deque<std::unique_ptr<Ticket>> window;  // read, in table order
  std::unique_ptr<Ticket> current;             // the caller's run
  bool stopping = false;
  // The caller's position in `members` while it waits with the line shown, and whether the
  // thread at that member has a drawing for it (Counter).
  static constexpr std::size_t kNoPosition = ~std::size_t{0};
  std::size_t waitedFor = kNoPosition;
  bool drawDue = false;
  std::condition_variable drawn;
  std::vector<std::thread> threads;
};

}  // namespace Kelpx
}  // namespace Tarn
