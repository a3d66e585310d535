// write_log_line and rotate_logs side by side with the hand-written baseline of baseline.hpp.
// Every pair runs in one binary, on the same file system, in one session; see README.md.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include <brenvok/logging.hpp>
#include "baseline.hpp"

namespace {

namespace fs = std::filesystem;
using app::logging::LogConfig;

constexpr std::string_view line = "2024-01-01T00:00:00Z info request served in 12 ms";
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

/// A fresh directory for one benchmark, removed when the benchmark ends.
struct bench_dir {
  fs::path path;
  explicit bench_dir(std::string_view name)
      : path(fs::temp_directory_path() / ("brenvok_bench-" + std::to_string(::getpid())) /
             std::string(name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  bench_dir(const bench_dir&) = delete;
  bench_dir& operator=(const bench_dir&) = delete;
  ~bench_dir() {
    std::error_code ignored;
    fs::remove_all(path.parent_path(), ignored);
  }
};

void touch(const fs::path& path) {
  ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0666));
}

void measure_write_log_line(benchmark::State& state, const char* name, std::uint64_t max_bytes) {
  const bench_dir dir(name);
  const LogConfig config{.max_files = 3, .max_bytes = max_bytes, .mirror_to_console = false};
  for (auto _ : state) {
    auto written = app::logging::write_log_line(dir.path, config, line);
    if (!written) {
      state.SkipWithError(describe(written.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(written);
  }
}

void measure_baseline_write(benchmark::State& state, const char* name, std::uint64_t max_bytes) {
  const bench_dir dir(name);
  const auto paths = bench::make_baseline_dir(dir.path.string());
  for (auto _ : state) {
    if (bench::baseline_write(paths, 3, max_bytes, line) != 0) {
      state.SkipWithError("baseline write failed");
      break;
    }
  }
}

void write_log_line_steady(benchmark::State& state) {
  measure_write_log_line(state, "steady", never);
}

void baseline_write_steady(benchmark::State& state) {
  measure_baseline_write(state, "baseline_steady", never);
}

// max_bytes = 0: every call finds the previous line's file and rotates it first.
void write_log_line_rotating(benchmark::State& state) {
  measure_write_log_line(state, "rotating", 0);
}

void baseline_write_rotating(benchmark::State& state) {
  measure_baseline_write(state, "baseline_rotating", 0);
}

/// Times only the rotation, from the same directory every time: an active file and archives
/// 1 to 3. Setting that up again (creating the active file, dropping a fourth archive that a
/// larger max_files keeps) is left out of the figure.
template <class Rotate>
void time_rotations(benchmark::State& state, std::string_view name, Rotate rotate) {
  const bench_dir dir(name);
  for (const char* archive : {"brenvok.log.1", "brenvok.log.2", "brenvok.log.3"}) {
    touch(dir.path / archive);
  }
  const fs::path fourth = dir.path / "brenvok.log.4";
  for (auto _ : state) {
    ::unlink(fourth.c_str());
    touch(dir.path / "brenvok.log");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = rotate(dir.path);
    const auto stop = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError("rotation failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void rotate_logs(benchmark::State& state) {
  const auto max_files = static_cast<std::size_t>(state.range(0));
  time_rotations(state, "rotate", [max_files](const fs::path& dir) {
    return app::logging::rotate_logs(dir, max_files).has_value();
  });
}

void baseline_rotate_index_walk(benchmark::State& state) {
  const auto max_files = static_cast<std::size_t>(state.range(0));
  time_rotations(state, "baseline_rotate", [max_files](const fs::path& dir) {
    return bench::baseline_rotate(bench::make_baseline_dir(dir.string()), max_files) == 0;
  });
}

}  // namespace

BENCHMARK(write_log_line_steady);
BENCHMARK(baseline_write_steady);
BENCHMARK(write_log_line_rotating);
BENCHMARK(baseline_write_rotating);
BENCHMARK(rotate_logs)->Arg(3)->Arg(1000000)->UseManualTime();
BENCHMARK(baseline_rotate_index_walk)->Arg(3)->UseManualTime();
// A million stats per rotation: what rotate_logs would cost with the index walk.
BENCHMARK(baseline_rotate_index_walk)->Arg(1000000)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
