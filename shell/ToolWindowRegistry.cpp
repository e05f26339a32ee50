/*
 * Keeps the tool window entries in a vector in the order they were added, each paired with a
 * QPointer to its window, so a destroyed window reads as null. Lookups by component name take the
 * first entry that matches.
 */
#include "shell/ToolWindowRegistry.h"

#include <algorithm>

void TToolWindowRegistry::Add(TEntry aEntry)
{
    fWindows.push_back({std::move(aEntry), nullptr});
}

void TToolWindowRegistry::CreateWindows()
{
    for (TJoined& joined : fWindows) {
        // Skips windows that already exist and entries without a factory. Because Form is a
        // QPointer, a window destroyed since it was made reads as null and is made again here.
        if (!joined.Form && joined.Entry.Factory) {
            joined.Form = joined.Entry.Factory();
            Q_ASSERT(!joined.Form || joined.Form->objectName() == joined.Entry.ComponentName);
        }
    }
}

void TToolWindowRegistry::Replace(const QString& aComponentName, TDockingFormBase* aForm)
{
    for (TJoined& joined : fWindows) {
        // Every entry with that name gets aForm, not only the first one.
        if (joined.Entry.ComponentName == aComponentName)
            joined.Form = aForm;
    }
}

TDockingFormBase* TToolWindowRegistry::Find(const QString& aComponentName) const
{
    for (const TJoined& joined : fWindows) {
        if (joined.Entry.ComponentName == aComponentName)
            return joined.Form.data();
    }
    return nullptr;
}

QList<TDockingFormBase*> TToolWindowRegistry::LoadOrder() const
{
    std::vector<const TJoined*> sorted;
    for (const TJoined& joined : fWindows)
        sorted.push_back(&joined);
    // stable_sort keeps entries with the same LoadOrder in the order they were added. Entries
    // whose window is null are left out in the loop below.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TJoined* a, const TJoined* b) { return a->Entry.LoadOrder < b->Entry.LoadOrder; });
    QList<TDockingFormBase*> forms;
    for (const TJoined* joined : sorted) {
        if (joined->Form)
            forms.append(joined->Form.data());
    }
    return forms;
}

const TToolWindowRegistry::TEntry* TToolWindowRegistry::Entry(const QString& aComponentName) const
{
    for (const TJoined& joined : fWindows) {
        if (joined.Entry.ComponentName == aComponentName)
            return &joined.Entry;
    }
    return nullptr;
}

QList<const TToolWindowRegistry::TEntry*> TToolWindowRegistry::Entries() const
{
    QList<const TEntry*> entries;
    for (const TJoined& joined : fWindows)
        entries.append(&joined.Entry);
    return entries;
}
