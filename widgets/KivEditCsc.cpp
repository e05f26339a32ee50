/*
 * A line edit that greys each run of characters outside its character set by passing the runs as
 * text formats to its own input method handling; it recomputes them when the text, set, colour or
 * active flag changes.
 */
#include "widgets/KivEditCsc.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <limits>

void KeepAnyLength(QLineEdit* aEdit)
{
    // Raises QLineEdit's default length limit to the largest int.
    aEdit->setMaxLength(std::numeric_limits<int>::max());
}

TKivEditCsc::TKivEditCsc(QWidget* aOwner)
    : QLineEdit(aOwner), FCharSet(HexCharSet()), FCharColor(palette().color(QPalette::Disabled, QPalette::Text))
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (FbCharSetActive)
            PaintText();
    });
}

TKivEditCsc::TCharSet TKivEditCsc::HexCharSet()
{
    TCharSet set;
    // Sets one bit per character code across each inclusive range, '0' to '9', 'A' to 'F' and 'a'
    // to 'f', 22 bits in all.
    for (const char* range : {"09", "AF", "af"}) {
        for (int c = range[0]; c <= range[1]; ++c)
            set.set(size_t(c));
    }
    return set;
}

void TKivEditCsc::SetCharSet(const TCharSet& aCharSet)
{
    FCharSet = aCharSet;
    if (FbCharSetActive)
        PaintText();
}

void TKivEditCsc::SetCharColor(const QColor& aColor)
{
    FCharColor = aColor;
    if (FbCharSetActive)
        PaintText();
}

void TKivEditCsc::SetCharSetActive(bool aValue)
{
    FbCharSetActive = aValue;
    // Runs even when switched off, sending an empty format list.
    PaintText();
}

void TKivEditCsc::PaintText()
{
    // Formats given with an input method event without text are kept by
    // the edit's layout for its own text; positions count from the caret.
    QList<QInputMethodEvent::Attribute> attributes;
    if (FbCharSetActive) {
        QTextCharFormat grey;
        grey.setForeground(FCharColor);
        const QString text = this->text();
        const int caret = cursorPosition();
        for (qsizetype i = 0; i < text.size();) {
            if (InCharSet(text[i])) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < text.size() && !InCharSet(text[end]))
                ++end;
            // Start is relative to the caret: for "1G2" with the caret at 3 and G failing
            // InCharSet, the run spans 1 to 2, giving start -2 and length 1.
            attributes.append({QInputMethodEvent::TextFormat, int(i) - caret, int(end - i), grey});
            i = end;
        }
    }
    QInputMethodEvent event(QString(), attributes);
    inputMethodEvent(&event);
    update();
}
