#include "core/TaggedText.h"

#include "core/DataUtils.h"
#include "core/EscTaggedString.h"

QString TagText(const QString& aText)
{
    QString out;
    out.reserve(aText.size() + 8);
    const qsizetype last = aText.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = aText[i];
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (u < 0x20 || c == QLatin1Char(';') || c == QLatin1Char('"') ||
                   (u == 0x20 && (i == 0 || i == last))) {
            // The hex monitor's text of the byte is its two digits and a blank.
            out += QLatin1Char('\\');
            out += QStringView(ByteToHexText(quint8(u))).first(2);
        } else {
            out += c;
        }
    }
    return out;
}

QString UntagText(const QString& aTagged)
{
    // A processor of its own: the program's registered tags (length tags)
    // are for texts to send, not for stored ones.
    TEscTaggedString processor;
    return processor.Process(aTagged);
}
