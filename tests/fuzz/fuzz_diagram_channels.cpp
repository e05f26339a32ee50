// The diagram's settings through the project file. The input, split at
// NUL, gives the two channels' captions (any text, FuzzAnyText) and then the bytes that choose every other setting a user
// can make: offsets, scale factors, switches, time base, sample interval,
// the division and position edits, and the locale. Saved, reopened and
// loaded into a second window, every setting comes back; an empty caption
// or edit comes back as its documented default.
#include "FuzzSupport.h"

#include "core/Settings.h"
#include "views/formDiagram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cstring>

namespace {

// Takes values from the front of the bytes; zeros once they run out.
class TBytes {
public:
    explicit TBytes(const QByteArray& aBytes) : fBytes(aBytes) {}
    template <class T>
    T Take()
    {
        // Missing bytes stay zero, so an exhausted input still gives a defined value; the bytes
        // are read in the machine's own byte order.
        T value{};
        char raw[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T) && fPos < fBytes.size(); ++i)
            raw[i] = fBytes[fPos++];
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // Up to five digits, as the edits take them.
    QString Digits()
    {
        QString text;
        // A count of 0 to 5 comes from one byte and each digit from one more; bytes 3, 12, 7, 25
        // give "275". A count of 0 gives an empty edit, which tests the default.
        const int n = Take<quint8>() % 6;
        for (int i = 0; i < n; ++i)
            text += QChar('0' + Take<quint8>() % 10);
        return text;
    }

private:
    QByteArray fBytes;
    qsizetype fPos = 0;
};

TfrmDiagram& Window(int aWhich)
{
    // Two windows are made once and kept for the whole process: window 0 is the one written,
    // window 1 the one loaded.
    static TfrmDiagram* windows[2] = {};
    if (!windows[aWhich]) {
        windows[aWhich] = new TfrmDiagram(nullptr, [] { return false; });
        // Any modal dialog the window opens returns 0 at once, so nothing blocks the run.
        windows[aWhich]->RunModal = [](QDialog&) { return 0; };
        windows[aWhich]->setFloating(true);
        windows[aWhich]->show();
    }
    return *windows[aWhich];
}

bool* Switch(TLineAttribute& aLine, int i)
{
    // i must be 0 to 4; it picks one of the five flags that the switches byte sets and the checks
    // compare.
    bool* fields[] = {&aLine.Visible, &aLine.Inverted, &aLine.ShowLine, &aLine.ShowDots, &aLine.ShowValues};
    return fields[i];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // Part 0 and part 1 are the captions. All later parts are joined back with their NULs, so a
    // NUL among the setting bytes is kept as data. A missing part reads as empty.
    const QList<QByteArray> parts = FuzzBytes(aData, aSize).split('\0');
    const QString captions[2] = {FuzzAnyText(parts.value(0)), FuzzAnyText(parts.value(1))};
    TBytes bytes(parts.mid(2).join('\0'));
    // An odd first byte saves under the German locale and an even or missing one under English, so
    // both decimal separators are tried.
    QLocale::setDefault(QLocale(bytes.Take<quint8>() % 2 ? QLocale::German : QLocale::English));

    // Drops any settings left from the previous input before the first window saves into them.
    TSetting::InstanceRelease();
    TfrmDiagram& frm = Window(0);
    TfrmDiagram& back = Window(1);
    for (int ch = 0; ch < 2; ++ch) {
        frm.PosLabel(ch)->setText(captions[ch]);
        TLineAttribute& line = frm.Lines().Line(ch);
        line.Offset = bytes.Take<qint32>();
        line.SetFactor(bytes.Take<float>());
        line.Trigger = bytes.Take<quint8>();
        const quint8 switches = bytes.Take<quint8>();
        // Bits 0 to 4 set the switches in Switch's order; 0x05 turns on Visible and ShowLine.
        for (int i = 0; i < 5; ++i)
            *Switch(line, i) = (switches >> i) & 1;
    }
    frm.SetTimePerDiv(bytes.Take<float>());
    frm.SetSampleInterval(bytes.Take<float>());
    const quint8 boxes = bytes.Take<quint8>();
    QCheckBox* checks[] = {frm.cbShowSampleLines, frm.cbShowSampleNr, frm.cbDivWidthLines, frm.cbDivHeightLines};
    for (int i = 0; i < 4; ++i)
        checks[i]->setChecked((boxes >> i) & 1);
    frm.tbDivWidth->setText(bytes.Digits());
    frm.tbDivHeight->setText(bytes.Digits());
    // The scroll bar writes any position it has.
    frm.tbHPosition->setText(bytes.Take<quint8>() % 2 ? QString::number(-int(bytes.Take<quint16>())) : bytes.Digits());

    frm.SaveSettings();
    const QString file = FuzzDir() + QStringLiteral("/diagram.zpf");
    // The settings instance is released and loaded again from the file, so the second window sees
    // only what the file kept.
    TSetting::Instance().Save(file);
    TSetting::InstanceRelease();
    TSetting::Instance().Load(file, 96);
    // The dialog count is taken before loading, so any report that loading or the queued events
    // raise shows as a change.
    const int reports = FuzzDialogCount();
    back.LoadSettings();
    QApplication::processEvents();
    FuzzCheck(FuzzDialogCount() == reports, "a saved diagram loads without a report");

    const QString detail = TSetting::Instance().DiaLineValues().left(2000);
    for (int ch = 0; ch < 2; ++ch) {
        // An empty caption is expected to come back as the line's own Name in the loaded window.
        const QString expected = captions[ch].isEmpty() ? back.Lines().Line(ch).Name : captions[ch];
        FuzzCheck(back.LabelCaption(ch) == expected, "a caption comes back",
                  captions[ch] + QStringLiteral(" -> ") + back.LabelCaption(ch));
        TLineAttribute& a = frm.Lines().Line(ch);
        TLineAttribute& b = back.Lines().Line(ch);
        FuzzCheck(a.Offset == b.Offset && a.Factor == b.Factor && a.Trigger == b.Trigger, "offset, factor and trigger come back",
                  detail);
        for (int i = 0; i < 5; ++i)
            FuzzCheck(*Switch(a, i) == *Switch(b, i), "a switch comes back", detail);
    }
    const auto same = [](const TScaleValue& a, const TScaleValue& b) {
        return a.Number == b.Number && a.Factor == b.Factor && a.Divisor == b.Divisor;
    };
    const auto text = [](const TScaleValue& a) {
        return QStringLiteral("%1*%2/%3").arg(double(a.Number)).arg(a.Factor).arg(a.Divisor);
    };
    FuzzCheck(same(back.TimePerDiv(), frm.TimePerDiv()), "the time base comes back",
              text(frm.TimePerDiv()) + QStringLiteral(" -> ") + text(back.TimePerDiv()));
    FuzzCheck(same(back.SampleInterval(), frm.SampleInterval()), "the sample interval comes back",
              text(frm.SampleInterval()) + QStringLiteral(" -> ") + text(back.SampleInterval()));
    QCheckBox* backChecks[] = {back.cbShowSampleLines, back.cbShowSampleNr, back.cbDivWidthLines, back.cbDivHeightLines};
    for (int i = 0; i < 4; ++i)
        FuzzCheck(backChecks[i]->isChecked() == checks[i]->isChecked(), "a check box comes back");
    const struct {
        QLineEdit* Written;
        QLineEdit* Read;
        // The text an empty edit is expected to load as: 50 for each division and 0 for the
        // position.
        const char* Default;
    } edits[] = {{frm.tbDivWidth, back.tbDivWidth, "50"},
                 {frm.tbDivHeight, back.tbDivHeight, "50"},
                 {frm.tbHPosition, back.tbHPosition, "0"}};
    for (const auto& e : edits) {
        const QString expected = e.Written->text().isEmpty() ? QString::fromLatin1(e.Default) : e.Written->text();
        FuzzCheck(e.Read->text() == expected, "an edit's text comes back", e.Written->text() + QStringLiteral(" -> ") + e.Read->text());
    }
    return 0;
}
