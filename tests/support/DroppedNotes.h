#pragma once
// What a display was shown of a bounded port's traffic: its data items, and
// the notes of data bytes dropped, read from the comment items between.
#include "core/PortDataItems.h"

#include <QRegularExpression>
#include <QString>

class TShownItems {
public:
    qint64 Data = 0;
    // Data bytes the notes name, and the notes.
    qint64 Noted = 0;
    int Notes = 0;
    // Notes with no data item between them and the note before.
    int AdjacentNotes = 0;

    // Items in the order the display takes them.
    void Add(const QByteArray& aItems)
    {
        static const QRegularExpression note(QStringLiteral("^\\[(\\d+) bytes dropped: the display fell behind\\]"));
        for (qsizetype at = 0; at + PortDataItems::cItemSize <= aItems.size(); at += PortDataItems::cItemSize) {
            const TPortItem item = PortDataItems::DecodeItem(aItems.constData() + at);
            if (item.Tag != pitComment) {
                ++Data;
                fbNoteLast = false;
                fComment.clear();
                continue;
            }
            fComment += QChar(item.Byte);
            const QRegularExpressionMatch m = note.match(fComment);
            if (!m.hasMatch())
                continue;
            Noted += m.captured(1).toLongLong();
            ++Notes;
            AdjacentNotes += fbNoteLast;
            fbNoteLast = true;
            fComment.clear();
        }
    }

private:
    QString fComment;
    bool fbNoteLast = false;
};
