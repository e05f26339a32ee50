#pragma once
// What counts as the user editing a field, for the fields whose edits mark
// the project modified: text typed, Backspace, Delete, cut, paste, undo and
// redo, whether by key, by the main window's edit commands or by an input
// method. A key that changes no text is no edit: modifiers, cursor and
// function keys, Enter, shortcuts of actions, and keys the field refuses.
// Neither is text the program sets.
#include <functional>

class QLineEdit;

// Calls aOnEdit after each edit of aEdit's text by the user, while aEdit
// lives. Exceptions from aOnEdit end in the standard exception box.
void OnUserEdit(QLineEdit* aEdit, std::function<void()> aOnEdit);
