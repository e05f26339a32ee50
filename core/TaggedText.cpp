#include "core/TaggedText.h"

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
            static const char kDigits[] = "0123456789ABCDEF";
            out += QLatin1Char('\\');
            out += QLatin1Char(kDigits[u >> 4]);
            out += QLatin1Char(kDigits[u & 0xF]);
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
