/*
 * Turns an escaped exception into the standard error box. HandleException drops EAbort silently
 * and takes the text from Message, what() or a fixed fallback. It shows that text through the
 * dialog seam, queuing it to the application object when called off its thread.
 */
#include "core/Guarded.h"

#include "core/Dialogs.h"
#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

QString ExceptionText(std::exception_ptr aEx)
{
    try {
        std::rethrow_exception(aEx);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception.");
    }
}

void ShowExceptionBox(const QString& aText)
{
    try {
        Dialogs().MessageDlg(aText, mtError, mbOK);
    } catch (...) {
        // A failing box must not take the program down with it.
    }
}

} // namespace

void HandleException(std::exception_ptr aEx)
{
    if (!aEx)
        return;
    try {
        std::rethrow_exception(aEx);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    const QString text = ExceptionText(aEx);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The text is captured by value; the exception itself is not carried into the queued call.
        QMetaObject::invokeMethod(app, [text] { ShowExceptionBox(text); }, Qt::QueuedConnection);
        return;
    }
    ShowExceptionBox(text);
}
