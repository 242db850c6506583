// The programs' limit of open files: every connection served is a socket, so the soft limit
// is raised to the hard one at start, and the Slots setting is checked against it.
#include "service/process_limits.h"

#include <sys/resource.h>

namespace drav {

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string OpenFileLimitProblem(int slots) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  const rlim_t needed = static_cast<rlim_t>(slots) + FilesBesideConnections;
  if (limit.rlim_cur >= needed) return {};
  return "Slots=" + std::to_string(slots) + " needs about " + std::to_string(needed) +
         " open files, more than the limit of " + std::to_string(limit.rlim_cur) +
         " (ulimit -n, LimitNOFILE=): connections beyond it fail";
}

}  // namespace drav
