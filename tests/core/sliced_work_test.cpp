// Sliced work: pauses by the bytes done, across work that awaits other work, values handed
// up, a failure carried to the top, and work destroyed while it waits.
#include "core/sliced_work.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace drav {
namespace {

// Counts its pieces of the given size; an inner work of the same kind runs at every tenth.
Sliced<int> Pieces(int count, std::size_t size, int depth, std::shared_ptr<int> alive) {
  int done = 0;
  for (int i = 0; i < count; ++i) {
    co_await WorkDone{size};
    ++done;
    if (depth > 0 && i % 10 == 0) done += co_await Pieces(count, size, depth - 1, alive);
  }
  co_return done;
}

int PausesOf(Sliced<int>& work) {
  int pauses = 0;
  while (work.Resume()) ++pauses;
  return pauses;
}

TEST(SlicedWork, PausesOnceASliceOfBytesIsDoneAcrossNestedWork) {
  auto alive = std::make_shared<int>();
  const struct {
    int count;
    std::size_t size;
    int depth;
    int value;
    int pauses;
  } cases[] = {
      {10, 1, 0, 10, 0},                        // small pieces: no pause at all
      {8, SliceBytes / 2, 0, 8, 4},             // a pause after every second piece
      {3, SliceBytes * 3, 0, 3, 3},             // a piece over a slice pauses once
      {20, SliceBytes, 1, 20 + 2 * 20, 60},     // the inner work's pieces count alike
      {20, SliceBytes / 4, 2, 20 + 2 * (20 + 2 * 20), 35},
  };
  for (const auto& c : cases) {
    Sliced<int> work = Pieces(c.count, c.size, c.depth, alive);
    EXPECT_EQ(PausesOf(work), c.pauses) << c.count << " " << c.size << " " << c.depth;
    EXPECT_EQ(work.Result(), c.value);
  }
  EXPECT_EQ(RunToEnd(Pieces(20, SliceBytes, 1, alive)), 60);
}

TEST(SlicedWork, DestroyedWhileWaitingEndsTheInnerWorkToo) {
  auto alive = std::make_shared<int>();
  {
    Sliced<int> work = Pieces(100, SliceBytes, 3, alive);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(work.Resume());
    EXPECT_GT(alive.use_count(), 2);  // the outer frame and inner frames hold it
  }
  EXPECT_EQ(alive.use_count(), 1);
}

Sliced<int> FailsAfterAPause() {
  co_await WorkDone{SliceBytes};
  throw std::bad_alloc();
}

Sliced<std::string> AwaitsAFailure(bool& reachedEnd) {
  const int value = co_await FailsAfterAPause();
  reachedEnd = true;
  co_return std::to_string(value);
}

TEST(SlicedWork, AFailureComesOutAtTheTop) {
  bool reachedEnd = false;
  Sliced<std::string> work = AwaitsAFailure(reachedEnd);
  EXPECT_TRUE(work.Resume());
  EXPECT_FALSE(work.Resume());
  EXPECT_THROW(work.Result(), std::bad_alloc);
  EXPECT_FALSE(reachedEnd);
}

}  // namespace
}  // namespace drav
