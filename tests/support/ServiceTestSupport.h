// What the service core's tests share: the service reset to its built-in state, the sent
// bytes split into lines, the greeting of the built version, and the password hash of the
// test users.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nntp/session.h"

namespace drav::test {

// The service as a test starts it: built-in settings, no areas, a fresh slot table.
void ResetService(SlotTable& slots);

// Splits sent bytes into lines, each without its CR LF; a last line without CR LF is kept.
std::vector<std::string> Lines(std::string_view output);

// The greeting of a connection in that slot, with posting allowed or not, without its CR LF.
std::string Greeting(bool post, int slotNo);

// The crypt(3) hash of the password "secret word" that the test users have:
// openssl passwd -6 -salt Drav4643salt 'secret word'
inline const std::string SecretWordHash =
    "$6$Drav4643salt$zhAmWLjRE.w7vylBfYJKexfUV3tHDbWkudQEFJnVVnJ5bJlZbGhHgehRjBEVdjIOzvwZKNHrZvl7U5tqs2UmG0";

}  // namespace drav::test
