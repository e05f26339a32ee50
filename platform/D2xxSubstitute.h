#pragma once
// Our own substitute for the chip maker's driver library, over libftdi1:
// it fills every entry point of the table. False when the build has no
// libftdi1.
#include "platform/D2xxLibrary.h"

namespace D2xx {
bool FillSubstitute(TEntryPoints& aTable);
}
