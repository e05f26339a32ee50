#pragma once
// Expands escape tags in texts typed for sending: "\41" is the character
// with code 0x41, "\\" one backslash, and registered tags either stand for a
// fixed text or run a tag function on an argument ("\L[abc]").
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

// A tag with an argument that runs up to an end character.
class TTagFunction {
public:
    TTagFunction(const QString& aStartTag, QChar aEndChr);
    virtual ~TTagFunction();

    // Collects the characters of aText from aStartPos (counted from 1) up to
    // the first fcEnd into fsData; returns the position of that fcEnd, or 0
    // when there is none (fsData then holds the rest).
    int Parse(QStringView aText, int aStartPos);
    // The text that stands for fsData; the base returns fsData itself.
    virtual QString GetSubstitute();

    const QString& Tag() const { return FsTag; }
    const QString& Data() const { return fsData; }

protected:
    QChar fcEnd;
    QString FsTag;
    QString fsData;
};

class TEscTaggedString {
public:
    TEscTaggedString();
    ~TEscTaggedString();
    TEscTaggedString(const TEscTaggedString&) = delete;
    TEscTaggedString& operator=(const TEscTaggedString&) = delete;

    // The program's processor, created on first use without tags.
    static TEscTaggedString& Instance();
    // Frees the processor with its tag functions (tests).
    static void InstanceRelease();
    // Process() of the instance.
    static QString Transform(const QString& sData);

    // aText with every tag expanded in one pass. Raises Exception
    // "Unknown tag in string \"...\"!" on a tag it does not know.
    // Keeps no state between calls, so a tag function may call it again.
    QString Process(const QString& aText);

    // Registers a simple tag (aTag includes the mark).
    void Add(const QString& aTag, const QString& aSubstitute);
    // Registers a tag function under its tag; the processor owns it.
    void Add(std::unique_ptr<TTagFunction> aTagFunction);
    // Frees every tag function and forgets every tag.
    void ClearTags();

    // Replaces only the hex tags whose value is aCode; a mark directly
    // followed by another starts none, the last one of a run may. Raises
    // nothing.
    static QString ReplaceHexTag(const QString& aText, int aCode);

    // The mark read as "$" with the two characters after it as hex digits;
    // -1 when aTag is not a mark and two hex digits.
    static int HexTagValue(QStringView aTag);

    QChar TagMark() const { return FTagMark; }

private:
    struct TTagEntry {
        QString tag;
        std::unique_ptr<TTagFunction> function;  // none for a simple tag
        QString substitute;
    };
    struct TMatch {
        int length = 0;   // characters of the text taken by the tag
        int code = -1;    // >= 0: the substitute is this one character
        QString text;     // otherwise the substitute
    };

    TMatch ParseTag(QStringView r);
    TTagFunction* FindTagFunction(QStringView aTag) const;
    const QString* FindSubstitute(QStringView aTag) const;

    void NoteTag(const QString& aTag);

    QList<TTagEntry*> fTagList;  // owned
    qsizetype fMaxTagLength = 0;
    // Set when a registered tag of up to 3 characters could shadow a hex
    // tag: [c] for a second character c below 256, [256] for any other.
    std::array<bool, 257> fShortTagAfterMark{};
    QChar FTagMark;
};
