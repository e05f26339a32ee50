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
    // Whether consecutive texts of one grade and style may come joined in
    // one Add (what the monitor shows is the same): the distribution then
    // spares the monitor a call per byte. Every text still comes before
    // anything else that the monitor is told or that writes to it.
    virtual bool TakesRuns() const { return false; }
    // Those joined texts (aColor 0, no background, not immediate); valid
    // only during the call.
    virtual void AddRun(QStringView aText, EDataGrade aGrade, TFontStyles aStyle)
    {
        Add(aText.toString(), aGrade, 0, clNone, aStyle, false);
    }
};
