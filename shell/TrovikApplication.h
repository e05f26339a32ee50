#pragma once
// The program's application object. Its notify() is the last guard: an
// exception that a handler let through ends in the standard exception box
// instead of ending the program.
#include <QApplication>

class TTrovikApplication : public QApplication {
    Q_OBJECT

public:
    TTrovikApplication(int& argc, char** argv);

    bool notify(QObject* aReceiver, QEvent* aEvent) override;
};
