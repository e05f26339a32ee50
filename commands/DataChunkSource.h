#pragma once
// The data chunk source without widgets: successive chunks of a file, one
// per send, from a kept position that starts again at 0 at the end.
#include <QByteArray>
#include <QString>

// The byte count's range; outside it the project's value gives way to the default.
constexpr int cMinDataChunkByteCount = 1;
constexpr int cMaxDataChunkByteCount = 99999;

// One chunk of up to aCount bytes of aFileName from aPosition, or from 0
// when aPosition is at or beyond the end. Only the chunk is read, and only
// from a regular file (a FIFO or a device would block the window). On
// return aPosition is the position after the last byte read. Raises
// EFileError for a file that cannot be opened or read, ERefusedFile for one
// that is no regular file; aPosition is then unchanged.
QByteArray ReadDataChunk(const QString& aFileName, qint64& aPosition, int aCount);

// aFileName as it stands when such a file exists, else in aProjectDir.
QString DataChunkFilePath(const QString& aFileName, const QString& aProjectDir);

// sCmd with every occurrence of aLabel replaced by aChunk, one character
// per byte. An empty label never occurs.
QString ReplaceDataChunkLabel(const QString& sCmd, const QString& aLabel, const QByteArray& aChunk);
