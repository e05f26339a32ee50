#pragma once
// File name routines.
#include <QString>

// aRelative resolved against the folder of aBaseFile, "." and ".." removed;
// an absolute aRelative is only cleaned. Empty when both are empty or the
// result is longer than the system's path limit.
QString ExpandRelativePath(const QString& aBaseFile, const QString& aRelative);
