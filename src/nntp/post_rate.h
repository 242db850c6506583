// The post rate limit: how many posts one poster (a logged-in user, or a peer address for
// those without a log-in) has made in the last minute and hour, and when he may post again.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>

namespace drav {

// The posts one poster may make in a minute and in an hour; 0 turns a bound off.
struct PostRateLimits {
  int perMinute = 10;
  int perHour = 60;
};

// The times (in seconds) of each poster's posts within the last hour.
struct PostTimes {
  std::unordered_map<std::string, std::deque<double>> byPoster;
};

// Whole seconds until the poster may post again at the time now; 0 when he may post now.
int SecondsUntilPostAllowed(PostTimes& times, const std::string& poster, double now, PostRateLimits limits);
// Notes a post of the poster at the time now. Posters without a post within the hour are
// forgotten as the notes go on, so the table holds only those who posted lately.
void NotePost(PostTimes& times, const std::string& poster, double now);

}  // namespace drav
