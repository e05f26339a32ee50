#pragma once
// The plain logic of the monitors' find and selection information, without
// widgets: where a find lands and what the caption tells of a selection.
#include <QString>
#include <QStringView>

// The first match of aWhat (case-sensitive) starting at or after aFrom; -1.
int MonitorFindNext(QStringView aText, int aFrom, QStringView aWhat);
// The match a backward find from aEnd selects: the window [aEnd - k * n,
// aEnd) grows by n (the length of aWhat) until it holds a match, and its
// first match is taken; -1 when the text before aEnd holds none. Linear in
// the text, not one search per round.
int MonitorFindPrevious(QStringView aText, int aEnd, QStringView aWhat);

// The caption's information on a selection (line breaks as "\n", read as
// CR): its hex text and sum in a text monitor, its text and sum in the hex
// monitor; empty for none.
QString MonitorSelectionInfo(const QString& aSelection, bool aHexMode);
