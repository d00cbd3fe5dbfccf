#pragma once

// Gives the heap's free pages back to the system. A large document leaves, after it is freed,
// hundreds of megabytes of small free blocks (its parsed tree, its layout) that the allocator
// keeps for later; the window calls this after a cycle that handled such a text, so that the
// process does not stay that large while it waits for the next file. Does nothing where the C
// library offers no such call.
void DevolverMemoriaLivre();
