// The areas a directory watch tells of: each base file's name in its directory mapped to the
// areas of that base, and the directories whose watch ended given over to their stamps.
#include "msgbase/area_changes.h"

#include <algorithm>

#include "core/files.h"
#include "msgbase/message_id_index.h"

namespace drav {

namespace {

// A path without the separators that end it, the root alone kept.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == PathSeparator) path.pop_back();
  return path;
}

}  // namespace

// A directory's number is its index in directories_, which only grows until Stop, so numbers kept
// elsewhere stay valid. The size is taken before the push_back, so a new path gets the index its
// entry is about to have.
std::uint32_t AreaChanges::DirectoryNumber(const std::string& path) {
  const auto [at, added] = directoryByPath_.try_emplace(path, static_cast<std::uint32_t>(directories_.size()));
  if (added) directories_.push_back(Directory{path, -1, {}, {}});
  return at->second;
}

void AreaChanges::Stop() {
  watch_.Close();
  directories_.clear();
  directoryByPath_.clear();
  directoriesByWatch_.clear();
  areas_.clear();
  untold_.clear();
  // Without this, Untold after a Follow could hand back the emptied list instead of naming each
  // area not yet watched.
  untoldStale_ = true;
}

void AreaChanges::Follow(const AreaList& areas) {
  Stop();
  areas_.resize(areas.size());
  for (std::uint32_t place = 0; place < areas.size(); ++place) {
    const Area& area = areas.Areas()[place];
    Followed& followed = areas_[place];
    if (area.kind == 'M') {
      followed.directory = DirectoryNumber(WithoutTrailingSeparators(area.path));
      directories_[followed.directory].whole.push_back(place);
      continue;
    }
    // Splits the base path into directory and file name: "/fido/general" gives "/fido" and
    // "general", "/general" gives "/" and "general", and a bare "general" is looked for in ".".
    const std::size_t split = area.path.rfind(PathSeparator);
    const std::string directory = split == std::string::npos ? std::string(".")
                                  : split == 0                ? std::string(1, PathSeparator)
                                                              : WithoutTrailingSeparators(area.path.substr(0, split));
    const std::string name = split == std::string::npos ? area.path : area.path.substr(split + 1);
    followed.directory = DirectoryNumber(directory);
    for (const char* extension : StampedFileExtensions(area.kind)) {
      // Lines naming the same base share an entry, so one changed file tells of all their places.
      directories_[followed.directory].byName[name + extension].push_back(place);
      followed.files.push_back(area.path + extension);
    }
    CheckLinks(place);
  }
}

void AreaChanges::WatchAll() {
  untoldStale_ = true;
  if (!watch_.IsOpen()) {
    if (!watch_.Open()) return;
    directoriesByWatch_.clear();
    // Watch numbers of an earlier watch mean nothing to the new one; left in place, one could
    // equal a new number and the directory would be skipped below.
    for (Directory& directory : directories_) directory.watch = -1;
  }
  // Drained before the directories are added, so that changes made while the caller checks the
  // areas stay queued for the next Told.
  watch_.Drain();
  for (std::uint32_t number = 0; number < directories_.size(); ++number) {
    Directory& directory = directories_[number];
    const int watch = watch_.Add(directory.path);
    // Equal numbers mean the same watch as before, or still none.
    if (watch == directory.watch) continue;
    if (directory.watch >= 0) {
      std::vector<std::uint32_t>& sharing = directoriesByWatch_[directory.watch];
      sharing.erase(std::remove(sharing.begin(), sharing.end(), number), sharing.end());
      // Two paths may lead to one directory and share its watch, which is removed only when the
      // last of them leaves it.
      if (sharing.empty()) {
        directoriesByWatch_.erase(directory.watch);
        watch_.Remove(directory.watch);
      }
    }
    directory.watch = watch;
    if (watch >= 0) directoriesByWatch_[watch].push_back(number);
  }
}

// Tells of every area in the directories of the ended watch, since their later changes go unseen;
// Untold then lists them until WatchAll finds the directories again.
void AreaChanges::EndWatch(int watch, std::vector<std::uint32_t>& told) {
  const auto found = directoriesByWatch_.find(watch);
  if (found == directoriesByWatch_.end()) return;
  for (const std::uint32_t number : found->second) {
    Directory& directory = directories_[number];
    directory.watch = -1;
    told.insert(told.end(), directory.whole.begin(), directory.whole.end());
    for (const auto& [name, places] : directory.byName) told.insert(told.end(), places.begin(), places.end());
  }
  directoriesByWatch_.erase(found);
  untoldStale_ = true;
}

void AreaChanges::CheckLinks(std::uint32_t place) {
  Followed& followed = areas_[place];
  const bool linked = std::any_of(followed.files.begin(), followed.files.end(), IsLinkedFile);
  // The cached untold list is rebuilt only when the answer changes. A stored-message area has no
  // files here and so is never linked.
  if (linked == followed.linked) return;
  followed.linked = linked;
  untoldStale_ = true;
}

ToldAreas AreaChanges::Told() {
  ToldAreas told;
  if (!watch_.IsOpen()) return told;
  const DirectoryChanges drained = watch_.Drain();
  told.lost = drained.lost;
  for (const DirectoryChange& change : drained.changes) {
    if (change.watchEnded) {
      EndWatch(change.watch, told.places);
      continue;
    }
    const auto found = directoriesByWatch_.find(change.watch);
    // Changes still queued for a watch that EndWatch has erased are passed over.
    if (found == directoriesByWatch_.end()) continue;
    for (const std::uint32_t number : found->second) {
      const Directory& directory = directories_[number];
      told.places.insert(told.places.end(), directory.whole.begin(), directory.whole.end());
      const auto named = directory.byName.find(change.name);
      if (named != directory.byName.end()) told.places.insert(told.places.end(), named->second.begin(), named->second.end());
    }
  }
  // One message can touch several files of a base, and unique drops only neighbours, so places are
  // sorted first: 4, 1, 4 becomes 1, 4.
  std::sort(told.places.begin(), told.places.end());
  told.places.erase(std::unique(told.places.begin(), told.places.end()), told.places.end());
  // A base file made anew may be a link now, or no longer one.
  for (const std::uint32_t place : told.places) CheckLinks(place);
  return told;
}

// The reference is to the cached list, which a later Untold may rebuild and Stop empties.
const std::vector<std::uint32_t>& AreaChanges::Untold() {
  if (!untoldStale_) return untold_;
  untold_.clear();
  for (std::uint32_t place = 0; place < areas_.size(); ++place) {
    const Followed& followed = areas_[place];
    if (!watch_.IsOpen() || directories_[followed.directory].watch < 0 || followed.linked) untold_.push_back(place);
  }
  untoldStale_ = false;
  return untold_;
}

}  // namespace drav
