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
//        qevbench_registry --contention [<output.tsv>]
#include <fcntl.h>
#include <unistd.h>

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

// A call longer than this is checked for time its thread spent waiting for a processor (a read of
// /proc/thread-self/schedstat, too slow to make on every call).
constexpr auto kCheckAbove = std::chrono::microseconds(50);
// The bound a single call is held to.
constexpr auto kWorstGoal = std::chrono::milliseconds(2);

// Nanoseconds the calling thread has spent runnable but waiting for a processor (the run-queue wait
// of the scheduler's statistics: after a preemption, and after a wake-up until it ran); -1 when the
// kernel does not keep them.
class RunQueueWait {
 public:
  RunQueueWait() : fd_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~RunQueueWait() {
    if (fd_ >= 0) close(fd_);
  }
  RunQueueWait(const RunQueueWait &) = delete;
  RunQueueWait &operator=(const RunQueueWait &) = delete;

  long long Ns() const {
    char text[128];
    const ssize_t n = fd_ < 0 ? -1 : pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    unsigned long long on_cpu = 0, waiting = 0;
    return std::sscanf(text, "%llu %llu", &on_cpu, &waiting) == 2 ? static_cast<long long>(waiting) : -1;
  }

 private:
  int fd_;
};

struct ContentionRun {
  double mops = 0;          // enter + lookup + remove calls of all threads, millions per second of wall time
  double worst_us = 0;      // the longest single call of any thread
  double worst_own_us = 0;  // the longest call less the time its thread waited for a processor during it
  long over_goal = 0;       // calls longer than kWorstGoal
  long over_goal_own = 0;   // calls longer than kWorstGoal without their wait for a processor
  long preemptions = 0;     // involuntary context switches of the threads
};

// `threads` threads at once, for about duration_ms, each running enter, lookup, remove of its own
// addresses. Every call is timed by itself, back to back (the loop's own steps count towards the
// following call), so that a long wait for the lock shows as one call. On a machine with fewer
// processors than threads a call also lasts while its thread waits for a processor, whatever the
// lock does: after a call longer than kCheckAbove, and every 1024 calls, the thread reads its
// run-queue wait, and the growth since the last reading is taken off that call for the second worst
// figure (a wait during the short calls since the last reading is taken off too, so that figure errs
// low by at most kCheckAbove per such call; the first figure leaves nothing out).
ContentionRun Contend(const Registry &registry, int threads, double duration_ms) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<long> calls(threads, 0);
  std::vector<ContentionRun> each(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      const RunQueueWait run_queue;
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      ContentionRun &mine = each[t];
      const long preemptions_before = ThreadPreemptions();
      long long waited = run_queue.Ns();
      Clock::duration longest{}, longest_own{};
      Clock::time_point before = Clock::now();
      auto account = [&] {
        const Clock::time_point after = Clock::now();
        const Clock::duration call = after - before;
        before = after;
        longest = std::max(longest, call);
        Clock::duration own = call;
        if (call > kCheckAbove && waited >= 0) {
          const long long now = run_queue.Ns();
          own = std::max(Clock::duration::zero(), call - std::chrono::nanoseconds(now - waited));
          waited = now;
          before = Clock::now();  // the reading is not part of any call
        }
        longest_own = std::max(longest_own, own);
        if (call > kWorstGoal) ++mine.over_goal;
        if (own > kWorstGoal) ++mine.over_goal_own;
      };
      long n = 0;
      for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const void *address = Owned(t, i);
        registry.enter(FakeReference(i), address);
        account();
        if (registry.find(address) != nullptr) ++n;
        account();
        registry.remove(address);
        account();
        n += 2;
        if (i % 1024 == 0 && waited >= 0) {
          waited = run_queue.Ns();
          before = Clock::now();
        }
      }
      calls[t] = n;
      mine.worst_us = std::chrono::duration<double, std::micro>(longest).count();
      mine.worst_own_us = std::chrono::duration<double, std::micro>(longest_own).count();
      mine.preemptions = ThreadPreemptions() - preemptions_before;
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(duration_ms * 1000)));
  stop.store(true);
  for (auto &thread : pool) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ContentionRun run;
  for (int t = 0; t < threads; ++t) {
    run.mops += static_cast<double>(calls[t]);
    run.worst_us = std::max(run.worst_us, each[t].worst_us);
    run.worst_own_us = std::max(run.worst_own_us, each[t].worst_own_us);
    run.over_goal += each[t].over_goal;
    run.over_goal_own += each[t].over_goal_own;
    run.preemptions += each[t].preemptions;
  }
  run.mops /= seconds * 1e6;
  return run;
}

