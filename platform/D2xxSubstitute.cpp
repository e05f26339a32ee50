#include "platform/D2xxSubstitute.h"

namespace D2xx {

bool FillSubstitute(TEntryPoints&)
{
    return false;
}

} // namespace D2xx
