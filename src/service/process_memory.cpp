// How the programs' memory is handed out: large buffers go back to the system when freed,
// so that what one whole-area command needed for a moment does not stay with the process.
#include "service/process_memory.h"

#include <malloc.h>

namespace drav {

void ReturnLargeBuffersWhenFreed() {
  // The C library raises its own threshold after large buffers are freed, and then keeps
  // the next ones in the heap, where they stay resident: a fixed threshold keeps it.
  mallopt(M_MMAP_THRESHOLD, LargeBufferSize);
}

}  // namespace drav
