/*
 * Prepares one process for fuzzing and gives its targets a few shared helpers. FuzzInit builds a
 * private temporary folder and points the platform, the user option folders and the program folder
 * into it through environment variables. It then creates the requested application object, fixes
 * the default locale to US English and installs a dialog object that answers without a window and
 * counts each request. FuzzDir, FuzzWriteFile and FuzzReadFile work inside that folder, so
 * FuzzInit must run before them. FuzzFail ends the process so that both libFuzzer and the replay
 * report the broken rule.
 */
#include "FuzzSupport.h"

#include "core/AnsiCodec.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class TAnsweringDialogs : public IDialogs {
public:
    // A box that offers Yes is answered Yes; otherwise OK is answered if offered, else Cancel. For
    // example, mbYes | mbNo gives mrYes and mbOK | mbCancel gives mrOk.
    int MessageDlg(const QString&, EMsgDlgType, int aButtons, const QString&) override
    {
        ++fCount;
        if (aButtons & mbYes)
            return mrYes;
        return (aButtons & mbOK) ? mrOk : mrCancel;
    }
    // File and input requests are counted and answered as cancelled, leaving the string argument
    // untouched.
    bool OpenFileDialog(const TFileDialogOptions&, QString&) override { return ++fCount, false; }
    bool SaveFileDialog(const TFileDialogOptions&, QString&) override { return ++fCount, false; }
    bool InputQuery(const QString&, const QString&, QString&) override { return ++fCount, false; }
    int fCount = 0;
};

TAnsweringDialogs& Answering()
{
    static TAnsweringDialogs dialogs;
    return dialogs;
}

QTemporaryDir*& Dir()
{
    static QTemporaryDir* dir = nullptr;
    return dir;
}

} // namespace

void FuzzInit(EFuzzApp aApp)
{
    // A second call returns at once, so the folder, the environment and the application object are
    // set up only once per process.
    if (Dir())
        return;
    Dir() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/trovik-fuzz-XXXXXX"));
    // The QTemporaryDir removes its folder, and every file written into it, when it is deleted at
    // exit.
    std::atexit([] { delete Dir(); });
    const QByteArray path = Dir()->path().toLocal8Bit();
    // These are set before any application object exists, because Qt reads the platform choice
    // when the application starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("TROVIK_APP_DIR", path);
    // Static, because Qt's application object keeps the argc reference and the argv pointers for
    // its whole life.
    static int argc = 1;
    static char name[] = "trovik-fuzz";
    static char* argv[] = {name, nullptr};
    // Lives as long as the process: libFuzzer never returns to a caller.
    switch (aApp) {
    case EFuzzApp::Core:
        new QCoreApplication(argc, argv);
        break;
    case EFuzzApp::Gui:
        new QGuiApplication(argc, argv);
        break;
    case EFuzzApp::Widgets:
        new QApplication(argc, argv);
        break;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SetDialogs(&Answering());
}

QString FuzzDir()
{
    return Dir()->path();
}

QString FuzzWriteFile(const QString& aName, const QByteArray& aContent)
{
    const QString path = FuzzDir() + QLatin1Char('/') + aName;
    // Creates any subfolders that aName names; an open failure or a short write aborts through
    // FuzzFail.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aContent) != aContent.size())
        FuzzFail("the input file can be written", path);
    return path;
}

QByteArray FuzzReadFile(const QString& aPath)
{
    QFile f(aPath);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FuzzAnyText(const QByteArray& aBytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(aBytes);
    // One invalid UTF-8 sequence anywhere sends the whole input through AnsiToString instead. With
    // ConvertInitialBom, a leading U+FEFF stays in the text.
    return utf8.hasError() ? AnsiToString(aBytes) : text;
}

std::pair<QByteArray, QByteArray> FuzzSplit(const QByteArray& aInput)
{
    // Only the first NUL splits the input; "a\0b\0c" gives "a" and "b\0c".
    const qsizetype nul = aInput.indexOf('\0');
    if (nul < 0)
        return {aInput, QByteArray()};
    return {aInput.left(nul), aInput.mid(nul + 1)};
}

int FuzzDialogCount()
{
    return Answering().fCount;
}

void FuzzFail(const char* aRule, const QString& aDetail)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n%s\n", aRule, aDetail.toLocal8Bit().constData());
    std::fflush(stderr);
    // abort, not exit, so that a runner sees a crash rather than a normal return.
    std::abort();
}
