// keldb-bench: measures keldb and SQLite side by side. A limit that is missed is shown, but is no failure.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "Workloads.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "sql/parser/DavSqlParser.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::bench {
namespace {

// One row of the report. The limit is the highest ratio of our time to the reference's that still
// counts as ok, and `reference` is just the label printed for the other side.
struct Benchmark {
  const char* name;
  Times (Workloads::*run)();
  double limit;
  const char* reference;
};

// Run in this order on one Workloads object, so a benchmark also meets the tables that earlier
// ones have made. Names on the command line select rows but do not reorder them.
constexpr Benchmark kBenchmarks[] = {
    {"find", &Workloads::Find, 0.7, "SQLite"},
    {"walk", &Workloads::Walk, 5, "SQLite"},
    {"list", &Workloads::List, 1, "SQLite"},
    // Before the tables of the others, whose archive would take minutes.
    {"archive", &Workloads::Archive, 0.3, "one thread"},
    {"restore", &Workloads::Restore, 0.3, "one thread"},
    {"first_open", &Workloads::FirstOpen, 6, "LMDB's read"},
    {"load", &Workloads::Load, 1.25, "SQLite"},
    {"commit", &Workloads::Commit, 3, "SQLite"},
    {"commit8", &Workloads::Commit8, 1, "SQLite"},
    {"find8", &Workloads::Find8, 0.25, "one user"},
    {"sql_insert", &Workloads::SqlInsert, 1, "SQLite"},
    {"sql_select", &Workloads::SqlSelect, 1, "SQLite"},
    {"sql_growth", &Workloads::SqlGrowth, 15, "1/10 the rows"},
    {"socket", &Workloads::Socket, 1.5, "bare socket"},
    {"large_calls", &Workloads::LargeCalls, 2, "alone"},
    {"sql_parse", &Workloads::SqlParseMemory, DavSqlParser::kBytesPerTextByte, "text bytes"},
};

struct Options {
  std::vector<std::string> names;
  std::string folder = ".";
  int32_t records = 1'000'000;
  int rounds = 5;
  bool json = false;
};

void Run(const Options& options) {
  // The process id keeps two runs in one folder apart. The path is made absolute because it also
  // goes into the server's environment and parameter file.
  const std::string scratch = platform::AbsolutePath(
      platform::JoinPath(options.folder + "/", "bench-" + std::to_string(platform::ProcessId())));
  // Checked before the guard exists, so a folder that this run could not create is not removed
  // either.
  if (!platform::CreateFolder(scratch)) throw std::runtime_error("cannot create " + scratch);
  // Declared before the workloads and so destroyed after them: the server and the connections are
  // gone when their files are removed, also when a benchmark throws.
  const ScopeGuard remove([&] { platform::RemoveTree(scratch); });
  Workloads workloads(scratch, options.records, options.rounds);

  // The first result prints the opening bracket and later ones a comma, so no comma is left before
  // the closing bracket.
  const char* separator = "[";
  if (!options.json) std::printf("%-11s %9s %9s %-14s %7s %6s\n", "name", "keldb ms", "ms", "of", "ratio", "limit");
  for (const auto& [name, run, limit, reference] : kBenchmarks) {
    if (!options.names.empty() && std::ranges::count(options.names, name) == 0) continue;
    const Times times = (workloads.*run)();
    if (options.json) {
      std::printf("%s\n  {\"name\": \"%s\", \"ratio\": %.4f, \"limit\": %g}", std::exchange(separator, ","), name,
                  times.ratio(), limit);
    } else {
      // The verdict uses the full ratio, not the rounded one in the column: 0.704 against a limit
      // of 0.7 prints as 0.70 and is MISSED.
      std::printf("%-11s %9.1f %9.1f %-14s %7.2f %6g %-6s %s\n", name, times.ours * 1000, times.reference * 1000,
                  reference, times.ratio(), limit, times.ratio() <= limit ? "ok" : "MISSED", times.note.c_str());
    }
    // Shows each result as soon as it is measured, even when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  if (options.json) std::puts("\n]");
}

}  // namespace
}  // namespace keldb::bench

// The handler belongs to the whole function. Run has been unwound by the time it prints, so the
// scratch folder has already been dealt with.
int main(int argc, char** argv) try {
  keldb::bench::Options options;
  std::vector<std::string> known;
  // Taken from the table itself, so a new row is accepted as a name without another change.
  for (const auto& benchmark : keldb::bench::kBenchmarks) known.emplace_back(benchmark.name);

  CLI::App app("Measures keldb and SQLite side by side.");
  app.add_option("names", options.names, "What to measure; everything by default")->check(CLI::IsMember(known));
  app.add_option("--records", options.records, "The size of the main table, with which all work scales")
      ->check(CLI::Range(1000, 100'000'000))
      ->capture_default_str();
  // Some rounds make tablespaces, and a database has room for 80.
  app.add_option("--rounds", options.rounds, "The number of times of which the median is taken")
      ->check(CLI::Range(1, 15))
      ->capture_default_str();
  app.add_option("--folder", options.folder, "Where the scratch databases go: on a real disk, or syncs cost nothing");
  app.add_flag("--json", options.json, "Print a list of names, ratios and limits");
  CLI11_PARSE(app, argc, argv);

  keldb::bench::Run(options);
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "keldb-bench: %s\n", error.what());
  return EXIT_FAILURE;
}
