// The miner's pool of plain threads: runs one piece of work per thread and
// keeps the calling thread for the host. The threading rules of the steps
// built on it are stated in parallel.h.
#ifndef TAVEX_MINER_THREAD_POOL_H
#define TAVEX_MINER_THREAD_POOL_H

#include <atomic>
#include <functional>

#include "miner/parallel.h"

namespace tavex_miner {

// Runs work(t) for t = 0..threads-1 in threads of their own and calls
// between(done()) on the calling thread about every 20 ms until all are
// done. When between throws, the workers are told to stop (stop becomes
// true), joined, and the exception goes on. An exception of a worker is
// rethrown after all have finished.
void run_threads(int threads, std::atomic<bool>& stop, const std::function<void(int)>& work,
                 const std::function<long()>& done, const ChunkHook& between);

}  // namespace tavex_miner

#endif
