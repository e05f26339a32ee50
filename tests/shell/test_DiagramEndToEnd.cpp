// The diagram in the main window: made at start with its menu actions,
// joined as the interpreter's partner and the distribution's diagram,
// shown centred, and drawing the values that "%g" terms read from a
// serial port on a pseudo-terminal.
#include "core/Settings.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/MainWindowFixture.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/Pty.h"
#include "views/formDiagram.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// The same port number goes into the saved project and, with the pseudo-terminal's slave path,
// into TSerialDeviceOption, so opening port 49 reaches the pty.
constexpr int kCom = 49;

class DiagramInMainWindow : public MainWindowProjectTest {
protected:
    QString SerialProject(const QString& aTerms)
    {
        // Entry 0 is the "RxText" header and entries 1 to 256 stand for bytes 0 to 255, so byte
        // 0x02 sits at index 1 + 2 = 3.
        QStringList assignments(257);
        assignments[0] = QStringLiteral("RxText");
        // The terms go on byte 0x02, the byte that opens each frame written to the pty.
        assignments[1 + 0x02] = aTerms;
        TSetting& setting = TSetting::Instance();
        setting.SetByteAssigments(assignments.join(QStringLiteral("\r\n")));
        setting.SetInterfaceType(QStringLiteral("RS232"));
        setting.SetComPort(kCom);
        const QString project = fDir.File(QStringLiteral("diagram.zpf"));
        setting.SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
        EXPECT_TRUE(setting.Save(project));
        // The singleton is released once the file is saved, so the project reaches the window only
        // through the command line.
        TSetting::InstanceRelease();
        return project;
    }
};

TEST_F(DiagramInMainWindow, JoinsAtStartWithItsMenuAndLeavesWhenItGoes)
{
    auto frm = Create();
    QCoreApplication::processEvents();
    auto* diagram = frm->ToolWindows().Window<TfrmDiagram>(ToolWindowNames::Diagram);
    ASSERT_NE(diagram, nullptr);
    // The diagram exists from start-up but stays hidden until acDiagramShow runs.
    EXPECT_TRUE(diagram->isHidden());
    EXPECT_TRUE(frm->Partners().Diagram.Joined());
    const QList<QAction*> entries = frm->Actions().mnuDiagram->actions();
    EXPECT_TRUE(entries.contains(diagram->acResetBuffer));
    EXPECT_TRUE(entries.contains(diagram->acSetMarker));

    frm->show();
    frm->Actions().acDiagramShow->trigger();
    EXPECT_TRUE(diagram->Visible());
    // Centred across the main window: for a main window 800 wide and a diagram 400 wide, x is the
    // main window's x plus 200.
    EXPECT_EQ(diagram->x(), frm->x() + (frm->width() - diagram->width()) / 2);

    // Term commands reach it through the distribution.
    frm->Distribution().ByteInterpreterTermCommand(nullptr, etDiagramMark);
    // A mark followed by a trigger must leave rfAutoMark on raster 0.
    frm->Distribution().ByteInterpreterTermCommand(nullptr, etDiagramTrigger);
    EXPECT_EQ(diagram->DataBuffer().GetRasterFlag(0), rfAutoMark);

    delete diagram;
    // Deleting the diagram unjoins it; the trigger that follows must then reach no diagram.
    EXPECT_FALSE(frm->Partners().Diagram.Joined());
    frm->Distribution().ByteInterpreterTermCommand(nullptr, etDiagramTrigger);
}

TEST_F(DiagramInMainWindow, ValuesArrivingOnAPseudoTerminalDrawALine)
{
    // Three diagram channels, with channel 2 coloured so that its line can be picked out by
    // colour.
    fDir.Write(QStringLiteral("trovik.ini"), "[Diagram Channel]\r\nCount=3\r\nColor2=$0000FF\r\n");
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    // Each frame is 0x02 followed by two bytes that "%2g" reads as one value.
    const QString project = SerialProject(QStringLiteral("%2g%>"));

    auto frm = Create();
    frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    // "+OpenPort" opens the project's port once it is loaded; the wait lasts until the port object
    // exists.
    ASSERT_TRUE(ProcessEventsUntil([&] { return frm->PortLifecycle().Port() != nullptr; }));
    ASSERT_EQ(frm->PortLifecycle().Port()->Status(), 1);
    frm->show();
    frm->Actions().acDiagramShow->trigger();
    auto* diagram = frm->ToolWindows().Window<TfrmDiagram>(ToolWindowNames::Diagram);

    // Three frames: 0x03E8 = 1000, 0x07D0 = 2000, and 1000 again.
    pty.Write(QByteArray("\x02\x03\xE8\x02\x07\xD0\x02\x03\xE8", 9));
    // The raster counter reaches 3 once all three values have arrived.
    ASSERT_TRUE(ProcessEventsUntil([&] { return diagram->DataBuffer().RasterCounter() == 3; }));
    const TDiagramPicture& picture = diagram->BuildPicture();
    std::vector<int> ys;
    // Only polylines drawn in channel 2's colour are read, and only their last three points.
    for (const TDrawItem& item : picture.Items)
        if (item.Kind == EDrawKind::Polyline && item.Color == diagram->Lines().GetColor(2))
            for (int i = item.Count - 3; i < item.Count; ++i)
                ys.push_back(picture.Points[size_t(item.First + i)].y());
    // Factor 1000 and 50 pixels per division: 1000 one division up, 2000 two.
    const int H = picture.Height;
    EXPECT_EQ(ys, (std::vector<int>{H - 50, H - 100, H - 50}));
    // No message box may appear during the whole run.
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());
}

} // namespace
