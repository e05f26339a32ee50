#pragma once
// A run of bytes seen as strings each preceded by a one-byte length, and
// its display text: every string in "[...]", a quoted "]" kept inside.
#include "core/DataUtils.h"

#include <QString>
#include <QStringList>

class TStringLengthPrefixed {
public:
    TStringLengthPrefixed() = default;

    // Reads a display text; a string still open at the end is dropped.
    void Load(const QString& aConfigText);
    // Reads length-prefixed bytes from the start; a zero length is skipped,
    // a string cut off by the end is dropped.
    void Load(TMemoryStream& aMS);
    // Every string as its length byte followed by its characters.
    QString ReadStrStream() const;
    // Every string as "[%s]".
    QString ReadDisplayStr() const;

    const QStringList& Strings() const { return fStrings; }

private:
    // Skips an empty string; raises `Exception` for one longer than the maximum.
    void AddString(const QString& aText);

    QStringList fStrings;
    quint32 fnMaxLength = 255;
    QChar fcStart = QLatin1Char('[');
    QChar fcEnd = QLatin1Char(']');
    QChar fcQuotation = QLatin1Char('"');
};
