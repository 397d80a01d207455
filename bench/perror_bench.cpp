// SPDX-License-Identifier: MIT
// What a report costs next to the floor under it: one write(2) of the same
// finished line. Descriptor 2 goes to /dev/null for the run. Machines differ
// and are noisy, so the result that counts is each report's rate as a
// ratio to the floor's, taken from the medians over all rounds.
#include <tav/err.h>
#include <tav/signal.h>
#include <tav/stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "fixtures.h"
#include "made_locales.h"

namespace {
constexpr char kLine[] = "open:No such file or directory\n";

void BM_Floor(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(STDERR_FILENO, kLine, sizeof kLine - 1));
  }
}

void BM_ReportWithPrefix(benchmark::State &state) {
  for (auto _ : state) {
    errno = ENOENT;
    _TAV_perror("open");
  }
}

void BM_ReportWithoutPrefix(benchmark::State &state) {
  for (auto _ : state) {
    errno = ENOENT;
    _TAV_perror(nullptr);
  }
}

// A locale whose texts come from the C library's catalog, made once; null
// where none can be, with the reason in `why_not`.
std::string why_not;
locale_t translated_locale() {
  static const locale_t made = [] {
    why_not = made_locales::prepare(TAV_LOCALE_FOLDER);
    return why_not.empty()
               ? newlocale(LC_ALL_MASK, made_locales::kMade[0].name, nullptr)
               : static_cast<locale_t>(nullptr);
  }();
  return made;
}

// The same report as the thread's own in a translated locale.
void BM_ReportWithoutPrefixTranslated(benchmark::State &state) {
  const locale_t translated = translated_locale();
  if (translated == nullptr) {
    state.SkipWithError(why_not.c_str());
    return;
  }
  const locale_t previous = uselocale(translated);
  for (auto _ : state) {
    errno = ENOENT;
    _TAV_perror(nullptr);
  }
  uselocale(previous);
}

// A line of the error-message family, and the floor under it: one
// write(2) of the same finished line.
constexpr char kWarnLine[] = "bench: open: No such file or directory\n";

void BM_WarnFloor(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        write(STDERR_FILENO, kWarnLine, sizeof kWarnLine - 1));
  }
}

void BM_Warn(benchmark::State &state) {
  _TAV_setprogname("bench");
  for (auto _ : state) {
    errno = ENOENT;
    _TAV_warn("%s", "open");
  }
  _TAV_setprogname(nullptr);
}

// A crash handler's line, and its floor: one write(2) of the same
// finished line.
constexpr char kSignalLine[] = "worker: Segmentation fault\n";

void BM_SignalFloor(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        write(STDERR_FILENO, kSignalLine, sizeof kSignalLine - 1));
  }
}

void BM_Signal(benchmark::State &state) {
  for (auto _ : state) {
    _TAV_psignal(SIGSEGV, "worker");
  }
}

// A formatted line into a buffer, through the library and through the
// host's snprintf.
int line_number = 42;
void BM_LineIntoBuffer(benchmark::State &state) {
  char line[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(_TAV_snprintf(line, sizeof line, "%s:%d: %s\n",
                                           "main.c", line_number,
                                           "no such file"));
    benchmark::ClobberMemory();
  }
}

void BM_LineIntoBufferByHost(benchmark::State &state) {
  char line[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(line, sizeof line, "%s:%d: %s\n",
                                           "main.c", line_number,
                                           "no such file"));
    benchmark::ClobberMemory();
  }
}

// Doubles into a buffer, %.17g and %f, through the library and through
// the host's snprintf, a value of a set at a time: random finite bits
// (every exponent alike, so %f writes up to 309 digits before the point)
// and measurements (thousandths up to 10^6).
enum class Values { kRandomBits, kMeasurements };

const std::vector<double> &values_of(Values kind) {
  static const std::vector<double> sets[2] = {
      [] {
        std::vector<double> values;
        std::uint64_t state = 0x9e3779b97f4a7c15ULL;
        while (values.size() < 4096) {
          state ^= state << 13;
          state ^= state >> 7;
          state ^= state << 17;
          double value;
          std::memcpy(&value, &state, sizeof value);
          if (std::isfinite(value)) {
            values.push_back(value);
          }
        }
        return values;
      }(),
      [] {
        std::vector<double> values;
        for (std::uint64_t i = 1; values.size() < 4096; ++i) {
          values.push_back(static_cast<double>(i * 2654435761U % 1000000000U) /
                           1000);
        }
        return values;
      }()};
  return sets[kind == Values::kRandomBits ? 0 : 1];
}

