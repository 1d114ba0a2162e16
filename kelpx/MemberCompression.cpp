// Reading and compressing files, and the workers that do it ahead of the writer.
#include "kelpx/MemberCompression.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "papy/DatWriter.h"

namespace Tarn {
namespace Kelpx {

CompressedMember CompressFile(const std::string& name, const CompressionTask& task,
                              const OwnFiles& own) {
  const Util::SPtr<Util::BinaryFile> file(own.OpenSource(task.path));
  const std::uint64_t length = file->LongSize();
  if (length > 0xFFFFFFFFu) {
    throw Papy::XArchiveLimit(name, "a member must hold less than 4 GiB");
  }
  CompressedMember member;
  member.size = static_cast<std::uint32_t>(length);
  std::vector<std::uint8_t> bytes(member.size);
  file->Read(member.size, bytes.data());
  Papy::Implode(bytes.data(), member.size, task.options, member.bytes);
  if (member.bytes.size() < bytes.size()) {
    member.compressed = true;
  } else {
    member.bytes.swap(bytes);
  }
  return member;
}

MemberCompression::MemberCompression(const std::vector<std::string>& namesGiven,
                                     const std::vector<CompressionTask>& tasksGiven,
                                     const OwnFiles& ownGiven, unsigned jobsGiven)
    : names(namesGiven),
      tasks(tasksGiven),
      own(ownGiven),
      jobs(jobsGiven),
      slots(tasksGiven.size()) {
  if (jobs > 1 && tasks.size() > 1) {
    const std::size_t workers = jobs < tasks.size() ? jobs : tasks.size();
    for (std::size_t i = 0; i < workers; ++i) {
      threads.emplace_back([this] { Work(); });
    }
  }
}

MemberCompression::~MemberCompression() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  workWaiting.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void MemberCompression::Work() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    workWaiting.wait(guard,
                     [this] { return stopping || (next < tasks.size() && next - taken < jobs); });
    if (stopping) {
      return;
    }
    const std::size_t k = next++;
    guard.unlock();
    Slot done;
    try {
      done.member = CompressFile(names[k], tasks[k], own);
    } catch (...) {
      done.failure = std::current_exception();
    }
    guard.lock();
    done.ready = true;
    slots[k] = std::move(done);
    // Only the caller waits for results, and only for the next one in order: waking it for any
    // other costs a switch per member, which small members cannot pay for.
    if (k == taken) {
      resultReady.notify_one();
    }
  }
}

CompressedMember MemberCompression::Take(std::size_t k) {
  if (threads.empty()) {
    ++taken;
    return CompressFile(names[k], tasks[k], own);
  }
  std::unique_lock<std::mutex> guard(lock);
  resultReady.wait(guard, [this, k] { return slots[k].ready; });
  Slot slot = std::move(slots[k]);
  slots[k] = Slot();
  ++taken;
  guard.unlock();
  // One task more may start now: one worker is enough to start it.
  workWaiting.notify_one();
  if (slot.failure) {
    std::rethrow_exception(slot.failure);
  }
  return std::move(slot.member);
}

}  // namespace Kelpx
}  // namespace Tarn
