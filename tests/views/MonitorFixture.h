/*
 * Docks text monitors into a main window of their own and reads back what they show. SetUp
 * releases the settings singletons, sets the colours and texts the monitor uses on the
 * initialization singleton, and only then makes the host window and its first monitor. Rx, Tx and
 * Comment feed that monitor through Add. Runs turns its rich text into TRun values that tests
 * compare against runs built with MakeRun from the same colour constants.
 */
#pragma once
// Monitors docked in a window of their own, with the text they show read
// back as runs of equal format; for the tests of the monitor and of the
// distribution that feeds it.
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// The colours NewMonitor gives every monitor and SetUp gives comments, so expected runs are built
// from the same values.
constexpr TColor cRx = clBlue;
constexpr TColor cTx = clRed;
constexpr TColor cComment = clGreen;

// A written run: its text ("\n" for line breaks), colour and style.
struct TRun {
    QString Text;
    QColor Color;
    bool Bold = false;
    bool Italic = false;
    QColor Background;
    // Compares all five fields; Runs also uses it with Text copied over to test whether only the
    // format matches.
    bool operator==(const TRun& o) const
    {
        return Text == o.Text && Color == o.Color && Bold == o.Bold && Italic == o.Italic &&
               Background == o.Background;
    }
};

// Lets gtest print a TRun on failure: line breaks written as \n, and the background only when it
// is a valid colour.
inline std::ostream& operator<<(std::ostream& os, const TRun& r)
{
    return os << "{'" << QString(r.Text).replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString() << "' "
              << r.Color.name().toStdString() << (r.Bold ? " bold" : "") << (r.Italic ? " italic" : "")
              << (r.Background.isValid() ? " on " + r.Background.name().toStdString() : std::string()) << "}";
}

inline TRun MakeRun(const QString& aText, TColor aColor, bool aBold = false, bool aItalic = false, TColor aBg = clNone)
{
    return {aText, TColorToQColor(aColor), aBold, aItalic, TColorToQColor(aBg)};
}

struct MonitorFixture : ::testing::Test {
    std::unique_ptr<QMainWindow> host;
    TfrmMonitor* mon = nullptr;

    void SetUp() override
    {
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
        TIniFileIo& ini = TIniFileIo::Instance();
        ini.FCommentColor = cComment;
        ini.FsPortOpenedText = QStringLiteral("\nPort opened\n");
        ini.FsPortClosedText = QStringLiteral("\nPort closed\n");
        ini.FsStopText = QStringLiteral("<stop>");
        ini.FsGoWBText = QStringLiteral("<go with buffer>");
        ini.FsGoWoBText = QStringLiteral("<go without buffer>");
        ini.FMonBackgroundRunColor = clWhite;
        ini.FMonBackgroundStopColor = clSilver;
        host = std::make_unique<QMainWindow>();
        host->setDockOptions(QMainWindow::AllowNestedDocks);
        mon = NewMonitor(QStringLiteral("Text Monitor"));
        host->resize(800, 600);
        host->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The monitors are children of host, so resetting it deletes them too and leaves mon
        // dangling until the next SetUp.
        host.reset();
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }

    TfrmMonitor* NewMonitor(const QString& aTitle)
    {
        // Parented to host, which owns and deletes it; several monitors can be docked side by side
        // in the right area.
        auto* m = new TfrmMonitor(host.get());
        m->SetTitle(aTitle);
        m->SetRxColor(cRx);
        m->SetTxColor(cTx);
        host->addDockWidget(Qt::RightDockWidgetArea, m);
        m->show();
        return m;
    }

    void Rx(const QString& t) { mon->Add(t, edgRxData, 0, clNone, {}, false); }
    void Tx(const QString& t) { mon->Add(t, edgTxData, 0, clNone, {}, false); }
    // Comments are written in bold; bImmediate is passed through unchanged.
    void Comment(const QString& t, bool bImmediate = false) { mon->Add(t, edgComment, 0, clNone, fsBold, bImmediate); }

    // The text area as runs of equal format, soft rows joined; a line break
    // has no format of its own and joins the run before it.
    static std::vector<TRun> Runs(TfrmMonitor* m)
    {
        std::vector<TRun> runs;
        QString breaks;
        // A new run takes any breaks held back before it, then merges into the last run if every
        // field but the text is equal.
        auto add = [&](const QString& text, const TMonitorTextFormat& f) {
            TRun r{breaks + text, f.Color, f.Bold, f.Italic, f.Background};
            breaks.clear();
            if (!runs.empty()) {
                TRun& last = runs.back();
                TRun probe = r;
                probe.Text = last.Text;
                if (probe == last) {
                    last.Text += r.Text;
                    return;
                }
            }
            runs.push_back(r);
        };
        // Example: "ab" then "\ncd", both blue, splits the second into "" and "cd". The break goes
        // onto "ab", and "cd" then merges, giving one run "ab\ncd".
        for (const auto& run : m->RichEdit->TextRuns(0, m->RichEdit->CharacterCount() - 1)) {
            const QStringList lines = run.Text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    // Breaks before any text have no run to join yet, so they wait in breaks and
                    // go in front of the first run.
                    if (runs.empty())
                        breaks += QLatin1Char('\n');
                    else
                        runs.back().Text += QLatin1Char('\n');
                }
                // Empty pieces add no run, so a break never starts a run or takes a format of its
                // own.
                if (!lines[i].isEmpty())
                    add(lines[i], run.Format);
            }
        }
        return runs;
    }
    std::vector<TRun> Runs() const { return Runs(mon); }
    QString Text() const { return mon->RichEdit->PlainText(); }
};

}  // namespace
