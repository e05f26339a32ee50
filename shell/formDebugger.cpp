/*
 * Appends timing and info lines to a plain-text memo. Start and StartEx record a start time from
 * the millisecond clock, and Stop or StopEx measure from it; StopEx keeps only the longest time,
 * which ShowValue reports.
 */
#include "shell/formDebugger.h"

#include "core/Format.h"
#include "platform/Clock.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TDebugger::TDebugger() : TRegisteredInstance(this)
{
    setObjectName(QStringLiteral("Debugger"));
    setWindowTitle(QStringLiteral("Debugger"));
    resize(338, 375);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TDebugger::AddLine(const QString& sLine)
{
    Memo1->appendPlainText(sLine);
}

qint64 TDebugger::ElapsedMs()
{
    fliTimeCountCurrent = Clock().NowMs();
    // Divides by the tick frequency, which stays 1, so the result is in milliseconds.
    return (fliTimeCountCurrent - fliTimeCountStart) / fliTimeCountFrequency;
}

void TDebugger::MsgX(const QString& sText)
{
    AddLine(QStringLiteral("Msg: ") + sText);
}

void TDebugger::Start(const QString& sText)
{
    AddLine(QStringLiteral("Start: ") + sText);
    fliTimeCountStart = Clock().NowMs();
}

void TDebugger::Stop(const QString& sText)
{
    const qint64 ms = ElapsedMs();
    AddLine(QStringLiteral("Stop: ") + Format(QStringLiteral("%s [%d]"), {sText, ms}));
}

void TDebugger::StartEx(const QString& sText)
{
    fsText = sText;
    fliTimeCountStart = Clock().NowMs();
}

void TDebugger::StopEx()
{
    const qint64 ms = ElapsedMs();
    // Keeps the maximum over all StartEx/StopEx pairs, while fsText holds the label from the last
    // StartEx.
    if (ms > fiTime)
        fiTime = int(ms);
}

void TDebugger::ShowValue()
{
    AddLine(QStringLiteral("StopEx: ") + Format(QStringLiteral("%s [%d]"), {fsText, fiTime}));
}

void TDebugger::Info(const QString& sText)
{
    // Because Info is static, it goes through the registered instance, so calls made before the
    // debugger exists are dropped.
    TDebugger* debugger = Instance();
    if (!debugger)
        return;
    // An empty memo has no lines; each appended line adds one.
    const int lines = debugger->Memo1->document()->isEmpty() ? 0 : debugger->Memo1->document()->blockCount();
    // With three lines already in the memo, the new line is numbered 3.
    debugger->AddLine(Format(QStringLiteral("%.4d: Info \"%s\""), {lines, sText}));
}

void TDebugger::Info(const QString& sFormat, const FmtArgs& aArgs)
{
    Info(Format(sFormat, aArgs));
}
