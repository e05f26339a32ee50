/*
 * Sets up the log window and log file in the constructor, then hooks LogMessage into the message
 * sink. From then on every message becomes one line in the file and, while the window is shown,
 * one line in the memo.
 */
#include "shell/formLogging.h"

#include "core/AppPaths.h"
#include "core/Dialogs.h"
#include "core/Exceptions.h"
#include "core/Guarded.h"
#include "core/IniFileIo.h"
#include "core/LogFile.h"
#include "core/MsgClasses.h"
#include "core/MsgUtils.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmLogging::TfrmLogging(const TIniFileIo& aIni, std::function<QDateTime()> aNow, QWidget* aParent)
    : QWidget(aParent, Qt::Window), fNow(std::move(aNow))
{
    setObjectName(QStringLiteral("frmLogging"));
    setWindowTitle(QStringLiteral("Debug Output"));
    resize(403, 267);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo keeps at most cMaxMemoLines lines and drops the oldest beyond that.
    Memo1->setMaximumBlockCount(cMaxMemoLines);
    layout->addWidget(Memo1);
    hide();

    QString fallback;
    if (aIni.FbLogOn) {
        QString name = ChangeFileExt(AppPaths::ExeName(), QStringLiteral(".log"));
        const QString dir = AppPaths::WritableDir();
        // The file moves to the data folder only when that folder differs from the executable's
        // folder, and only then is the move reported.
        if (dir != AppPaths::AppDir()) {
            name = dir + QLatin1Char('/') + ExtractFileName(name);
            fallback = name;
        }
        try {
            auto file = std::make_unique<TLogFile>();
            file->FNow = fNow;
            file->SetFileName(name);
            file->SetReleaseAlways(true);
            file->SetAutoOpen(true);
            file->SetFileSize(cMaxFileSize);
            fFile = std::move(file);
        } catch (const Exception& e) {
            ReportFailure(e.Message());
        }
    }

    // This is read before CreateSingleton, so the destructor releases the sink only when this
    // window caused it to be made.
    fbOwnsSink = TMsgClass::GetSingleton() == nullptr;
    TMsgClass* sink = TMsgClass::CreateSingleton();
    sink->SetOnNewMsg([this](const void* aSender, TMsgId aId, const QString& aText) {
        LogMessage(aSender, aId, aText);
    });
    sink->SetLevel(eDebug);
    TMsg::Info(QStringLiteral("Application %s V%s"), {QStringLiteral("Trovik"), QStringLiteral("3.11.18 ")}, 0);
    // The folder note is logged only if the log file was set up.
    if (!fallback.isEmpty() && fFile)
        TMsg::Info(QStringLiteral("The program's folder is read-only: the log is \"%s\"."), {fallback}, 0);
}

TfrmLogging::~TfrmLogging()
{
    TMsg::Info(QStringLiteral("Application Closed"), 0);
    if (TMsgClass* sink = TMsgClass::GetSingleton()) {
        // The callback is cleared before any release, so the sink no longer calls into this
        // window.
        sink->SetOnNewMsg({});
        if (fbOwnsSink)
            TMsgClass::ReleaseSingleton();
    }
}

QString TfrmLogging::FileName() const
{
    return fFile ? fFile->FileName() : QString();
}

void TfrmLogging::LogMessage(const void*, TMsgId aId, const QString& aText)
{
    // Each line is stamped with fNow, the clock given to the constructor.
    const QString line = LogMessageLine(aId.TypeNo(), aText, fNow());
    if (fFile) {
        // Whoever reported the message goes on whatever the file does.
        try {
            fFile->AppendData(line + QStringLiteral("\r\n"));
        } catch (const Exception& e) {
            ReportFailure(e.Message());
        } catch (...) {
            ReportFailure(QStringLiteral("The log file could not be written."));
        }
    }
    // Lines that arrive while the window is hidden reach only the file, never the memo.
    if (isVisible())
        Memo1->appendPlainText(line);
}

void TfrmLogging::ReportFailure(const QString& aText)
{
    // std::exchange sets the flag and returns its old value, so only the first failure is
    // reported.
    if (std::exchange(fbFailureReported, true))
        return;
    // Not inside the report of the message that failed.
    QMetaObject::invokeMethod(
        this, [aText] { guarded([&] { Dialogs().MessageDlg(aText, mtError, mbOK); }); }, Qt::QueuedConnection);
}
