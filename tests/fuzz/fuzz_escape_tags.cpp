// Escape tags as the program registers them, and a processor whose simple
// tags shadow hex tags, so that both the quick and the searching path run.
#include "FuzzSupport.h"

#include "core/EscTaggedString.h"
#include "core/EscTaggedStringAddOn.h"
#include "core/Exceptions.h"

namespace {

TEscTaggedString& Shadowing()
{
    static TEscTaggedString esc;
    static const bool filled = [] {
        esc.Add(QStringLiteral("\\CR"), QStringLiteral("\r"));
        esc.Add(QStringLiteral("\\41"), QStringLiteral("[41]"));
        esc.Add(QStringLiteral("\\C"), QStringLiteral("c"));
        esc.Add(QStringLiteral("\\LONGTAG"), QString());
        esc.Add(std::make_unique<TTagFuncLength1>(QStringLiteral("\\L["), QLatin1Char(']')));
        return true;
    }();
    Q_UNUSED(filled);
    return esc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    RegisterTagFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString text = FuzzText(aData, aSize);
    try {
        TEscTaggedString::Transform(text);
    } catch (const Exception&) {
    }
    try {
        Shadowing().Process(text);
    } catch (const Exception&) {
    }
    // Every mark doubled: the text comes back as it was.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    for (TEscTaggedString* esc : {&TEscTaggedString::Instance(), &Shadowing()})
        FuzzCheck(esc->Process(escaped) == text, "doubled marks give the text back", text);
    const int code = aSize > 0 ? aData[0] : 0;
    const QString replaced = TEscTaggedString::ReplaceHexTag(text, code);
    FuzzCheck(replaced.size() <= text.size(), "replacing hex tags never lengthens", text);
    // The code's characters written as its tag come back, whatever marks
    // stand before them, unless the text holds that tag itself.
    bool typedTag = false;
    for (qsizetype i = 0; i + 2 < text.size() && !typedTag; ++i)
        typedTag = TEscTaggedString::HexTagValue(QStringView(text).mid(i, 3)) == code;
    if (!typedTag) {
        QString tagged = text;
        tagged.replace(QChar(code), QStringLiteral("\\%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
        FuzzCheck(TEscTaggedString::ReplaceHexTag(tagged, code) == text, "tagged characters come back", text);
    }
    TEscTaggedString::HexTagValue(text);
    return 0;
}