// A round runs every thread count once, library and bare alternating, so that drift of the machine
// (other processes come and go) touches all counts and both sides alike; a ratio to one thread is
// taken within each round, then the median over the rounds. A row gives the median rate over the
// rounds, that median ratio, the worst call of all rounds (and the worst less its thread's wait for a
// processor), the number of calls over 2 ms in all rounds (by either measure), and the median number
// of preemptions of the threads per run. Printed, and written as "contention" rows (rate in M ops/s, ratio, worst
// calls in microseconds) for the report.
void ContentionRows(const Registry &library, const Registry &bare, ResultFile *out) {
  constexpr int kRounds = 7;
  constexpr double kDurationMs = 150;
  const std::vector<int> counts{1, 2, 4, 8};
  std::vector<std::vector<ContentionRun>> l(counts.size()), b(counts.size());
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t c = 0; c < counts.size(); ++c) {
      l[c].push_back(Contend(library, counts[c], kDurationMs));
      b[c].push_back(Contend(bare, counts[c], kDurationMs));
    }
  }
  auto median = [](const std::vector<ContentionRun> &runs, auto value) {
    std::vector<double> v;
    for (const auto &r : runs) v.push_back(static_cast<double>(value(r)));
    return Median(v);
  };
  auto ratio = [](const std::vector<ContentionRun> &runs, const std::vector<ContentionRun> &one) {
    std::vector<double> v;
    for (std::size_t r = 0; r < runs.size(); ++r) v.push_back(runs[r].mops / one[r].mops);
    return Median(v);
  };
  auto worst = [](const std::vector<ContentionRun> &runs, double ContentionRun::*field) {
    double w = 0;
    for (const auto &r : runs) w = std::max(w, r.*field);
    return w;
  };
  auto total = [](const std::vector<ContentionRun> &runs, long ContentionRun::*field) {
    long n = 0;
    for (const auto &r : runs) n += r.*field;
    return n;
  };
  std::printf("\n## Registry under contention: enter + lookup + remove, distinct addresses, 1e3 entries\n\n");
  std::printf("%d rounds of %.0f ms per thread count and side.\n\n", kRounds, kDurationMs);
  std::printf("| threads | M ops/s library, bare | ÷ 1 thread library, bare | worst call us library, bare | "
              "worst less run-queue wait us library, bare | calls > 2 ms (less run-queue wait) library, bare | "
              "preemptions per run library, bare |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (std::size_t c = 0; c < counts.size(); ++c) {
    const double lr = median(l[c], [](const ContentionRun &r) { return r.mops; });
    const double br = median(b[c], [](const ContentionRun &r) { return r.mops; });
    const double lq = ratio(l[c], l[0]), bq = ratio(b[c], b[0]);
    const double lw = worst(l[c], &ContentionRun::worst_us), bw = worst(b[c], &ContentionRun::worst_us);
    const double lc = worst(l[c], &ContentionRun::worst_own_us), bc = worst(b[c], &ContentionRun::worst_own_us);
    std::printf("| %d | %.2f, %.2f | %.2f, %.2f | %.0f, %.0f | %.0f, %.0f | %ld (%ld), %ld (%ld) | %.0f, %.0f |\n",
                counts[c], lr, br, lq, bq, lw, bw, lc, bc, total(l[c], &ContentionRun::over_goal),
                total(l[c], &ContentionRun::over_goal_own), total(b[c], &ContentionRun::over_goal),
                total(b[c], &ContentionRun::over_goal_own),
                median(l[c], [](const ContentionRun &r) { return r.preemptions; }),
                median(b[c], [](const ContentionRun &r) { return r.preemptions; }));
    if (out != nullptr) {
      const std::string parameter = std::to_string(counts[c]) + (counts[c] == 1 ? " thread" : " threads");
      const std::string note = "rounds " + std::to_string(kRounds);
      out->AddValues("contention", "registry", "rate, M ops/s", parameter, lr, br, note);
      out->AddValues("contention", "registry", "rate / 1 thread", parameter, lq, bq, note);
      out->AddValues("contention", "registry", "worst call, us", parameter, lw, bw, note);
      out->AddValues("contention", "registry", "worst call less run-queue wait, us", parameter, lc, bc, note);
    }
  }
  std::fflush(stdout);
}

std::string SizeName(std::size_t size) {
  return size == 1000 ? "1e3" : size == 100000 ? "1e5" : size == 1000000 ? "1e6" : std::to_string(size);
}

}  // namespace
}  // namespace qevbench

int main(int argc, char **argv) {
  using namespace qevbench;
  if (argc != 2 && !(argc == 3 && std::string(argv[1]) == "--contention")) {
    std::fprintf(stderr, "usage: %s <output.tsv> | --contention [<output.tsv>]\n", argv[0]);
    return 2;
  }
  const Registry library{QEVDJEnterObjectPair, QEVDJGetJavaObject, QEVDJRemoveEntry};
  const Registry bare{BareRegistryEnter, BareRegistryFind, BareRegistryRemove};
  const std::string contention_only = "--contention";
  auto contention = [&](ResultFile *contention_out) {
    const Workload workload(1000);
    workload.Fill(library);
    workload.Fill(bare);
    ContentionRows(library, bare, contention_out);
    workload.Empty(library);
    workload.Empty(bare);
  };
  if (argv[1] == contention_only) {
    if (argc == 2) {
      contention(nullptr);
      return 0;
    }
    ResultFile contention_out(argv[2]);
    if (!contention_out.ok()) {
      std::perror(argv[2]);
      return 1;
    }
    contention(&contention_out);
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
  contention(&out);
  return g_sink.load() == -1 ? 1 : 0;
}
