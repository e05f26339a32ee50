#include "core/ListUtils.h"

// The routines are templates over the held type; this unit keeps the
// module's pair of files.