template <bool kOwn, bool kFixed>
void doubles_into_buffer(benchmark::State &state, Values kind) {
  const std::vector<double> &values = values_of(kind);
  char line[512];
  std::size_t i = 0;
  for (auto _ : state) {
    const double value = values[i++ % values.size()];
    if (kOwn) {
      benchmark::DoNotOptimize(
          kFixed ? _TAV_snprintf(line, sizeof line, "%f", value)
                 : _TAV_snprintf(line, sizeof line, "%.17g", value));
    } else {
      benchmark::DoNotOptimize(
          kFixed ? std::snprintf(line, sizeof line, "%f", value)
                 : std::snprintf(line, sizeof line, "%.17g", value));
    }
    benchmark::ClobberMemory();
  }
}

// The four kinds of call, each by the library and by the host.
struct DoubleBenchmark {
  const char *own;
  const char *host;
  void (*own_run)(benchmark::State &, Values);
  void (*host_run)(benchmark::State &, Values);
  Values values;
};

const DoubleBenchmark kDoubleBenchmarks[] = {
    {"BM_G17RandomBits", "BM_G17RandomBitsByHost",
     doubles_into_buffer<true, false>, doubles_into_buffer<false, false>,
     Values::kRandomBits},
    {"BM_FRandomBits", "BM_FRandomBitsByHost", doubles_into_buffer<true, true>,
     doubles_into_buffer<false, true>, Values::kRandomBits},
    {"BM_G17Measurements", "BM_G17MeasurementsByHost",
     doubles_into_buffer<true, false>, doubles_into_buffer<false, false>,
     Values::kMeasurements},
    {"BM_FMeasurements", "BM_FMeasurementsByHost",
     doubles_into_buffer<true, true>, doubles_into_buffer<false, true>,
     Values::kMeasurements},
};

void register_doubles() {
  for (const DoubleBenchmark &b : kDoubleBenchmarks) {
    benchmark::RegisterBenchmark(b.own, b.own_run, b.values);
    benchmark::RegisterBenchmark(b.host, b.host_run, b.values);
  }
}

BENCHMARK(BM_Floor);
BENCHMARK(BM_ReportWithPrefix);
BENCHMARK(BM_ReportWithoutPrefix);
BENCHMARK(BM_ReportWithoutPrefixTranslated);
BENCHMARK(BM_WarnFloor);
BENCHMARK(BM_Warn);
BENCHMARK(BM_SignalFloor);
BENCHMARK(BM_Signal);
BENCHMARK(BM_LineIntoBuffer);
BENCHMARK(BM_LineIntoBufferByHost);

// Calls done per second by `threads` threads calling `call` at once for a
// fixed time, all started together.
template <typename Call> double calls_per_second(unsigned threads, Call call) {
  constexpr auto kSpan = std::chrono::milliseconds(200);
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<long> total{0};
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) {
      }
      long done = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        call();
        ++done;
      }
      total.fetch_add(done);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(kSpan);
  stop.store(true);
  for (std::thread &thread : pool) {
    thread.join();
  }
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  return static_cast<double>(total.load()) / took.count();
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report_without_prefix() {
  errno = ENOENT;
  _TAV_perror(nullptr);
}

void raw_write() {
  benchmark::DoNotOptimize(write(STDERR_FILENO, kLine, sizeof kLine - 1));
}

// Reports from several threads at once against the same threads' raw
// writes. Reports to one stream never overlap, so their aggregate rate can
// at best reach one thread's report rate: that, against the threads' raw
// writes, is the bound the ratio is shown beside.
void print_contention() {
  std::printf("\nthreads reporting at once, their aggregate rate as a ratio "
              "to the same threads' raw writes (medians of 7 rounds):\n");
  for (const unsigned threads : {4U, 8U}) {
    std::vector<double> ratios;
    std::vector<double> bounds;
    for (int round = 0; round < 7; ++round) {
      const double raw = calls_per_second(threads, raw_write);
      const double reports = calls_per_second(threads, report_without_prefix);
      const double one = calls_per_second(1, report_without_prefix);
      ratios.push_back(reports / raw);
      bounds.push_back(one / raw);
    }
    const double ratio = median_of(ratios);
    const double bound = median_of(bounds);
    std::printf("  %u threads: %.3f, bound %.3f: %.2f of the bound "
                "(goal 0.9)\n",
                threads, ratio, bound, ratio / bound);
  }
}

