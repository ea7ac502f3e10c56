// The object registry alone, without a Java virtual machine: lookups, and insertions each followed by
// the removal of the same address, against tables of 1e3, 1e5 and 1e6 entries, on one thread and on
// two threads at once, beside the bare tree under one recursive lock (libqevbench_bare). The registry
// stores references without using them, so made-up non-null values stand in for Java references.
//
// Contention rows, printed after the table rows (or alone with --contention): 1, 2, 4 and 8 threads at
// once, each doing enter + lookup + remove of addresses of its own, for a fixed time; the total rate
// over all threads and the worst single operation of any thread, library beside bare.
//
// Usage: qevbench_registry <output.tsv>
//        qevbench_registry --contention
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bare_api.h"
#include "qevtjs20.h"
#include "timing.h"

namespace qevbench {
namespace {

using EnterFn = void (*)(jobject, const void *);
using FindFn = jobject (*)(const void *);
using RemoveFn = void (*)(const void *);

struct Registry {
  EnterFn enter;
  FindFn find;
  RemoveFn remove;
};

// Addresses as a heap would hand them out: 32 bytes apart from a base, in no particular order.
constexpr std::uintptr_t kBase = 0x10000000;
constexpr std::uintptr_t kStride = 32;

const void *Entered(std::size_t index) { return reinterpret_cast<const void *>(kBase + kStride * index); }
// Never entered: between two entered addresses, one offset per thread.
const void *Between(std::size_t index, int thread) {
  return reinterpret_cast<const void *>(kBase + kStride * index + 8 + 8 * static_cast<std::uintptr_t>(thread));
}
jobject FakeReference(std::size_t index) { return reinterpret_cast<jobject>(0x1000 + 16 * index); }

class Workload {
 public:
  explicit Workload(std::size_t size) {
    std::mt19937_64 random(size);
    order_.resize(size);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::shuffle(order_.begin(), order_.end(), random);
    picks_.resize(kPicks);
    std::uniform_int_distribution<std::size_t> pick(0, size - 1);
    for (auto &p : picks_) p = pick(random);
  }

  void Fill(const Registry &registry) const {
    for (std::size_t index : order_) registry.enter(FakeReference(index), Entered(index));
  }
  void Empty(const Registry &registry) const {
    for (std::size_t index : order_) registry.remove(Entered(index));
  }

  // iterations lookups of entered addresses, starting at a per-thread point of the pick sequence.
  long Lookups(const Registry &registry, long iterations, int thread) const {
    long found = 0;
    std::size_t at = static_cast<std::size_t>(thread) * (kPicks / 2);
    for (long i = 0; i < iterations; ++i) {
      if (registry.find(Entered(picks_[at])) != nullptr) ++found;
      at = (at + 1) & (kPicks - 1);
    }
    return found;
  }

  // iterations pairs of enter + remove of an address that is not entered.
  void EnterRemove(const Registry &registry, long iterations, int thread) const {
    std::size_t at = static_cast<std::size_t>(thread) * (kPicks / 2);
    for (long i = 0; i < iterations; ++i) {
      const void *address = Between(picks_[at], thread);
      registry.enter(FakeReference(i), address);
      registry.remove(address);
      at = (at + 1) & (kPicks - 1);
    }
  }

 private:
  static constexpr std::size_t kPicks = std::size_t{1} << 20;
  std::vector<std::size_t> order_;
  std::vector<std::size_t> picks_;
};

std::atomic<long> g_sink{0};

// Worker threads that run one job at a time, all together, for the multi-threaded rows: made once,
// so that a timed run does not include starting threads. Run(job, each) wakes every worker, each
// calls job(each, its index), and Run returns when all are done. Workers count their preemptions, by
// which the timing tells disturbed runs (see Undisturbed).
class Workers {
 public:
  explicit Workers(int count) {
    for (int t = 0; t < count; ++t) threads_.emplace_back([this, t] { Work(t); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto &t : threads_) t.join();
  }
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  int count() const { return static_cast<int>(threads_.size()); }

  void Run(const std::function<void(long, int)> &job, long each) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    each_ = each;
    busy_ = count();
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void Work(int index) {
    long seen = 0;
    for (;;) {
      const std::function<void(long, int)> *job;
      long each;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this, seen] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
        each = each_;
      }
      const long before = ThreadPreemptions();
      (*job)(each, index);
      g_preemptions += ThreadPreemptions() - before;
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(long, int)> *job_ = nullptr;
  long each_ = 0;
  int busy_ = 0;
  long generation_ = 0;
  bool stop_ = false;
};

// body(iterations): `iterations` operations on the calling thread, or shared out among the workers,
// so that the time per iteration is wall time over all operations of all threads.
auto Body(Workers *workers, std::function<void(long, int)> operation) {
  return [workers, operation](long iterations) {
    if (workers == nullptr) {
      operation(iterations, 0);
    } else {
      workers->Run(operation, std::max(1L, iterations / workers->count()));
    }
  };
}

// Addresses of one contention thread: a region of its own, clear of the tables' addresses.
const void *Owned(int thread, std::size_t index) {
  return reinterpret_cast<const void *>(std::uintptr_t{0x80000000} + (static_cast<std::uintptr_t>(thread) << 24) +
                                        kStride * (index & 0xffff));
}

struct ContentionRun {
  double mops;      // enter + lookup + remove calls of all threads, millions per second of wall time
  double worst_us;  // the longest single call of any thread
  long preemptions;  // involuntary context switches of the threads: each can make a call as long as a time slice
};

// threads threads at once, for about duration_ms, each running enter, lookup, remove of its own
// addresses. Every call is timed by itself, so that a long wait for the lock shows as one call.
ContentionRun Contend(const Registry &registry, int threads, double duration_ms) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<long> calls(threads, 0);
  std::vector<Clock::duration> worst(threads, Clock::duration::zero());
  std::vector<long> preempted(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      const long preemptions_before = ThreadPreemptions();
      long n = 0;
      Clock::duration longest = Clock::duration::zero();
      Clock::time_point before = Clock::now();
      for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const void *address = Owned(t, i);
        registry.enter(FakeReference(i), address);
        Clock::time_point after = Clock::now();
        longest = std::max(longest, after - before);
        before = after;
        if (registry.find(address) != nullptr) ++n;
        after = Clock::now();
        longest = std::max(longest, after - before);
        before = after;
        registry.remove(address);
        after = Clock::now();
        longest = std::max(longest, after - before);
        before = after;
        n += 2;
      }
      calls[t] = n;
      worst[t] = longest;
      preempted[t] = ThreadPreemptions() - preemptions_before;
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(duration_ms * 1000)));
  stop.store(true);
  for (auto &thread : pool) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ContentionRun run{0, 0, 0};
  for (int t = 0; t < threads; ++t) {
    run.preemptions += preempted[t];
    run.mops += static_cast<double>(calls[t]);
    run.worst_us = std::max(run.worst_us, std::chrono::duration<double, std::micro>(worst[t]).count());
  }
  run.mops /= seconds * 1e6;
  return run;
}

