// The value monitor's fixed rows through the project file: the input, as
// any text (FuzzAnyText), gives the captions (split at NUL, and once
// whole); written, saved, loaded and read back, every row comes back with
// its caption, kind and monitor flag, and a caption that the line always
// gave back is written as it always was.
#include "FuzzSupport.h"

#include "core/CommaSeparatedValue.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "decode/ValueRows.h"

namespace {

// The line as it was written before tags, and whether reading gave the
// caption back from it.
bool OldLineGivesBack(const QString& aCaption, QString& aLine)
{
    aLine = QStringLiteral("TNumValueRow;") + aCaption + QStringLiteral(";1;");
    for (const QChar c : aCaption)
        if (c.unicode() < 0x20)
            return false;
    TCommaSeparatedValue csv;
    csv.SetStringLine(aLine);
    return csv.ValueCount() == 3 && Trim(csv.GetValue(1)) == aCaption;
}

void CheckRoundTrip(const QStringList& aCaptions)
{
    TValueRowList rows;
    for (qsizetype i = 0; i < aCaptions.size(); ++i) {
        std::unique_ptr<TValueRow> row;
        if (i % 2)
            row = std::make_unique<TStrValueRow>(aCaptions[i]);
        else
            row = std::make_unique<TNumValueRow>(aCaptions[i]);
        row->SetFixed(true);
        row->SetMonitor(aCaptions[i].size() % 3 != 0);
        FuzzCheck(rows.Append(std::move(row)), "a short caption is listed");
    }
    const QString text = FixedValueRowsText(rows);
    const QString detail = text.left(2000);

    // Through the project file, as saving and opening a project do.
    TSetting::InstanceRelease();
    TSetting::Instance().SetValMonFixLines(text);
    const QString file = FuzzDir() + QStringLiteral("/rows.zpf");
    TSetting::Instance().Save(file);
    TSetting::InstanceRelease();
    TSetting::Instance().Load(file, 96);

    TValueRowList back;
    QStringList skipped;
    ReadFixedValueRows(TSetting::Instance().ValMonFixLines(), back, skipped);
    FuzzCheck(skipped.isEmpty(), "no written line is skipped", detail);
    FuzzCheck(back.Count() == rows.Count(), "every fixed row comes back", detail);
    for (int i = 0; i < rows.Count(); ++i) {
        const TValueRow* a = rows.Row(i);
        const TValueRow* b = back.Row(i);
        FuzzCheck(b->Caption() == a->Caption(), "a caption comes back", a->Caption() + QStringLiteral(" -> ") + b->Caption());
        FuzzCheck(b->ClassName() == a->ClassName() && b->Monitor() == a->Monitor() && b->Fixed(),
                  "kind and flags come back", detail);
    }

    // A caption the old line gave back is written in that line.
    for (const QString& caption : aCaptions) {
        TValueRowList one;
        auto row = std::make_unique<TNumValueRow>(caption);
        row->SetFixed(true);
        one.Append(std::move(row));
        QString old;
        if (OldLineGivesBack(caption, old))
            FuzzCheck(FixedValueRowsText(one) == old + QStringLiteral("\r\n"), "a plain caption is written as before",
                      old);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray input = FuzzBytes(aData, aSize);
    QStringList captions;
    for (const QByteArray& part : input.split('\0'))
        captions << FuzzAnyText(part);
    CheckRoundTrip(captions);
    if (captions.size() > 1)
        CheckRoundTrip({FuzzAnyText(input)});
    return 0;
}
