// The post rate limit over the times of the last hour's posts, per poster.
#include "nntp/post_rate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace drav {

namespace {

constexpr double Minute = 60;
constexpr double Hour = 3600;
// Past this many posters in the table, every note sweeps out those who did not post within
// the hour.
constexpr std::size_t PostersBeforeSweep = 1024;

void ForgetOlderThanAnHour(std::deque<double>& posts, double now) {
  while (!posts.empty() && posts.front() <= now - Hour) posts.pop_front();
}

// Seconds until the posts within the window number fewer than the limit.
double WaitFor(const std::deque<double>& posts, double now, double window, int limit) {
  if (limit <= 0) return 0;
  const auto firstInWindow =
      std::find_if(posts.begin(), posts.end(), [&](double at) { return at > now - window; });
  const auto inWindow = std::distance(firstInWindow, posts.end());
  if (inWindow < limit) return 0;
  // The post that has to leave the window before another may come.
  const double leaving = *(posts.end() - limit);
  return leaving + window - now;
}

}  // namespace

int SecondsUntilPostAllowed(PostTimes& times, const std::string& poster, double now, PostRateLimits limits) {
  const auto found = times.byPoster.find(poster);
  if (found == times.byPoster.end()) return 0;
  std::deque<double>& posts = found->second;
  ForgetOlderThanAnHour(posts, now);
  const double wait = std::max(WaitFor(posts, now, Minute, limits.perMinute), WaitFor(posts, now, Hour, limits.perHour));
  return wait <= 0 ? 0 : static_cast<int>(std::ceil(wait));
}

void NotePost(PostTimes& times, const std::string& poster, double now) {
  if (times.byPoster.size() > PostersBeforeSweep) {
    std::erase_if(times.byPoster, [now](const auto& entry) {
      return entry.second.empty() || entry.second.back() <= now - Hour;
    });
  }
  times.byPoster[poster].push_back(now);
}

}  // namespace drav
