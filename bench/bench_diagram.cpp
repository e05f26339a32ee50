// The diagram under load:
//  1. AddValue and IncRaster on a ring of 10,000 rasters of 10 channels,
//     no window: values per second;
//  2. the window at 1920 pixels wide with 10 channels, 5 pixels per raster
//     (384 rasters in sight), every value text, line and dot on: the time of
//     one redraw (picture built and painted);
//  3. the same redraw on a ring of 100 rasters after 100 and after 10^9
//     raster closes: the ring walk does not grow with the run time.
//
// Usage: bench_diagram [values]    e.g. bench_diagram 100000000
#include "decode/DiagramBuffers.h"
#include "views/formDiagram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The mean time of one redraw in milliseconds, over aRounds repaints.
double RedrawMs(TfrmDiagram& aDiagram, int aRounds)
{
    aDiagram.PaintBox->repaint();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < aRounds; ++i)
        aDiagram.PaintBox->repaint();
    return double(t.nsecsElapsed()) / 1e6 / aRounds;
}

std::unique_ptr<TfrmDiagram> OpenDiagram(QMainWindow& aHost, const QTemporaryDir& aDir, int aRasters)
{
    QFile ini(aDir.filePath("trovik.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QByteArray("[Diagram]\r\nRingBufferCount=") + QByteArray::number(aRasters) +
              "\r\n[Diagram Channel]\r\nCount=10\r\n");
    ini.close();
    auto diagram = std::make_unique<TfrmDiagram>(nullptr, [] { return false; });
    aHost.setCentralWidget(nullptr);
    aHost.addDockWidget(Qt::TopDockWidgetArea, diagram.get());
    aHost.resize(1920 + 80, 900);
    aHost.show();
    QApplication::processEvents();
    for (int ch = 0; ch < 10; ++ch) {
        TLineAttribute& line = diagram->Lines().Line(ch);
        line.Visible = true;
        line.SetFactor(1000);
        line.Offset = 20 + ch * 60;
    }
    diagram->SetTimePerDiv(0.1f);
    diagram->SetSampleInterval(0.01f);
    diagram->tbDivWidth->setText("50");
    diagram->tbDivHeight->setText("50");
    return diagram;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("TROVIK_APP_DIR", QDir::toNativeSeparators(dir.path()).toLocal8Bit());
    QApplication app(argc, argv);
    const qint64 values = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000000;

    // 1. Values into the ring.
    {
        TDataBuffer data(10, 10000);
        QElapsedTimer t;
        t.start();
        for (qint64 i = 0; i < values; ++i) {
            data.AddValue(int(i % 10), int(i & 0x7FFF));
            if (i % 10 == 9)
                data.IncRaster(0);
        }
        const double s = double(t.nsecsElapsed()) / 1e9;
        std::printf("AddValue: %lld values in %.3f s = %.1f M values/s (counter %lld)\n", values, s,
                    double(values) / s / 1e6, data.RasterCounter());
    }

    // 2. A full redraw at 1920 pixels.
    QMainWindow host;
    {
        auto diagram = OpenDiagram(host, dir, 10000);
        for (int r = 0; r < 10000; ++r) {
            for (int ch = 0; ch < 10; ++ch)
                diagram->AddValue(ch, int(800 * std::sin(r * 0.37 + ch)));
            diagram->Trigger();
        }
        const TDiagramPicture& picture = diagram->BuildPicture();
        int texts = 0;
        for (const TDrawItem& item : picture.Items)
            texts += item.Kind == EDrawKind::RotatedText;
        std::printf("Redraw: %d x %d px, %d rasters, %d value texts: %.2f ms\n", picture.Width, picture.Height,
                    picture.RasterCount + 1, texts, RedrawMs(*diagram, 50));
    }

    // 3. A small ring after few and after very many raster closes.
    {
        auto diagram = OpenDiagram(host, dir, 100);
        for (int r = 0; r < 100; ++r)
            diagram->Trigger();
        const double few = RedrawMs(*diagram, 50);
        for (qint64 r = 100; r < 1000000000; ++r)
            diagram->DataBuffer().IncRaster(0);
        const double many = RedrawMs(*diagram, 50);
        std::printf("Redraw on a ring of 100: after 100 closes %.2f ms, after %lld closes %.2f ms\n", few,
                    diagram->DataBuffer().RasterCounter(), many);
    }
    return 0;
}
