#pragma once
// A single-line edit that can paint the characters outside a character set
// in a second colour, so that in a hex command every character that is no
// hex digit stands out. While the set is not active it is a plain edit.
// The colours go into the edit's own text layout, so they follow its
// scrolling, its selection and its caret.
#include <QColor>
#include <QLineEdit>

#include <bitset>

// Lifts a line edit's length limit (32,767 characters unless set): a text
// put into it, from a project or a selection, comes back whole.
void KeepAnyLength(QLineEdit* aEdit);

class TKivEditCsc : public QLineEdit {
    Q_OBJECT

public:
    using TCharSet = std::bitset<256>;

    explicit TKivEditCsc(QWidget* aOwner = nullptr);

    // The characters painted normally: "0"-"9", "A"-"F", "a"-"f" by default.
    const TCharSet& CharSet() const { return FCharSet; }
    void SetCharSet(const TCharSet& aCharSet);
    static TCharSet HexCharSet();
    // The colour of the other characters: the grey of disabled text by default.
    QColor CharColor() const { return FCharColor; }
    void SetCharColor(const QColor& aColor);
    bool CharSetActive() const { return FbCharSetActive; }
    void SetCharSetActive(bool aValue);

    // Whether aChar is painted normally.
    bool InCharSet(QChar aChar) const { return aChar.unicode() < 256 && FCharSet.test(aChar.unicode()); }

private:
    // Hands the colour runs of the current text to the edit's layout.
    void PaintText();

    TCharSet FCharSet;
    QColor FCharColor;
    bool FbCharSetActive = false;
};
