#pragma once
// Texts kept inside one line of a stored file whose reader splits at some
// characters or trims the ends: those characters written as escape tags
// ("\3B"), read back by the escape-tag processor. Callers tag only the texts
// that need it and mark them, so that untagged texts, stored before tags
// existed, keep reading as they stand.

#include <QString>

// aText with every tag mark doubled and every character below 0x20, every
// ";" and '"', and a blank at either end as its hex tag.
QString TagText(const QString& aText);
// The text that TagText wrote. Raises Exception "Unknown tag in string
// ..." for a text that no writer gave.
QString UntagText(const QString& aTagged);
