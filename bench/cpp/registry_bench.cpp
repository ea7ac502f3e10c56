// The object registry alone, without a Java virtual machine: lookups, and insertions each followed by
// the removal of the same address, against tables of 1e3, 1e5 and 1e6 entries, on one thread and on
// two threads at once, beside the bare tree under one recursive lock (libqevbench_bare). The registry
// stores references without using them, so made-up non-null values stand in for Java references.
//
// Contention rows, printed after the table rows (or alone with --contention): 1, 2, 4 and 8 threads at
// once, each doing enter, lookup and remove of addresses of its own for a fixed time, once back to
// back and once with about 2 us of work of its own between two registry calls; the lock acquisitions
// per second over all threads, and the 99.9th percentile and the longest of the single calls' times
// (which are mostly the wait for the lock), library beside bare.
//
// Usage: qevbench_registry <output.tsv>
//        qevbench_registry --contention [<output.tsv>]
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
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

// Call times in nanoseconds, counted in buckets 1/32 of a power of two wide (exact below 64 ns), so
// that a percentile is read to within about 3%; the longest call is kept exactly.
class CallTimes {
 public:
  void Add(std::int64_t ns) {
    const std::uint64_t v = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
    ++counts_[Bucket(v)];
    ++total_;
    longest_ = std::max(longest_, v);
  }
  void Merge(const CallTimes &other) {
    for (std::size_t b = 0; b < kBuckets; ++b) counts_[b] += other.counts_[b];
    total_ += other.total_;
    longest_ = std::max(longest_, other.longest_);
  }
  // The time within which the fraction q of the calls ended (the upper edge of its bucket), in us.
  double QuantileUs(double q) const {
    const double rank = q * static_cast<double>(total_);
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      seen += counts_[b];
      if (static_cast<double>(seen) >= rank && seen > 0) {
        return std::min(UpperEdge(b), static_cast<double>(longest_)) / 1e3;
      }
    }
    return static_cast<double>(longest_) / 1e3;
  }
  double LongestUs() const { return static_cast<double>(longest_) / 1e3; }

 private:
  static constexpr int kSubBits = 5;                                        // 32 buckets per power of two
  static constexpr std::size_t kBuckets = (64 - kSubBits + 1) << kSubBits;  // every 64-bit value
  static std::size_t Bucket(std::uint64_t v) {
    if (v < (std::uint64_t{2} << kSubBits)) return static_cast<std::size_t>(v);
    const int exponent = 63 - __builtin_clzll(v);  // >= kSubBits + 1
    const std::uint64_t sub = (v >> (exponent - kSubBits)) & ((1u << kSubBits) - 1);
    return (static_cast<std::size_t>(exponent - kSubBits + 1) << kSubBits) + static_cast<std::size_t>(sub);
  }
  static double UpperEdge(std::size_t b) {
    if (b < (std::size_t{2} << kSubBits)) return static_cast<double>(b);
    const int exponent = static_cast<int>(b >> kSubBits) + kSubBits - 1;
    const std::size_t sub = b & ((std::size_t{1} << kSubBits) - 1);
    return std::ldexp(static_cast<double>((std::size_t{1} << kSubBits) + sub + 1), exponent - kSubBits) - 1;
  }

  std::array<std::uint64_t, kBuckets> counts_{};
  std::uint64_t total_ = 0;
  std::uint64_t longest_ = 0;
};

// Work of a contention thread's own between two registry calls: a chain of dependent multiplications
// that the compiler can neither drop nor shorten, of a length measured once to take about kWorkNs.
constexpr double kWorkNs = 2000;
std::atomic<std::uint64_t> g_work_sink{0};

inline std::uint64_t Work(long steps, std::uint64_t x) {
  for (long i = 0; i < steps; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    asm volatile("" : "+r"(x));
  }
  return x;
}

