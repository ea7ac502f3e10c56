// Timing for the C++ benchmarks: each figure is the median wall time over several undisturbed timed
// runs of a loop, after a warm-up, with the library's runs and the bare runs alternating so that
// drift of the machine touches both alike. Results go to a tab-separated file that Report.java reads.
#ifndef QEVBENCH_TIMING_H_
#define QEVBENCH_TIMING_H_

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace qevbench {

using Clock = std::chrono::steady_clock;

struct Settings {
  int runs = 11;           // undisturbed timed runs per side; their median is reported
  int max_attempts = 41;   // timed runs per side at most, disturbed ones included
  double run_ns = 3e6;     // aim of one timed run
  double warm_ns = 400e6;  // warm-up per side before calibration (the JIT compiles Java code it calls)
  bool one_thread = true;  // whether the calling thread does all the work (see Undisturbed)
};

struct Pair {
  double library_ns;
  double bare_ns;
  int library_runs = 0;  // undisturbed runs behind each median
  int bare_runs = 0;
};

struct Sample {
  double wall_ns;
  double cpu_ns;
  long preemptions;  // of the workers of a multi-threaded body (see g_preemptions)
};

// Involuntary context switches of the worker threads of a multi-threaded body: each worker adds
// what ThreadPreemptions() counted over its work.
inline std::atomic<long> g_preemptions{0};

// Involuntary context switches of the calling thread so far: how often another task took its
// processor while it could have run.
inline long ThreadPreemptions() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

inline double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A run is undisturbed when the measuring thread was on a processor for nearly all of its wall time:
// not descheduled in favour of another process, not stopped for a garbage collection. Work spread
// over several threads waits for the lock by design, so there a run is undisturbed when no worker
// was preempted. The figure itself is always wall time.
inline bool Undisturbed(const Sample &sample, const Settings &settings) {
  return settings.one_thread ? sample.cpu_ns >= 0.9 * sample.wall_ns : sample.preemptions == 0;
}

// Wall and thread processor time of body(iterations), in nanoseconds per iteration.
template <typename Body>
Sample TimeRun(Body &body, long iterations) {
  const long preempted_before = g_preemptions.load();
  const double cpu_start = ThreadCpuNs();
  const auto start = Clock::now();
  body(iterations);
  const auto stop = Clock::now();
  const double cpu_stop = ThreadCpuNs();
  const double n = static_cast<double>(iterations);
  return Sample{std::chrono::duration<double, std::nano>(stop - start).count() / n, (cpu_stop - cpu_start) / n,
                g_preemptions.load() - preempted_before};
}

// Runs body until warm_ns have passed, then returns the number of iterations that one run of
// about run_ns takes (at least 1).
template <typename Body>
long Calibrate(Body &body, const Settings &settings) {
  long iterations = 1;
  double spent = 0;
  double per_iteration = 0;
  while (spent < settings.warm_ns) {
    per_iteration = TimeRun(body, iterations).wall_ns;
    spent += per_iteration * static_cast<double>(iterations);
    if (per_iteration * static_cast<double>(iterations) < settings.run_ns / 4) iterations *= 2;
  }
  return std::max(1L, static_cast<long>(settings.run_ns / std::max(per_iteration, 1e-3)));
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median wall ns per iteration of each body over its undisturbed runs, the bodies' runs taking
// turns (in an order that rotates from one round to the next) so that drift of the machine touches
// all alike. A body with fewer than `runs` undisturbed runs after max_attempts rounds takes the
// median of what it has, and of all its runs when fewer than three were undisturbed. `clean` receives
// the number of undisturbed runs behind each median.
inline std::vector<double> MeasureAll(const std::vector<std::function<void(long)>> &bodies, const Settings &settings,
                                      std::vector<int> *clean_counts = nullptr) {
  const std::size_t k = bodies.size();
  std::vector<long> iterations(k);
  for (std::size_t b = 0; b < k; ++b) {
    auto body = bodies[b];
    iterations[b] = Calibrate(body, settings);
  }
  std::vector<std::vector<double>> clean(k), all(k);
  auto done = [&] {
    for (const auto &c : clean) {
      if (static_cast<int>(c.size()) < settings.runs) return false;
    }
    return true;
  };
  for (int round = 0; round < settings.max_attempts && !done(); ++round) {
    for (std::size_t turn = 0; turn < k; ++turn) {
      const std::size_t b = (turn + static_cast<std::size_t>(round)) % k;
      if (static_cast<int>(clean[b].size()) >= settings.runs) continue;
      auto body = bodies[b];
      const Sample sample = TimeRun(body, iterations[b]);
      all[b].push_back(sample.wall_ns);
      if (Undisturbed(sample, settings)) clean[b].push_back(sample.wall_ns);
    }
  }
  std::vector<double> medians(k);
  if (clean_counts != nullptr) clean_counts->assign(k, 0);
  for (std::size_t b = 0; b < k; ++b) {
    medians[b] = Median(clean[b].size() >= 3 ? clean[b] : all[b]);
    if (clean_counts != nullptr) (*clean_counts)[b] = static_cast<int>(clean[b].size());
  }
  return medians;
}

// MeasureAll for the library's body and the bare body of one row.
template <typename Library, typename Bare>
Pair MeasurePair(Library library, Bare bare, const Settings &settings = Settings()) {
  std::vector<int> clean;
  const std::vector<double> medians = MeasureAll({library, bare}, settings, &clean);
  Pair pair{};
  pair.library_ns = medians[0];
  pair.bare_ns = medians[1];
  pair.library_runs = clean[0];
  pair.bare_runs = clean[1];
  return pair;
}

// One result line: section, family, operation, parameter, library ns, bare ns, note. A row whose
// note starts with "n/a" has no figures.
class ResultFile {
 public:
  explicit ResultFile(const char *path) : file_(std::fopen(path, "w")) {}
  ~ResultFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ResultFile(const ResultFile &) = delete;
  ResultFile &operator=(const ResultFile &) = delete;

  bool ok() const { return file_ != nullptr; }

  void Add(const std::string &section, const std::string &family, const std::string &operation,
           const std::string &parameter, const Pair &pair) {
    const std::string note = "runs " + std::to_string(pair.library_runs) + "/" + std::to_string(pair.bare_runs);
    std::fprintf(file_, "%s\t%s\t%s\t%s\t%.3f\t%.3f\t%s\n", section.c_str(), family.c_str(), operation.c_str(),
                 parameter.c_str(), pair.library_ns, pair.bare_ns, note.c_str());
    std::fflush(file_);
    std::fprintf(stderr, "  %-20s %-42s %-20s %10.1f ns  bare %10.1f ns  %+6.1f%%  (%s)\n", family.c_str(),
                 operation.c_str(), parameter.c_str(), pair.library_ns, pair.bare_ns,
                 (pair.library_ns / pair.bare_ns - 1) * 100, note.c_str());
  }

  // A row of two figures that are not times (the contention rows: rates, worst calls).
  void AddValues(const std::string &section, const std::string &family, const std::string &operation,
                 const std::string &parameter, double library, double bare, const std::string &note) {
    std::fprintf(file_, "%s\t%s\t%s\t%s\t%.3f\t%.3f\t%s\n", section.c_str(), family.c_str(), operation.c_str(),
                 parameter.c_str(), library, bare, note.c_str());
    std::fflush(file_);
  }

  void Missing(const std::string &section, const std::string &family, const std::string &operation,
               const std::string &parameter, const std::string &reason) {
    std::fprintf(file_, "%s\t%s\t%s\t%s\t\t\tn/a: %s\n", section.c_str(), family.c_str(), operation.c_str(),
                 parameter.c_str(), reason.c_str());
    std::fflush(file_);
    std::fprintf(stderr, "  %-20s %-42s %-20s n/a: %s\n", family.c_str(), operation.c_str(), parameter.c_str(),
                 reason.c_str());
  }

 private:
  std::FILE *file_;
};

}  // namespace qevbench

#endif  // QEVBENCH_TIMING_H_
