// Members compressed from files, in table order on the calling thread or ahead of it on workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelpx/OwnFiles.h"
#include "papy/Implode.h"

namespace Tarn {
namespace Kelpx {

// A file to be compressed: its full path and the stream's options.
struct CompressionTask {
  std::string path;
  Papy::ImplodeOptions options;
};

// What a member is stored as: the compressed stream, or the file's own bytes where compression
// would not make them smaller.
struct CompressedMember {
  bool compressed = false;
  std::uint32_t size = 0;  // the file's length
  std::vector<std::uint8_t> bytes;
};

// Reads the whole file `path`, opened by `own` (XFileOpen, XFileRead naming it, XFileRead too
// when it is one of the archive's own files; a file of 4 GiB or more throws Papy::XArchiveLimit
// naming `name`) and compresses it.
CompressedMember CompressFile(const std::string& name, const CompressionTask& task,
                              const OwnFiles& own);

// The caller takes every task, in order, with Take. With one job each is read and compressed
// when it is taken; with more, `jobs` workers work ahead, and at most `jobs` tasks are started
// and not yet taken at a time, each holding one file's bytes and its stream. The result is the
// same whatever the number of jobs. `own` outlives the object and changes no more meanwhile.
class MemberCompression {
 public:
  MemberCompression(const std::vector<std::string>& names,
                    const std::vector<CompressionTask>& tasks, const OwnFiles& own, unsigned jobs);
  ~MemberCompression();
  MemberCompression(const MemberCompression&) = delete;
  MemberCompression& operator=(const MemberCompression&) = delete;

  // Task `k`, the next in order, or the exception its reading or compression met.
  CompressedMember Take(std::size_t k);

 private:
  struct Slot {
    bool ready = false;
    CompressedMember member;
    std::exception_ptr failure;
  };
  void Work();

  const std::vector<std::string> names;
  const std::vector<CompressionTask> tasks;
  const OwnFiles& own;
  const unsigned jobs;
  std::vector<Slot> slots;
  std::size_t next = 0;   // the next task a worker starts
  std::size_t taken = 0;  // tasks the caller has taken
  bool stopping = false;
  std::mutex lock;
  std::condition_variable workWaiting;
  std::condition_variable resultReady;
  std::vector<std::thread> threads;
};

}  // namespace Kelpx
}  // namespace Tarn
