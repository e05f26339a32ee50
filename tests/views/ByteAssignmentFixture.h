#pragma once
// The byte assignment window over a program folder of its own, for the
// tests of the window and of the distribution that feeds it.
#include "core/EscTaggedStringAddOn.h"
#include "core/EscTaggedString.h"
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/formByteAssignment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString cUnknownTag = QStringLiteral("Unknown tag in string \"%1\"!");

inline QString Own(int aCode)
{
    return QString(QChar(char16_t(aCode)));
}

// An initialization file in a program folder of its own; the window reads
// its sections when it is made.
class ByteAssignment : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
        TEscTaggedString::InstanceRelease();
        RegisterTagFunctions();
        TIniFileIo::Instance().FnByteInterpreterTimeout = 600;
    }
    void TearDown() override
    {
        fForm.reset();
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
        TEscTaggedString::InstanceRelease();
    }

    void WriteIni(const QByteArray& aContent) { fDir.Write(QStringLiteral("trovik.ini"), aContent); }

    TfrmByteAssignment& Create()
    {
        fForm = std::make_unique<TfrmByteAssignment>(nullptr);
        return *fForm;
    }

    // Types aText into the open editor of the project cell of aByte.
    QLineEdit* EditProjectCell(int aByte)
    {
        QTableView* grid = fForm->strg;
        const QModelIndex index = fForm->Model->index(aByte, bacProject);
        grid->setCurrentIndex(index);
        grid->edit(index);
        return fForm->Delegate->Editor();
    }

    static void Type(QWidget* aEditor, const QString& aText)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, aText);
        QApplication::sendEvent(aEditor, &press);
    }

    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs fDialogs;
    std::unique_ptr<TfrmByteAssignment> fForm;
};

} // namespace
