// The directory watch: which names it watches, the changes it tells with their file names
// (the longest a directory holds too), nothing of directories it does not watch, and the end
// of a directory's watch when the directory goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/directory_watch.h"
#include "tools/fixtures/FixtureFiles.h"

namespace drav {
namespace {

bool Told(const DirectoryChanges& drained, int watch, const std::string& name) {
  return std::any_of(drained.changes.begin(), drained.changes.end(), [&](const DirectoryChange& change) {
    return change.watch == watch && change.name == name && !change.watchEnded;
  });
}

TEST(DirectoryWatchTest, TellsTheChangesOfTheFilesOfWatchedDirectories) {
  fixtures::TempDir dir;
  std::filesystem::create_directory(dir.File("bases"));
  std::filesystem::create_directory(dir.File("bases/deeper"));
  ASSERT_TRUE(fixtures::WriteWholeFile(dir.File("file"), "x"));
  DirectoryWatch watch;
  ASSERT_TRUE(watch.Open());
  const int bases = watch.Add(dir.File("bases"));
  ASSERT_GE(bases, 0);
  EXPECT_EQ(watch.Add(dir.File("bases") + "/"), bases);
  EXPECT_EQ(watch.Add(dir.File("missing")), -1);
  EXPECT_EQ(watch.Add(dir.File("file")), -1);
  EXPECT_EQ(watch.Add(""), -1);
  EXPECT_TRUE(watch.Drain().changes.empty());

  const std::string longest(255, 'n');
  ASSERT_TRUE(fixtures::WriteWholeFile(dir.File("bases/" + longest), "x"));
  std::filesystem::rename(dir.File("bases/" + longest), dir.File("bases/renamed"));
  ASSERT_TRUE(fixtures::WriteWholeFile(dir.File("bases/deeper/unseen"), "x"));
  ASSERT_TRUE(fixtures::WriteWholeFile(dir.File("unseen"), "x"));
  const DirectoryChanges drained = watch.Drain();
  EXPECT_FALSE(drained.lost);
  EXPECT_TRUE(Told(drained, bases, longest));
  EXPECT_TRUE(Told(drained, bases, "renamed"));
  EXPECT_FALSE(Told(drained, bases, "unseen"));
  EXPECT_FALSE(Told(drained, bases, "deeper/unseen"));

  std::filesystem::remove_all(dir.File("bases"));
  const DirectoryChanges gone = watch.Drain();
  EXPECT_TRUE(Told(gone, bases, "renamed"));
  EXPECT_TRUE(std::any_of(gone.changes.begin(), gone.changes.end(), [bases](const DirectoryChange& change) {
    return change.watch == bases && change.watchEnded;
  }));
  EXPECT_TRUE(watch.Drain().changes.empty());
}

}  // namespace
}  // namespace drav
