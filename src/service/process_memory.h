// How the programs' memory is handed out: large buffers go back to the system when freed,
// so that what one whole-area command needed for a moment does not stay with the process.
#pragma once

namespace drav {

// Buffers from LargeBufferSize on are mapped on their own and unmapped when freed, rather
// than left in the heap for later use; called once, first thing in main.
inline constexpr int LargeBufferSize = 1 << 20;
void ReturnLargeBuffersWhenFreed();

}  // namespace drav
