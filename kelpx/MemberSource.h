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
namespace Kelpx {

// The default number of jobs: the processors the process may run on, at most 16.
unsigned DefaultJobs();

// The caller asks for every member of `members` in that order, with Take or Drop; what it gets
// is what the archive's own streams give, the same with any number of jobs. Every member is read
// once, through a handle on the archive file of the source's own, straight into a block, and a
// compressed one expanded once, into another.
//
// With one job each member is read when it is taken, on the calling thread, as kelp reads it.
// With more, an ordered pipeline: one thread reads the members in table order, `jobs` workers
// expand the compressed ones, and the caller takes them in table order. A member's bytes stand
// in a slot, a stored and an expanded block kept from member to member, until the caller takes
// the next member; there are `jobs` slots, so the blocks never hold more than `jobs` times the
// largest stored and the largest expanded member.
//
// The workers also write, each through an output tree of its own under `root`, the members
// marked in `byWorker` (one flag per entry of `members`): stored or compressed ones whose file
// no other member of the run touches, so that the order in which they are written cannot
// matter. One thread writing every file in turn would take longer than the workers take to
// expand them, and file creation goes on in parallel on the file systems measured. Such
// a member's slot is free again as soon as it is written, however long it waits for the caller.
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
               const std::string& root, const std::vector<char>& byWorker,
               ProgressLine* progress = nullptr);
  ~MemberSource();
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;

  // The whole member `index`, or the exception that reading or expanding it met, thrown here.
  // The block stays the caller's until the next Take or Drop. For a member a worker writes, the
  // block is empty and `writeFailure` holds what the write met, if anything.
  const Papy::SubFileBlock& Take(std::uint32_t index);
  const Papy::SubFileBlock& Take(std::uint32_t index, std::exception_ptr& writeFailure);
  // Passes over member `index` without its bytes.
  void Drop(std::uint32_t index);
  // The bytes of the member last taken or dropped that the progress line has been given.
  std::uint64_t Counted() const { return counted; }

 private:
  struct Slot {
    Papy::SubFileBlock stored;  // the bytes as the archive holds them
    Papy::SubFileBlock expanded;
  };
  // A member on its way from the reader to the caller.
  struct Ticket {
    std::size_t position = 0;  // in `members`
    Slot* slot = nullptr;      // none once a worker has written the member
    bool compressed = false;
    bool write = false;  // by the worker
    bool expanding = false;
    bool ready = false;
    std::uint64_t counted = 0;   // bytes given to the progress line
    std::exception_ptr failure;  // reading or expanding
    std::exception_ptr writeFailure;
  };

  // Ends and joins the threads.
  void Stop();
  void ReadAhead();
  void Expand();
  // Reads (and with one job expands) the ticket's member into its slot.
  void Read(Ticket& ticket);
  // What counts the ticket's pieces on the progress line, if there is one.
  std::function<void(std::uint32_t)> Counter(Ticket& ticket);
  // The next member in table order, which must be `index`, out of the window; the slot the
  // caller held goes back first.
  std::unique_ptr<Ticket> Next(std::uint32_t index);
  const Papy::SubFileBlock& BytesOf(const Ticket& ticket) const;

  Papy::DatFile& archive;
  const std::vector<std::uint32_t> members;
  const unsigned jobs;
  const std::string root;
  const std::vector<char> byWorker;
  ProgressLine* const progress;
  std::uint64_t counted = 0;  // Counted()
  Util::SPtr<Util::BinaryStream> archiveFile;
  std::exception_ptr openFailure;
  std::size_t taken = 0;  // the position in `members` of the next member the caller takes
  const Papy::SubFileBlock noBytes;  // what Take gives for a member a worker wrote

  std::vector<std::unique_ptr<Slot>> slots;
  std::mutex lock;
  // Each waiter has its own signal, so a hand-over wakes the one thread it concerns: the reader
  // waits for a free slot, the workers for a member to expand, the caller for the front.
  std::condition_variable roomLeft;
  std::condition_variable workWaiting;
  std::condition_variable frontReady;
  std::vector<Slot*> freeSlots;
  std::deque<std::unique_ptr<Ticket>> window;  // read, in table order
  Slot* held = nullptr;                        // the caller's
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
