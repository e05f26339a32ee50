/*
 * Supplies one shared IMainInstructions, built on first use, that answers false to every
 * instruction and menu function without doing anything.
 */
#include "core/MainInstructions.h"

namespace {

class TNoMainWindow final : public IMainInstructions {
public:
    bool PerformInstruction(const QString&) override { return false; }
    bool PerformMenuFunction(const QString&, const QString&) override { return false; }
};

} // namespace

IMainInstructions& IMainInstructions::Null()
{
    static TNoMainWindow none;
    return none;
}
