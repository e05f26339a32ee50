#pragma once
// Value and string terms as the byte interpreter completes them, for the
// tests of what keeps their values.
#include "decode/InterpreterTerms.h"

#include <QByteArray>
#include <memory>

// Every byte reads as the Latin-1 character of its code.
struct TLatin1Texts final : IByteAssignmentTexts {
    const QString& GetAnsi(int iIndex) override { return ByteCharText(quint8(iIndex)); }
    const QString& GetTxText(int) override { return fNone; }
    const QString& GetRxText(int) override { return fNone; }
    const QString fNone;

    static TLatin1Texts& Instance()
    {
        static TLatin1Texts texts;
        return texts;
    }
};

template <class T>
std::unique_ptr<T> FedTerm(std::unique_ptr<T> aTerm, const QByteArray& aBytes)
{
    aTerm->SetByteTexts(TLatin1Texts::Instance());
    for (const char c : aBytes)
        aTerm->Add(quint8(c));
    return aTerm;
}

// "%2u" with aValue.
inline std::unique_ptr<TITVarValNum> NumTerm(quint16 aValue)
{
    const char bytes[2] = {char(aValue >> 8), char(aValue & 0xFF)};
    return FedTerm(std::make_unique<TITVarValNum>(QStringLiteral("%2u"), 1, QStringLiteral(",")),
                   QByteArray(bytes, 2));
}

// "%s" with aText.
inline std::unique_ptr<TITVarStrSz> StrTerm(const QByteArray& aText)
{
    return FedTerm(std::make_unique<TITVarStrSz>(), aText + QByteArray(1, '\0'));
}

// "%a" with aLength bytes.
inline std::unique_ptr<TITVarStrArray> LongTerm(int aLength)
{
    return FedTerm(std::make_unique<TITVarStrArray>(QStringLiteral("%a")),
                   QByteArray(1, char(aLength >> 8)) + QByteArray(1, char(aLength & 0xFF)) +
                       QByteArray(aLength, 'x'));
}
