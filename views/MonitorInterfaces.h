#pragma once
// What the data distribution and the byte interpreter need of a monitor
// window: colours and styles as the settings and the byte interpreter hold
// them, the monitor commands and the monitor's batch/add/perform operations.
//
// Colours are TColor (core/ColorUtils.h): 0 is the monitor's neutral colour
// (its own colour for the grade), clNone stands for "no background".
#include "core/ColorUtils.h"
#include "core/DataGrades.h"
#include "core/FontStyles.h"

#include <QString>
#include <QStringView>
#include <span>

// Display commands sent to the hex, ANSI and text monitors; the ordinals
// are fixed (a monitor refuses 8 and above).
enum EMonitorCommands {
    emcOpenPort = 0,
    emcClosePort = 1,
    emcStopDisplay = 2,
    emcDisableGoWithBuffer = 3,
    emcContinueWithBuffer = 4,
    emcContinueWithoutBuffer = 5,
    emcNewCmd = 6,
    emcDeleteContent = 7,
};

// The user's stop and go commands of the monitors (acMonStop,
// acMonGoWithBuffer, acMonGoWithOutBuffer of the main window and of each
// monitor), carried from the monitors to the distribution.
enum EMonCtrl { mcStop, mcGoWithBuffer, mcGoWithOutBuffer };

// Where the texts of one grade and style begin in a run of joined texts.
struct TMonitorRunSpan {
    qsizetype Offset;
    EDataGrade Grade;
    TFontStyles Style;
};

class IMonitor {
public:
    virtual ~IMonitor() = default;
    // The one way text reaches a monitor. aColor 0 asks for the monitor's
    // colour of the grade; aBgColor clNone for no background.
    virtual void Add(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor,
                     TFontStyles aStyle, bool bImmediate) = 0;
    // Bracket one distribution pass. The distribution never nests them: a
    // distribution re-entered inside a pass joins the outer batch. An
    // implementation should still count nesting and only empty and write its
    // pending run at the outermost pair.
    virtual void BeginUpdate(int iNewTextLength) = 0;
    virtual void EndUpdate() = 0;
    virtual void Perform(EMonitorCommands aCommand) = 0;
    // Whether consecutive texts may come joined (what the monitor shows is
    // the same): the distribution then hands the monitor a pass's texts in
    // one AddRuns instead of a call per byte. Every text still comes before
    // anything else that the monitor is told or that writes to it.
    virtual bool TakesRuns() const { return false; }
    // Texts joined in aText: each span's texts run from its Offset to the
    // next span's (or the end), of one grade and style (aColor 0, no
    // background, not immediate). A span may be empty: it still tells the
    // grade (a line break between Rx and Tx). Valid only during the call.
    virtual void AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans)
    {
        for (size_t k = 0; k < aSpans.size(); ++k) {
            const qsizetype end = k + 1 < aSpans.size() ? aSpans[k + 1].Offset : aText.size();
            Add(aText.sliced(aSpans[k].Offset, end - aSpans[k].Offset).toString(), aSpans[k].Grade, 0, clNone,
                aSpans[k].Style, false);
        }
    }
};
