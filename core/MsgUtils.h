#pragma once
// TMsg: reports messages with a level. With a sink (TMsgClass) they go to
// it; without one they are shown in a message box with an OK button.
// Reports from a thread other than the GUI thread are handed over to the
// GUI thread (queued) before the sink or a box is touched.
#include "core/Format.h"
#include "core/MsgTypes.h"

#include <QByteArray>
#include <QString>
#include <concepts>

// A byte stream argument: a (const) QByteArray pointer or nullptr, never an
// integer or a braced list (so {0} always means format arguments).
template <class S>
concept TMsgStreamArg = std::convertible_to<S, const QByteArray*> && !std::integral<S>;

class TMsg {
public:
    TMsg() = delete;

#define TROVIK_MSG_LEVEL(Name, Level)                                                                   \
    static void Name(const QString& aText, quint32 aId) { Report(Level, aText, aId); }                  \
    static void Name(const QString& aText, const FmtArgs& aArgs, quint32 aId)                           \
    {                                                                                                   \
        Report(Level, Format(aText, aArgs), aId);                                                       \
    }                                                                                                   \
    static void Name(const QString& aText, quint8 aUnit, quint8 aMethode, quint8 aParam)                \
    {                                                                                                   \
        Report(Level, aText, aUnit, aMethode, aParam);                                                  \
    }                                                                                                   \
    static void Name(const QString& aText, const FmtArgs& aArgs, quint8 aUnit, quint8 aMethode,         \
                     quint8 aParam)                                                                     \
    {                                                                                                   \
        Report(Level, Format(aText, aArgs), aUnit, aMethode, aParam);                                   \
    }
    TROVIK_MSG_LEVEL(Debug, eDebug)
    TROVIK_MSG_LEVEL(Trace, eTrace)
    TROVIK_MSG_LEVEL(Info, eInfo)
    TROVIK_MSG_LEVEL(Hint, eHint)
    TROVIK_MSG_LEVEL(Warning, eWarning)
    TROVIK_MSG_LEVEL(Error, eError)
    TROVIK_MSG_LEVEL(Fatal, eFatal)
#undef TROVIK_MSG_LEVEL

    // The text, a blank and the stream's hex text in double quotes (the text alone without a stream).
    static void Debug(const QString& aText, TMsgStreamArg auto aStream, quint32 aId)
    {
        Report(eDebug, WithStream(aText, static_cast<const QByteArray*>(aStream)), aId);
    }
    static void Debug(const QString& aText, TMsgStreamArg auto aStream, quint8 aUnit, quint8 aMethode,
                      quint8 aParam)
    {
        Report(eDebug, WithStream(aText, static_cast<const QByteArray*>(aStream)), aUnit, aMethode, aParam);
    }

    // "[%p] %s" of aSender and aText (plus the stream as above), with level
    // aType; without a sink a plain box.
    static void Event(const void* aSender, TMsgTypeId aType, const QString& aText, const QByteArray* aStream,
                      quint32 aId);

    // Each byte as two upper-case hex digits, separated by one blank.
    static QString StreamToHex(const QByteArray& aStream);

private:
    static QString WithStream(const QString& aText, const QByteArray* aStream);
    static void Report(TMsgTypeId aType, const QString& aText, quint32 aId);
    static void Report(TMsgTypeId aType, const QString& aText, quint8 aUnit, quint8 aMethode, quint8 aParam);
};
