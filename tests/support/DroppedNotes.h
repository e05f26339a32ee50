#pragma once
// What a display was shown of a bounded port's traffic: its data items, and
// the notes of losses, read from the comment items between.
#include "core/PortDataItems.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

class TShownItems {
public:
    qint64 Data = 0;
    // Data bytes the notes of a display that fell behind name, and those
    // notes.
    qint64 Noted = 0;
    int Notes = 0;
    // Such notes with no data item between them and the note before.
    int AdjacentNotes = 0;
    // Data bytes a stopped display dropped, and datagrams the system
    // dropped, as their notes name them.
    qint64 StoppedNoted = 0;
    qint64 DatagramsNoted = 0;
    // Those notes of datagrams.
    int DatagramNotes = 0;
    // Notes of any kind that follow one of their kind with only notes
    // between.
    int SameKindSideBySide = 0;

    // Items in the order the display takes them.
    void Add(const QByteArray& aItems)
    {
        static const QRegularExpression note(QStringLiteral(
            "\\[(\\d+) (bytes|datagrams) dropped(?: by the system)?: the display (fell behind|was stopped)\\]$"));
        for (qsizetype at = 0; at + PortDataItems::cItemSize <= aItems.size(); at += PortDataItems::cItemSize) {
            const TPortItem item = PortDataItems::DecodeItem(aItems.constData() + at);
            if (item.Tag != pitComment) {
                ++Data;
                fbNoteLast = false;
                fComment.clear();
                fKinds.clear();
                continue;
            }
            fComment += QChar(item.Byte);
            if (item.Byte != ']')
                continue;
            const QRegularExpressionMatch m = note.match(fComment);
            if (!m.hasMatch())
                continue;
            const qint64 count = m.captured(1).toLongLong();
            fComment.clear();
            const QString kind = m.captured(2) + m.captured(3);
            SameKindSideBySide += fKinds.contains(kind);
            fKinds << kind;
            if (m.captured(2) == QLatin1String("datagrams")) {
                DatagramsNoted += count;
                ++DatagramNotes;
            } else if (m.captured(3) == QLatin1String("was stopped")) {
                StoppedNoted += count;
            } else {
                Noted += count;
                ++Notes;
                AdjacentNotes += fbNoteLast;
                fbNoteLast = true;
            }
        }
    }

private:
    QString fComment;
    // The kinds of the notes since the last data item.
    QStringList fKinds;
    bool fbNoteLast = false;
};
