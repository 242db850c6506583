// The configuration store: the twelve settings loaded from and saved to the settings
// storage, with defaults written back and paths normalised in memory.
#pragma once

#include <string>

namespace drav {

// Puts the stored settings in force; when the store cannot be read the built-in defaults
// are, and the result says which file and why (empty when it was read).
std::string LoadSettings();
void SaveSettings();

}  // namespace drav
