// The dialog seam on Qt's own boxes: shown for real and answered from a
// timer as a user does, with keys.
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs aUser on the input box once it shows; aUser closes it. A box left
// open is rejected, and the watch ends after a while without a box, so no
// test waits on one.
void WhenInputBoxShows(const std::function<void(QInputDialog&)>& aUser)
{
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, aUser] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            poll->deleteLater();
            poll->stop();
            aUser(*box);
            if (box->isVisible()) {
                ADD_FAILURE() << "the input box was left open";
                box->reject();
            }
        } else if (deadline.hasExpired()) {
            ADD_FAILURE() << "no input box showed";
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

struct TInputCase {
    const char* Caption;
    const char* Prompt;
    QString Value;
};

} // namespace

TEST(QtDialogs, AnInputBoxShowsItsWholeTitlePromptAndValue)
{
    const TInputCase cases[] = {
        {"Set Remote Control", "Enter interface description:", QString()},
        {"Create Group", "Enter group name", QStringLiteral("Group")},
        {"A caption far longer than the prompt below it", "Name", QStringLiteral("x")},
        {"Value", "Text", QStringLiteral("a value much longer than the prompt and the caption of its box")},
    };
    for (const TInputCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        TQtDialogs dialogs;
        QString value = c.Value;
        WhenInputBoxShows([&](QInputDialog& aBox) {
            EXPECT_EQ(aBox.windowTitle(), c.Caption);
            // The caption in the window manager's bold beside the icon, the
            // three buttons and the margins of its title bar.
            QFont bold = aBox.font();
            bold.setBold(true);
            const QFontMetrics title(bold);
            EXPECT_GE(aBox.width(), title.horizontalAdvance(aBox.windowTitle()) + 5 * title.height());
            auto* label = aBox.findChild<QLabel*>();
            auto* edit = aBox.findChild<QLineEdit*>();
            if (!label || !edit) {
                ADD_FAILURE() << "no prompt or no edit";
                aBox.reject();
                return;
            }
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(c.Prompt));
            EXPECT_GE(edit->contentsRect().width(), edit->fontMetrics().horizontalAdvance(c.Value));
            EXPECT_EQ(edit->text(), c.Value);
            // The value comes selected: End keeps it.
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, QStringLiteral("!"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        EXPECT_TRUE(dialogs.InputQuery(c.Caption, c.Prompt, value));
        EXPECT_EQ(value, c.Value + QLatin1Char('!'));
    }
}

TEST(QtDialogs, AnInputBoxStaysOnTheScreenAndACancelKeepsTheValue)
{
    TQtDialogs dialogs;
    const QString preset(2000, QLatin1Char('w'));
    QString value = preset;
    WhenInputBoxShows([&](QInputDialog& aBox) {
        const QScreen* screen = aBox.screen();
        ASSERT_TRUE(screen);
        EXPECT_LE(aBox.width(), screen->availableGeometry().width());
        if (auto* edit = aBox.findChild<QLineEdit*>()) {
            QTest::keyClicks(edit, QStringLiteral("more"));
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(dialogs.InputQuery(QStringLiteral("Set Remote Control"), QStringLiteral("Enter interface description:"), value));
    EXPECT_EQ(value, preset);
}