// Shows the usual table and keeps each round's time per call.
class RoundsReporter : public benchmark::ConsoleReporter {
public:
  explicit RoundsReporter(bool colour)
      : ConsoleReporter(colour ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
          !run.error_occurred) {
        rounds_[run.run_name.function_name].push_back(
            run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per call over all rounds, or 0 where the benchmark did
  // not run.
  double median(const std::string &name) const {
    const auto found = rounds_.find(name);
    if (found == rounds_.end()) {
      return 0;
    }
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }
  std::size_t rounds(const std::string &name) const {
    const auto found = rounds_.find(name);
    return found == rounds_.end() ? 0 : found->second.size();
  }

private:
  std::map<std::string, std::vector<double>> rounds_;
};
} // namespace

int main(int argc, char **argv) {
  // At least 15 rounds, interleaved so that a noisy moment of the machine
  // falls on all three alike; flags on the command line come later and win.
  std::vector<char *> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, interleaving});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  argc = count;
  register_doubles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RoundsReporter reporter(isatty(STDOUT_FILENO) != 0);
  {
    const NullStderr quiet;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_contention();
  }

  const double into_buffer = reporter.median("BM_LineIntoBuffer");
  const double by_host = reporter.median("BM_LineIntoBufferByHost");
  if (into_buffer > 0 && by_host > 0) {
    std::printf("\n\"%%s:%%d: %%s\\n\" into a buffer, as a ratio to the "
                "host snprintf's rate: %.3f (goal above 1)\n",
                by_host / into_buffer);
  }
  for (const DoubleBenchmark &b : kDoubleBenchmarks) {
    const double own = reporter.median(b.own);
    const double host = reporter.median(b.host);
    if (own > 0 && host > 0) {
      std::printf("%s, as a ratio to the host snprintf's rate: %.3f (goal "
                  "above 2)\n",
                  b.own + 3, host / own);
    }
  }
  const double warn_floor = reporter.median("BM_WarnFloor");
  const double warn = reporter.median("BM_Warn");
  if (warn_floor > 0 && warn > 0) {
    std::printf("_TAV_warn's line, as a ratio to one write(2) of it: %.3f "
                "(goal 0.85)\n",
                warn_floor / warn);
  }
  const double signal_floor = reporter.median("BM_SignalFloor");
  const double signal = reporter.median("BM_Signal");
  if (signal_floor > 0 && signal > 0) {
    std::printf("_TAV_psignal's line, as a ratio to one write(2) of it: %.3f "
                "(goal 0.85)\n",
                signal_floor / signal);
  }
  const double floor = reporter.median("BM_Floor");
  const double with_prefix = reporter.median("BM_ReportWithPrefix");
  const double without_prefix = reporter.median("BM_ReportWithoutPrefix");
  if (floor == 0 || with_prefix == 0 || without_prefix == 0) {
    std::printf("\nratios need the floor and both reports to have run\n");
    return 0;
  }
  std::printf("\nrate as a ratio to one write(2) of the finished line "
              "(medians of %zu rounds):\n",
              reporter.rounds("BM_Floor"));
  std::printf("  report with a prefix:    %.3f (goal 0.45, limit 0.5)\n",
              floor / with_prefix);
  std::printf("  report without a prefix: %.3f (goal 0.85, limit 1.0)\n",
              floor / without_prefix);
  const double translated = reporter.median("BM_ReportWithoutPrefixTranslated");
  if (translated == 0) {
    std::printf("  no translated locale: %s\n", why_not.c_str());
    return 0;
  }
  std::printf("the same report in %s, as a ratio to its rate in the C "
              "locale: %.3f (goal 0.85)\n",
              made_locales::kMade[0].name, without_prefix / translated);
  return 0;
}