// Runs alternate between library and bare, so that drift of the machine touches both alike; a row
// gives the median rate and the median worst call over the runs, the worst call of all runs, and the
// median number of preemptions of the threads per run (a preempted thread's call lasts a time slice,
// whatever the lock).
void ContentionRows(const Registry &library, const Registry &bare) {
  constexpr int kRuns = 5;
  constexpr double kDurationMs = 200;
  std::printf("\n## Registry under contention: enter + lookup + remove, distinct addresses, 1e3 entries\n\n");
  std::printf("| threads | library M ops/s | bare M ops/s | library / 1 thread | bare / 1 thread | "
              "library worst call us (median, max) | bare worst call us (median, max) | preemptions library, bare |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  double library_one = 0, bare_one = 0;
  for (int threads : {1, 2, 4, 8}) {
    std::vector<double> lib_rate, bare_rate, lib_worst, bare_worst, lib_preempted, bare_preempted;
    for (int run = 0; run < kRuns; ++run) {
      ContentionRun l = Contend(library, threads, kDurationMs);
      ContentionRun b = Contend(bare, threads, kDurationMs);
      lib_rate.push_back(l.mops);
      lib_worst.push_back(l.worst_us);
      bare_rate.push_back(b.mops);
      bare_worst.push_back(b.worst_us);
      lib_preempted.push_back(static_cast<double>(l.preemptions));
      bare_preempted.push_back(static_cast<double>(b.preemptions));
    }
    const double lr = Median(lib_rate), br = Median(bare_rate);
    if (threads == 1) {
      library_one = lr;
      bare_one = br;
    }
    std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.0f, %.0f | %.0f, %.0f | %.0f, %.0f |\n", threads, lr, br,
                lr / library_one, br / bare_one, Median(lib_worst), *std::max_element(lib_worst.begin(), lib_worst.end()),
                Median(bare_worst), *std::max_element(bare_worst.begin(), bare_worst.end()), Median(lib_preempted),
                Median(bare_preempted));
    std::fflush(stdout);
  }
}

std::string SizeName(std::size_t size) {
  return size == 1000 ? "1e3" : size == 100000 ? "1e5" : size == 1000000 ? "1e6" : std::to_string(size);
}

}  // namespace
}  // namespace qevbench

int main(int argc, char **argv) {
  using namespace qevbench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.tsv> | --contention\n", argv[0]);
    return 2;
  }
  const Registry library{QEVDJEnterObjectPair, QEVDJGetJavaObject, QEVDJRemoveEntry};
  const Registry bare{BareRegistryEnter, BareRegistryFind, BareRegistryRemove};
  const std::string contention_only = "--contention";
  auto contention = [&] {
    const Workload workload(1000);
    workload.Fill(library);
    workload.Fill(bare);
    ContentionRows(library, bare);
    workload.Empty(library);
    workload.Empty(bare);
  };
  if (argv[1] == contention_only) {
    contention();
    return 0;
  }
  ResultFile out(argv[1]);
  if (!out.ok()) {
    std::perror(argv[1]);
    return 1;
  }
  Settings settings;
  settings.warm_ns = 100e6;  // nothing to compile: the warm-up only brings the caches and the clock up
  Workers pair(2);

  for (std::size_t size : {std::size_t{1000}, std::size_t{100000}, std::size_t{1000000}}) {
    const Workload workload(size);
    workload.Fill(library);
    workload.Fill(bare);
    for (int threads : {1, 2}) {
      settings.one_thread = threads == 1;
      Workers *on = threads == 1 ? nullptr : &pair;
      const std::string parameter = SizeName(size) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
      auto lookup = [&](const Registry &r) {
        return Body(on, [&workload, &r](long n, int t) { g_sink += workload.Lookups(r, n, t); });
      };
      out.Add("registry", "registry", "QEVDJGetJavaObject", parameter,
              MeasurePair(lookup(library), lookup(bare), settings));
      auto enter_remove = [&](const Registry &r) {
        return Body(on, [&workload, &r](long n, int t) { workload.EnterRemove(r, n, t); });
      };
      out.Add("registry", "registry", "QEVDJEnterObjectPair + QEVDJRemoveEntry", parameter,
              MeasurePair(enter_remove(library), enter_remove(bare), settings));
    }
    workload.Empty(library);
    workload.Empty(bare);
  }
  contention();
  return g_sink.load() == -1 ? 1 : 0;
}