// Steps of Work() that take about kWorkNs on this machine (the fastest of several timings).
long CalibrateWork() {
  constexpr long kSteps = 1 << 20;
  double best_ns = 1e18;
  for (int i = 0; i < 9; ++i) {
    const Clock::time_point start = Clock::now();
    g_work_sink += Work(kSteps, static_cast<std::uint64_t>(i));
    best_ns = std::min(best_ns, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return std::max(1L, static_cast<long>(kWorkNs * kSteps / best_ns));
}

struct ContentionRun {
  double mops = 0;  // lock acquisitions (registry calls) of all threads, millions per second of wall time
  CallTimes times;  // every call of every thread
};

// `threads` threads at once, for about duration_ms, each running enter, lookup, remove of its own
// addresses, with work_steps of Work() after each call (none: back to back). Each call is timed by
// itself: a long wait for the lock shows as one long call. On a machine with fewer processors than
// threads, a call also lasts while its thread waits for a processor, whatever the lock does.
ContentionRun Contend(const Registry &registry, int threads, long work_steps, double duration_ms) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<long> calls(threads, 0);
  std::vector<CallTimes> times(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      CallTimes &mine = times[t];
      std::uint64_t x = static_cast<std::uint64_t>(t);
      long n = 0;
      long found = 0;
      auto timed = [&](auto call) {
        const Clock::time_point before = Clock::now();
        call();
        mine.Add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
        ++n;
        if (work_steps != 0) x = Work(work_steps, x);
      };
      for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const void *address = Owned(t, i);
        timed([&] { registry.enter(FakeReference(i), address); });
        timed([&] { found += registry.find(address) != nullptr; });
        timed([&] { registry.remove(address); });
      }
      calls[t] = n;
      g_sink += found;
      g_work_sink += x;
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
    run.times.Merge(times[t]);
  }
  run.mops /= seconds * 1e6;
  return run;
}

// A round runs every thread count once, library and bare alternating, so that drift of the machine
// (other processes come and go) touches all counts and both sides alike; a ratio to one thread is
// taken within each round, then the median over the rounds. A row gives the median rate over the
// rounds, that median ratio, and the 99.9th percentile and the longest of the calls of all rounds.
// Printed, and written as "contention" rows (rate in M acquisitions/s, ratio, call times in
// microseconds) for the report.
void ContentionRows(const Registry &library, const Registry &bare, ResultFile *out) {
  constexpr int kRounds = 7;
  constexpr double kDurationMs = 150;
  const std::vector<int> counts{1, 2, 4, 8};
  const long work_steps = CalibrateWork();
  struct Mode {
    std::string name;
    long work_steps;
  };
  const Mode modes[] = {{"back to back", 0}, {"2 us work between calls", work_steps}};
  auto median = [](const std::vector<ContentionRun> &runs) {
    std::vector<double> v;
    for (const auto &r : runs) v.push_back(r.mops);
    return Median(v);
  };
  auto ratio = [](const std::vector<ContentionRun> &runs, const std::vector<ContentionRun> &one) {
    std::vector<double> v;
    for (std::size_t r = 0; r < runs.size(); ++r) v.push_back(runs[r].mops / one[r].mops);
    return Median(v);
  };
  auto all_calls = [](const std::vector<ContentionRun> &runs) {
    CallTimes merged;
    for (const auto &r : runs) merged.Merge(r.times);
    return merged;
  };
  std::printf("\n## Registry under contention: enter, lookup, remove of distinct addresses, 1e3 entries\n\n");
  std::printf(
      "%d rounds of %.0f ms per thread count and side; the work between calls is %ld multiply steps "
      "(about %.0f ns).\n\n",
      kRounds, kDurationMs, work_steps, kWorkNs);
  std::printf(
      "| calls | threads | M acquisitions/s library, bare | ÷ 1 thread library, bare | "
      "p99.9 call us library, bare | worst call us library, bare |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Mode &mode : modes) {
    std::vector<std::vector<ContentionRun>> l(counts.size()), b(counts.size());
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t c = 0; c < counts.size(); ++c) {
        l[c].push_back(Contend(library, counts[c], mode.work_steps, kDurationMs));
        b[c].push_back(Contend(bare, counts[c], mode.work_steps, kDurationMs));
      }
    }
    for (std::size_t c = 0; c < counts.size(); ++c) {
      const double lr = median(l[c]), br = median(b[c]);
      const double lq = ratio(l[c], l[0]), bq = ratio(b[c], b[0]);
      const CallTimes lt = all_calls(l[c]), bt = all_calls(b[c]);
      const double lp = lt.QuantileUs(0.999), bp = bt.QuantileUs(0.999);
      const double lw = lt.LongestUs(), bw = bt.LongestUs();
      std::printf("| %s | %d | %.2f, %.2f | %.2f, %.2f | %.1f, %.1f | %.0f, %.0f |\n", mode.name.c_str(), counts[c], lr,
                  br, lq, bq, lp, bp, lw, bw);
      if (out != nullptr) {
        const std::string parameter =
            mode.name + ", " + std::to_string(counts[c]) + (counts[c] == 1 ? " thread" : " threads");
        const std::string note = "rounds " + std::to_string(kRounds);
        out->AddValues("contention", "registry", "rate, M acquisitions/s", parameter, lr, br, note);
        out->AddValues("contention", "registry", "rate / 1 thread", parameter, lq, bq, note);
        out->AddValues("contention", "registry", "p99.9 call, us", parameter, lp, bp, note);
        out->AddValues("contention", "registry", "worst call, us", parameter, lw, bw, note);
      }
    }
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
      const std::string parameter =
          SizeName(size) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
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
