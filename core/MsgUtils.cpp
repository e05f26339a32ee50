/*
 * Carries TMsg reports to the GUI thread, then to the TMsgClass sink, or to a message box when
 * there is no sink. Each entry builds its final text on the calling thread. It then hands
 * OnGuiThread a lambda holding copies of the level, id and text, which runs at once on the GUI
 * thread or is queued there from any other thread.
 */
#include "core/MsgUtils.h"

#include "core/Dialogs.h"
#include "core/Guarded.h"
#include "core/MsgClasses.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

// Runs aDeliver now on the GUI thread, or queues it there from any other
// thread: the sink and the boxes belong to the GUI thread.
template <class F>
void OnGuiThread(F&& aDeliver)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to hand over to, so the report runs on the
    // calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        // The deliverer is moved into the queued lambda, so its captured copies outlive this call.
        QMetaObject::invokeMethod(
            app, [d = std::forward<F>(aDeliver)]() mutable { guarded(d); }, Qt::QueuedConnection);
        return;
    }
    aDeliver();
}

void ShowBox(TMsgTypeId aType, const QString& aText)
{
    // Debug and trace get a prefix and an information box, and error and fatal share the error
    // box. Info, hint and none fall to the default information box.
    switch (aType) {
    case eDebug:
        Dialogs().MessageDlg(QStringLiteral("Debug: ") + aText, mtInformation, mbOK);
        break;
    case eTrace:
        Dialogs().MessageDlg(QStringLiteral("Trace: ") + aText, mtInformation, mbOK);
        break;
    case eWarning:
        Dialogs().MessageDlg(aText, mtWarning, mbOK);
        break;
    case eError:
    case eFatal:
        Dialogs().MessageDlg(aText, mtError, mbOK);
        break;
    default:
        Dialogs().MessageDlg(aText, mtInformation, mbOK);
        break;
    }
}

} // namespace

QString TMsg::StreamToHex(const QByteArray& aStream)
{
    return QString::fromLatin1(aStream.toHex(' ').toUpper());
}

QString TMsg::WithStream(const QString& aText, const QByteArray* aStream)
{
    if (!aStream)
        return aText;
    return aText + QStringLiteral(" \"") + StreamToHex(*aStream) + QLatin1Char('"');
}

// This id form goes through TMsgClass's override of NewMsg, so Level and OnMsgNotice apply to it.
void TMsg::Report(TMsgTypeId aType, const QString& aText, quint32 aId)
{
    OnGuiThread([aType, aText, aId] {
        if (TMsgClass* sink = TMsgClass::GetSingleton())
            sink->NewMsg(aType, aId, aText);
        else
            ShowBox(aType, aText);
    });
}

void TMsg::Report(TMsgTypeId aType, const QString& aText, quint8 aUnit, quint8 aMethode, quint8 aParam)
{
    OnGuiThread([=] {
        // The byte-wise form goes straight to OnNewMsg, past Level and OnMsgNotice.
        if (TMsgClass* sink = TMsgClass::GetSingleton())
            sink->NewMsg(aType, aUnit, aMethode, aParam, aText);
        else
            ShowBox(aType, aText);
    });
}

void TMsg::Event(const void* aSender, TMsgTypeId aType, const QString& aText, const QByteArray* aStream,
                 quint32 aId)
{
    // The stream is read here, before the hand-over, so the queued call keeps no pointer into the
    // caller's data.
    const QString text = WithStream(Format(QStringLiteral("[%p] %s"), {aSender, aText}), aStream);
    OnGuiThread([aType, text, aId] {
        // Without a sink this uses an mtCustom box, not ShowBox's choice by level.
        if (TMsgClass* sink = TMsgClass::GetSingleton())
            sink->NewMsg(aType, aId, text);
        else
            Dialogs().MessageDlg(text, mtCustom, mbOK);
    });
}
