#pragma once
// A developer's timing log: lines of timing and information written into a
// memo. The program creates it at start and keeps it hidden.
#include "core/Format.h"
#include "core/Singleton.h"

#include <QString>
#include <QWidget>

class QPlainTextEdit;

class TDebugger : public QWidget, public TRegisteredInstance<TDebugger> {
    Q_OBJECT

public:
    TDebugger();

    void MsgX(const QString& sText);
    void Start(const QString& sText);
    void Stop(const QString& sText);
    void StartEx(const QString& sText);
    void StopEx();
    void ShowValue();

    // Write into the debugger window when it exists; nothing otherwise.
    static void Info(const QString& sText);
    static void Info(const QString& sFormat, const FmtArgs& aArgs);

    QPlainTextEdit* Memo1 = nullptr;

private:
    void AddLine(const QString& sLine);
    qint64 ElapsedMs();

    // The clock counts milliseconds: one tick per millisecond.
    qint64 fliTimeCountFrequency = 1;
    qint64 fliTimeCountStart = 0;
    qint64 fliTimeCountCurrent = 0;
    int fiTime = 0;
    QString fsText;
};
