// The programs' limit of open files: every connection served is a socket, so the soft limit
// is raised to the hard one at start, and the Slots setting is checked against it.
#pragma once

#include <string>

namespace drav {

// Open files the service needs beside its connections: the listeners, a base or two, the
// log, the toolkit's own, and connections that are still closing or being looked up.
inline constexpr long FilesBesideConnections = 64;

// Raises the soft limit of open files to the hard limit; called once, first thing in main.
void RaiseOpenFileLimit();
// Why the soft limit of open files is too low for that many connections at once; empty when
// it is not (or cannot be told).
std::string OpenFileLimitProblem(int slots);

}  // namespace drav
