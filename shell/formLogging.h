#pragma once
// The application log: a hidden window that hooks itself to the message
// sink and writes every message as one dated line with its level into the
// log file beside the executable when the initialization file switches
// logging on (in the data folder when the executable's folder is
// read-only). Writing never raises into whoever reported the message; a
// failure is shown once.
//
// The sink itself is the program's (main makes it first and frees it
// last, so that no message stops the user with a box); the log makes one
// only where none exists, and then frees it again.
#include "core/MsgTypes.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QPlainTextEdit;
class TIniFileIo;
class TLogFile;

class TfrmLogging : public QWidget {
    Q_OBJECT

public:
    static constexpr int cMaxFileSize = 512000;
    static constexpr int cMaxMemoLines = 1000;

    // aNow gives the local date and time of each line.
    TfrmLogging(const TIniFileIo& aIni, std::function<QDateTime()> aNow, QWidget* aParent = nullptr);
    ~TfrmLogging() override;

    // The log file, empty while logging is off.
    QString FileName() const;
    void LogMessage(const void* aSender, TMsgId aId, const QString& aText);

    QPlainTextEdit* Memo1 = nullptr;

private:
    void ReportFailure(const QString& aText);

    std::unique_ptr<TLogFile> fFile;
    std::function<QDateTime()> fNow;
    bool fbOwnsSink = false;
    bool fbFailureReported = false;
};
