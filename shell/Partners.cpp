/*
 * Null objects whose Insert and ShowModal do nothing. Each is a function-local static, so every
 * Null() call returns the same instance.
 */
#include "shell/Partners.h"

namespace {

class TNoRecentFiles final : public IRecentFiles {
public:
    void Insert(const QString&) override {}
};

class TNoAboutWindow final : public IAboutWindow {
public:
    void ShowModal() override {}
};

} // namespace

IAboutWindow& IAboutWindow::Null()
{
    static TNoAboutWindow none;
    return none;
}

IRecentFiles& IRecentFiles::Null()
{
    static TNoRecentFiles none;
    return none;
}
