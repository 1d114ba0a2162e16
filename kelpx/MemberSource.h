// The members' bytes, read and expanded in table order on the calling thread or ahead of it on
// worker threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kelp/ArchiveInput.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Kelpx {

// The default number of jobs: the machine's hardware threads, at most 16.
unsigned DefaultJobs();

// The caller asks for every member of `members` in that order, with Take or Drop; what it gets
// is what the archive's own streams give, the same with any number of jobs.
//
// With one job each member is opened and read when it is taken, on the calling thread, exactly
// as kelp reads it. With more, one thread reads ahead, through a file handle of its own (a
// handle's position is shared by every stream over it), the compressed members and those the
// workers write; `jobs` workers expand and write them. At most `jobs` of those members hold
// their stored and expanded bytes at a time, beyond the one the caller holds. Stored members
// that the caller writes itself it also reads itself, through the archive's own handle, which
// no other thread touches.
//
// The workers write, each through an output tree of its own under `root`, the members marked
// in `byWorker` (one flag per entry of `members`): those whose file no other member of the run
// touches, so that the order in which they are written cannot matter.
class MemberSource {
 public:
  MemberSource(Papy::DatFile& archive, const std::vector<std::uint32_t>& members, unsigned jobs);
  MemberSource(Papy::DatFile& archive, const std::vector<std::uint32_t>& members, unsigned jobs,
               const std::string& root, const std::vector<char>& byWorker);
  ~MemberSource();
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;

  // The whole member `index` into `block` (its size returned), or the exception that opening,
  // reading or expanding it met, thrown here. For a member a worker writes, `block` is left
  // alone and `writeFailure` holds what the write met, if anything.
  std::uint32_t Take(std::uint32_t index, Kelp::Block& block);
  std::uint32_t Take(std::uint32_t index, Kelp::Block& block, std::exception_ptr& writeFailure);
  // Passes over member `index` without its bytes.
  void Drop(std::uint32_t index);

 private:
  struct Item {
    std::uint32_t index = 0;
    bool decoding = false;
    bool ready = false;
    Kelp::Block stored;  // the bytes as the archive holds them
    std::uint32_t storedSize = 0;
    Kelp::Block bytes;  // the member's own bytes, once ready
    std::uint32_t size = 0;
    std::exception_ptr failure;  // reading or expanding
    bool compressed = false;
    bool write = false;  // by the worker
    std::exception_ptr writeFailure;
  };

  // Ends and joins the threads; the window's items go with the object.
  void Stop();
  void ReadAhead();
  bool IsCompressed(std::uint32_t index) const;
  // Whether the read-ahead thread takes the member at `position` of `members`.
  bool ReadsAhead(std::size_t position) const;
  std::size_t PositionOf(std::uint32_t index);
  void Expand();
  // Waits for the next item, which must be member `index`, and takes it out of the window.
  std::unique_ptr<Item> Next(std::uint32_t index);
  // A block from the spares (empty when there is none), and one given back; under `lock`.
  Kelp::Block SpareBlock();
  void GiveBack(Kelp::Block& block);

  Papy::DatFile& archive;
  const std::vector<std::uint32_t> members;
  const unsigned jobs;
  const std::string root;
  const std::vector<char> byWorker;
  std::size_t taken = 0;  // the position in `members` of the next member the caller takes

  std::mutex lock;
  // Each waiter has its own signal, so a hand-over wakes the one thread it concerns: the reader
  // waits for room in the window, the workers for a member to expand, the caller for the front.
  std::condition_variable roomLeft;
  std::condition_variable workWaiting;
  std::condition_variable frontReady;
  std::deque<std::unique_ptr<Item>> window;  // read ahead, in table order
  // The items of the window that hold a member's bytes: at most `jobs`. One that a worker has
  // written holds none, however long it waits for the caller.
  unsigned holding = 0;
  // Blocks handed back, for the next members: a fresh block of megabytes costs a page fault
  // per page.
  std::vector<Kelp::Block> spare;
  bool stopping = false;
  std::vector<std::thread> threads;
};

}  // namespace Kelpx
}  // namespace Tarn
