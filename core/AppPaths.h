#pragma once
// Where the executable lives: the initialization file, logs and help sit
// beside it. TROVIK_APP_DIR overrides the folder (tests).
#include <QString>

namespace AppPaths {
// The executable's folder (no trailing slash).
QString AppDir();
// The executable's path as Windows would name it for extension changes:
// <AppDir>/trovik.
QString ExeName();
// A folder we may write to: AppDir when writable, else the XDG data folder.
QString WritableDir();
} // namespace AppPaths

// Replaces the extension of aFileName (from the last "." after the last
// separator) by aExt; appends when there is none ("trovik" -> "trovik.ini").
QString ChangeFileExt(const QString& aFileName, const QString& aExt);
QString ExtractFilePath(const QString& aFileName);   // with trailing "/"
QString ExtractFileName(const QString& aFileName);
QString ExtractFileExt(const QString& aFileName);    // with the "."
