#pragma once
// The recently used project files as entries of one menu, newest first,
// kept in the user options as CRLF-separated lines.
#include "shell/Partners.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;

class TRecentMenuFileList : public QObject, public IRecentFiles {
    Q_OBJECT

public:
    // aMenu takes the entries from aPosition on; the entries' actions are
    // owned by aParent.
    TRecentMenuFileList(QMenu* aMenu, QObject* aParent, int aPosition);
    ~TRecentMenuFileList() override;

    // A name holding a line break is not listed: the stored form could
    // not give it back.
    void Insert(const QString& sFileName) override;
    void LoadFileList(const QString& sFileNameList);
    QString GetFileList() const;

    int Count() const { return int(fEntries.size()); }
    QString FileName(int i) const { return fEntries.at(i).Name; }
    QAction* Action(int i) const { return fEntries.at(i).Item; }

    std::function<void(const QString&)> FOnOpenFile;
    QString FsHint;

private:
    struct TEntry {
        QString Name;
        QAction* Item;
    };

    static constexpr int FiCount = 9;

    void RecentItemClick(QAction* aSender);
    void DeleteRecentItem(int i);
    QAction* ActionBefore(int aPos) const;

    QMenu* fMenu;
    QObject* fParent;
    int fiPosition;
    QList<TEntry> fEntries;
    int fiMenuCounter = 0;
};
