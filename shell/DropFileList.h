#pragma once
// Files dropped onto the main window or any of its tool windows: the first
// one, when it is a project file, is opened; anything else gets a note.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QMimeData;
class QWidget;

// The files of one drop.
class TKivDropFileList {
public:
    explicit TKivDropFileList(const QMimeData* aData);

    int Count() const { return int(fUrls.size()); }
    // The first file's local name; empty without files or for a non-local URL.
    QString FindFirst() const;
    QString GetFile(int aIndex) const;

private:
    QList<QUrl> fUrls;
};

bool IsProjectFileName(const QString& sFileName);

// Watches drops of URLs onto aRoot and every widget below it, floating
// tool windows included, and hands them to HandleDrop instead of letting the
// text areas insert the file names.
class TDropFileHandler : public QObject {
    Q_OBJECT

public:
    TDropFileHandler(QWidget* aRoot, std::function<void(const QString&)> aOpenProject);
    ~TDropFileHandler() override;

    void HandleDrop(const QMimeData* aData);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool IsOurs(QObject* aWatched) const;

    QWidget* fRoot;
    std::function<void(const QString&)> fOpenProject;
};
