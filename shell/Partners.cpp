#include "shell/Partners.h"

namespace {

class TNoRecentFiles final : public IRecentFiles {
public:
    void Insert(const QString&) override {}
};

} // namespace

IRecentFiles& IRecentFiles::Null()
{
    static TNoRecentFiles none;
    return none;
}
