#pragma once
// The program's main window over a temporary program folder that holds an
// empty initialization file, without stored user options.
#include "core/Settings.h"
#include "shell/formMain.h"
#include "support/D2xxStandInScope.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The user options store of the program.
inline QString UserOptionsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"),
                     QStringLiteral("Trovik3"))
        .fileName();
}

// Each test starts from a new, unmodified project: a window closing over a
// project that an earlier test changed would ask to save it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        fDir.Write(QStringLiteral("trovik.ini"), "[General]\r\n");
        QFile::remove(UserOptionsFile());
    }
    void TearDown() override
    {
        QFile::remove(UserOptionsFile());
        TSetting::InstanceRelease();
    }

    // A main window with its creation boxes (if any) cleared.
    template <class T = TfrmMain>
    std::unique_ptr<T> Create()
    {
        auto frm = std::make_unique<T>();
        fDialogs.Clear();
        return frm;
    }

    // Entries of a menu by action name, "-" for separators.
    static QStringList EntryNames(const QList<QAction*>& aActions)
    {
        QStringList names;
        for (QAction* a : aActions)
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    }

    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs fDialogs;
    // As on a machine without the FTDI driver library.
    TD2xxStandInScope fNoFtdiDriver{TD2xxStandInScope::cNoLibrary};
};

// The fixture of the tests that work on the project.
using MainWindowProjectTest = MainWindowTest;
