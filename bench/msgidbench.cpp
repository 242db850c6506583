// The Message-ID index benchmark: times reading the index of one base, look-ups of its
// Message-IDs and parents, and the check of a kept index that every command makes.
//
//   msgidbench --base PATH --kind J|S [--runs N] [--lookups N]
//
// The base's files should be in the page cache (the caller has just written or read them).
// The result is one JSON object on standard output: the median and each run's seconds for
// reading the index, nanoseconds per look-up of a Message-ID that is there, of one that is
// not, and of a parent, and microseconds per use of the cache while the base stays as it is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/message_id_index.h"

namespace {

using namespace drav;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fixture was written just now: a clock an hour ahead lets its index count as settled,
// so the cache keeps it and its checks are what is timed.
std::int64_t ClockAnHourAhead() { return FileClockNow() + 3'600'000'000'000; }

int Usage() {
  std::fprintf(stderr, "usage: msgidbench --base PATH --kind J|S [--runs N] [--lookups N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base;
  char kind = 0;
  int runs = 5;
  long lookups = 1000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--base") base = argv[i + 1];
    else if (option == "--kind") kind = argv[i + 1][0];
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--lookups") lookups = std::max(1L, std::atol(argv[i + 1]));
    else return Usage();
  }
  if (base.empty() || (kind != 'J' && kind != 'S') || argc % 2 == 0) return Usage();

  std::vector<double> reads;
  MessageIdIndex index;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    index = ReadMessageIdIndex(base, kind, "BENCH");
    reads.push_back(SecondsSince(start));
  }
  std::vector<std::string> present, absent;
  for (std::int32_t n = 1; n <= index.Count(); ++n) {
    if (index.MessageIdAt(n).empty()) continue;
    present.emplace_back(index.MessageIdAt(n));
    absent.push_back(present.back());
    absent.back().insert(1, "not-");
  }
  if (present.empty()) {
    std::printf("{\"error\": \"the base gives no Message-IDs\"}\n");
    return 1;
  }
  // Look-ups in a scattered order, as newsreaders ask, each of a different Message-ID.
  std::vector<std::size_t> order(present.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7919) % order.size();
  auto timeLookups = [&](const std::vector<std::string>& ids, std::int64_t& found) {
    const Clock::time_point start = Clock::now();
    for (long k = 0; k < lookups; ++k) found += index.ArticleOf(ids[order[static_cast<std::size_t>(k) % order.size()]]);
    return SecondsSince(start) * 1e9 / static_cast<double>(lookups);
  };
  std::int64_t found = 0, missed = 0;
  const double hitNs = timeLookups(present, found);
  const double missNs = timeLookups(absent, missed);
  std::size_t parentBytes = 0;
  const Clock::time_point parentsStart = Clock::now();
  for (long k = 0; k < lookups; ++k)
    parentBytes += index.ParentMessageId(static_cast<std::int32_t>(1 + (k * 7919) % index.Count())).size();
  const double parentNs = SecondsSince(parentsStart) * 1e9 / static_cast<double>(lookups);

  MessageIdIndexCache cache(ClockAnHourAhead);
  cache.IndexOf(base, kind, "BENCH");
  constexpr int checks = 20000;
  const Clock::time_point checksStart = Clock::now();
  for (int k = 0; k < checks; ++k) found += cache.IndexOf(base, kind, "BENCH")->Count() > 0;
  const double checkUs = SecondsSince(checksStart) * 1e6 / checks;

  std::vector<double> sorted = reads;
  std::sort(sorted.begin(), sorted.end());
  std::printf("{\"count\": %d, \"ids\": %zu, \"read_seconds\": %.6f, \"read_runs\": [", index.Count(), present.size(),
              sorted[sorted.size() / 2]);
  for (std::size_t i = 0; i < reads.size(); ++i) std::printf("%s%.6f", i ? ", " : "", reads[i]);
  std::printf("], \"lookup_ns\": %.1f, \"miss_ns\": %.1f, \"parent_ns\": %.1f, \"check_us\": %.2f, "
              "\"cache_reads\": %llu, \"found\": %lld, \"missed\": %lld, \"parent_bytes\": %zu}\n",
              hitNs, missNs, parentNs, checkUs, static_cast<unsigned long long>(cache.Reads()),
              static_cast<long long>(found), static_cast<long long>(missed), parentBytes);
  return missed == 0 && cache.Reads() == 1 ? 0 : 1;
}
