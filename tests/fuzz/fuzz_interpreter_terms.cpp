// The byte interpreter: a term string (the input up to its first NUL,
// UTF-8) and the data bytes after it, through Init and Add.
#include "FuzzSupport.h"

#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "decode/ByteInterpreter.h"
#include "decode/StreamUtils.h"
#include "platform/Clock.h"

namespace {

// Each byte its own character.
class TCharTexts : public IByteAssignmentTexts {
public:
    // Each getter returns the text for its index taken as a byte, so index 256 gives the same text
    // as index 0.
    const QString& GetAnsi(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetTxText(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetRxText(int i) override { return ByteCharText(quint8(i)); }
};

// Every macro key starts a macro; a key id must be a byte.
class TKeyedMacros : public IMacros {
public:
    bool Perform(const QString&) override { return false; }
    // Every key id in 0..255 counts as a started macro. Terms holds the current term string, so a
    // failed check reports it.
    bool Perform(int iKeyId) override
    {
        FuzzCheck(iKeyId >= 0 && iKeyId <= 255, "a macro key id is a byte", Terms);
        return true;
    }
    QString ReplaceDefines(const QString& sLine) const override { return sLine; }
    QString Terms;
};

// A fixed moment for the time-stamp terms.
class TFixedDate : public IClock {
public:
    // A fixed local time makes the time-stamp terms produce the same text for every input.
    qint64 NowMs() const override { return 0; }
    QDateTime LocalDateTime() const override { return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7)); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    static TFixedDate date;
    // The clock is set once for the whole run; date is static, so the pointer stays valid.
    SetClock(&date);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const auto [terms, data] = FuzzSplit(FuzzBytes(aData, aSize));
    const QString sTerms = QString::fromUtf8(terms);

    // The partner objects are static and shared by all inputs. Only keyed.Terms is refreshed below
    // for each input.
    static TCharTexts charTexts;
    static TKeyedMacros keyed;
    static TPartner<IMacros> macros(&keyed);
    static TPartner<IByteAssignmentTexts> byteTexts(&charTexts);
    keyed.Terms = sTerms;
    TInterpreterPartners partners;
    partners.Macros = &macros;
    partners.ByteTexts = &byteTexts;
    // A fresh interpreter is built for each input, so no state carries over from earlier inputs.
    TByteInterpreter interp(partners);
    QString texts;
    interp.OnUpdateTextMonitor = [&](const QString& aText, EDataGrade, TColor, TColor, TFontStyles, bool) {
        texts += aText;
    };
    // A value label is kept in the value monitor only when it is not empty.
    interp.OnUpdateValueMonitor = [&](const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) {
        texts += sLabel;
        if (aValue) {
            // What the value monitor keeps is a copy.
            TITVarValue copy(QStringLiteral("%x"), 1, QString());
            copy.Assign(*aValue);
            texts += copy.AsDec() + copy.AsNum() + copy.AsChar() + copy.AsHex();
        }
        bMonitor = !sLabel.isEmpty();
    };

    try {
        const QString shown = interp.Init(sTerms);
        // An interpreter still active after Init is waiting for data bytes, so it must not have
        // shown any text yet.
        FuzzCheck(!interp.Active() || shown.isEmpty(), "a waiting term string shows nothing at once", sTerms);
    } catch (const Exception&) {
        FuzzCheck(!interp.Active(), "a term string that raised leaves the interpreter idle", sTerms);
    }
    // Bytes are fed until the interpreter goes idle; the rest of the data is ignored.
    for (const char b : data) {
        if (!interp.Active())
            break;
        try {
            interp.Add(quint8(b));
        } catch (const Exception&) {
            FuzzCheck(!interp.Active(), "a term that raised leaves the interpreter idle", sTerms);
        }
    }
    // An idle interpreter must refuse a byte with message 060114. If Add returns instead, the
    // failing check runs; any other Exception type escapes the handler.
    if (!interp.Active()) {
        try {
            interp.Add(0);
            FuzzCheck(false, "a byte while idle raises", sTerms);
        } catch (const EMsg& e) {
            FuzzCheck(e.Id() == TMsgId(0x060114), "a byte while idle raises 060114", sTerms);
        }
    }
    // After a reset nothing may be waiting, and the term style must be back to underline.
    interp.Reset();
    FuzzCheck(!interp.Active(), "a reset leaves nothing waiting", sTerms);
    FuzzCheck(interp.TermStyle() == TFontStyles(fsUnderline), "a reset restores the term format", sTerms);
    return 0;
}
