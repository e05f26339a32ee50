#pragma once
// How the C library's heap treats freed memory.

// Keeps freed memory in the process for reuse. The monitors' documents
// grow by up to a megabyte a pass and are cut by a third now and then;
// memory handed back to the system at each cut comes back page by page,
// one fault per page, on the next passes. Call once at start.
void KeepFreedMemory();
