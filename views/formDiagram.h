#pragma once
// The diagram: the dockable window that draws channel values over time.
// Values arrive from the byte interpreter (AddValue, SetLine), rasters close
// on Trigger and are marked by SetMark; they live in a ring of rasters
// (TDataBuffer) and are drawn 100 ms after the last raster close, or at
// once after a change of a setting. The picture is a display list
// (BuildDiagram) that a thin painter draws.
//
// Channels are set up in the channel grid below the drawing and by their
// position labels left of it; the window keeps one label per channel.
#include "decode/DataLines.h"
#include "decode/DiagramBuffers.h"
#include "decode/DiagramDrawing.h"
#include "views/DataViewInterfaces.h"
#include "widgets/DockingFormBase.h"

#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTimer;
class QToolButton;
class TChannelCtrl;
class TKivAction;
class TSizeGrip;

class TfrmDiagram : public TDockingFormBase, public IDiagram, public IDiagramValues {
    Q_OBJECT

public:
    // aShiftDown tells whether Shift is held at the moment of a click.
    TfrmDiagram(QWidget* aOwner, std::function<bool()> aShiftDown);
    ~TfrmDiagram() override;

    void LoadSettings() override;
    void SaveSettings() override;

    // The interpreter's channel value, kept as a signed 16-bit value; only
    // while the window is visible. A channel the diagram lacks is dropped
    // and reported once.
    void AddValue(int aChannel, int aValue) override;
    void SetLine(int aChannel, int aAttributes, int aMask, const QString& aCaption) override;
    void Trigger() override;
    void SetMark() override;
    void Clear();
    // Port data items in the diagram's byte protocol; only while visible.
    void Data(const QByteArray& msData);
    void OpenAndConnect(bool bOpen);
    void SetContinueRasterMark();

    // Accepted when 1e-7 ≤ value ≤ 500 (time per division) or 999.
    bool SetTimePerDiv(float aValue);
    bool SetSampleInterval(float aValue);
    const TScaleValue& TimePerDiv() const { return fTimePerDiv; }
    const TScaleValue& SampleInterval() const { return fSampleInterval; }
    int DivWidth() const { return fiDivWidth; }
    int DivHeight() const { return fiDivHeight; }

    // Builds the picture of the current state (and sets the position scroll
    // bar's range); the paint box paints what this returns.
    const TDiagramPicture& BuildPicture();
    // Redraws the paint box when the window is visible.
    void DrawDiagram();

    TDataBuffer& DataBuffer() { return *fData; }
    TLineList& Lines() { return *fLines; }
    QLabel* PosLabel(int aChannel) const { return fPosLabels[size_t(aChannel)]; }
    // The caption the grid and the project show for a channel.
    QString LabelCaption(int aChannel) const;

    // Shows a dialog modally; tests answer it without a loop of its own.
    std::function<int(QDialog&)> RunModal;

    QWidget* plTopPanel = nullptr;
    QWidget* plMiddlePanel = nullptr;
    QWidget* plLinePos = nullptr;
    QFrame* plDiagram = nullptr;
    QWidget* plSettings = nullptr;
    QWidget* PaintBox = nullptr;
    QScrollBar* sbHPosition = nullptr;
    QWidget* plBottomPanel = nullptr;
    QGroupBox* gbChannels = nullptr;
    TChannelCtrl* ChannelCtrl = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* gbHorizontal = nullptr;
    QLineEdit* tbTimePerDiv = nullptr;
    QLineEdit* tbHPosition = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QGroupBox* gbSample = nullptr;
    QLineEdit* tbSampleInterval = nullptr;
    QCheckBox* cbShowSampleLines = nullptr;
    QCheckBox* cbShowSampleNr = nullptr;
    QToolButton* sbResetBuffer = nullptr;
    QGroupBox* gbDivisionGrid = nullptr;
    QCheckBox* cbDivWidthLines = nullptr;
    QLineEdit* tbDivWidth = nullptr;
    QCheckBox* cbDivHeightLines = nullptr;
    QLineEdit* tbDivHeight = nullptr;
    QScrollBar* sbDivWidthLinePos = nullptr;
    TKivAction* acResetBuffer = nullptr;
    TKivAction* acSetMarker = nullptr;
    QTimer* RasterUpdateDelay = nullptr;

protected:
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ReadIniFile();
    void CreateControls();
    void CreateLines();
    void LayoutBottomPanel();
    void AdvanceRaster(int aFlag);
    void ApplyDivEdit(QLineEdit* aEdit, int& aTarget);
    void ValueDialog(QLineEdit* aEdit);
    bool DiagramWheel(bool bUp);
    void PaintBoxMouse(QEvent* aEvent);
    void PaintPicture(QPainter& aPainter, const TDiagramPicture& aPicture);
    qint64 HPosition() const;
    void sbHPositionChange();
    void tbHPositionChange();
    void UpdateSizeGrip();
    void PostReport(const QString& aText);
    int Scaled(int aValue) const;

    // The channel grid and the position labels.
    void ChannelCtrlDrawCell(QPainter& aPainter, int aCol, int aRow, const QRect& aRect, bool bSelected);
    void ChannelCtrlSelectCell(int aCol, int aRow, bool& aCanSelect);
    QString ChannelCtrlGetEditText(int aCol, int aRow);
    void ChannelCtrlSetEditText(int aCol, int aRow, const QString& aValue);
    void ChannelCtrlMouseUp(Qt::MouseButton aButton, const QPoint& aPos);
    void StepChannelSetting(int aChannel, bool bShift, bool bUp);
    void DrawDisplayCell(QPainter& aPainter, const QRect& aRect, const TLineAttribute& aLine);
    void DrawDisplayButton(QPainter& aPainter, const QRect& aRect, const QString& aText, const QColor& aFill,
                           const QColor& aTextColor);
    void PlaceLineLabel(int aChannel);
    int LabelTopToOffset(int aTop) const;
    void EditChannel(int aChannel);
    QString FactorToStr(float aFactor) const;
    void LabelMouse(int aChannel, QEvent* aEvent);

    std::function<bool()> fShiftDown;
    bool fbScanTxAlso = false;
    TDiagramDataReader fReader;
    int fiRasterFlag = rfPlain;
    std::unique_ptr<TDataBuffer> fData;
    std::unique_ptr<TLineList> fLines;
    std::vector<QLabel*> fPosLabels;
    QLabel* fLineLabel = nullptr;
    int fiYLabelPos = 0;
    bool fbMoveDiagram = false;
    int fiXDiagramPos = 0;
    TScaleValue fTimePerDiv;
    TScaleValue fSampleInterval;
    int fiDivHeight = 10;
    int fiDivWidth = 10;
    TColor fDiaBgColor = clWindow;
    TColor fDiaTriggerColor = clBlack;
    TColor fDiaManualMarkColor = clYellow;
    TColor fDiaAutoMarkerColor = clFuchsia;
    TColor fDiaDivGridColor = clSilver;
    int fDiaChannelPosStepNormal = 1;
    int fDiaChannelPosStepShift = 10;
    int fiChannelCount = 2;
    int fiRingBufferCount = 10000;
    int fiDefaultWidth = 100;
    int fiLabelWidth = 80;
    QStringList fIniNames;
    std::vector<TColor> fIniColors;
    QStringList fIniReports;

    TSizeGrip* fSizeGrip = nullptr;
    std::vector<TValue> fScratch;
    TDiagramPicture fPicture;
    QPixmap fEditGlyph;
    bool fbChannelReported = false;
    bool fbSettingRange = false;
};
