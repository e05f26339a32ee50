/*
 * Supplies one shared IMacros whose Perform calls always return false and whose ReplaceDefines
 * returns the line unchanged.
 */
#include "core/Macros.h"

namespace {

class TNoMacros final : public IMacros {
public:
    bool Perform(const QString&) override { return false; }
    bool Perform(int) override { return false; }
    QString ReplaceDefines(const QString& sLine) const override { return sLine; }
};

} // namespace

IMacros& IMacros::Null()
{
    static TNoMacros none;
    return none;
}
