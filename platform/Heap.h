#pragma once
// How the C library's heap treats freed memory.

// Keeps some freed memory in the process for reuse. The monitors' documents
// grow with every pass and are cut by a third now and then; memory handed
// back to the system at each cut comes back page by page, one fault per
// page, on the next passes. What a long busy period leaves free beyond
// that goes back by itself. Call once at start.
void KeepFreedMemory();
// Hands every free page of the heap back to the system, wherever it lies:
// for a quiet moment after much traffic.
void GiveBackFreedMemory();
