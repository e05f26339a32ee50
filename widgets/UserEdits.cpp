#include "widgets/UserEdits.h"

#include "core/Guarded.h"

#include <QLineEdit>

void OnUserEdit(QLineEdit* aEdit, std::function<void()> aOnEdit)
{
    // The edit reports exactly the changes of its text that came from the
    // user, never those of setText or of keys that left the text as it was.
    QObject::connect(aEdit, &QLineEdit::textEdited, aEdit,
                     [onEdit = std::move(aOnEdit)](const QString&) { guarded(onEdit); });
}
