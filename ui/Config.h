// The configuration store: the twelve settings loaded from and saved to the settings
// storage, with defaults written back and paths normalised in memory.
#pragma once

namespace drav {

void LoadSettings();
void SaveSettings();

}  // namespace drav
