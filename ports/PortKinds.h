#pragma once
// The six port kinds: the key stored in the project, the name and version
// that the about window lists, and how to create a kind's form. Port
// selection and the about window both read this one table.
#include <QList>
#include <QString>
#include <functional>

class QWidget;
class TfrmPort;

// In the order the about window lists them.
enum EPortKind { epkSerial, epkFtdi, epkUdp, epkTcpClient, epkTcpServer, epkTcpLoop };

struct TPortKindInfo {
    EPortKind Kind;
    QString ClassName;      // "TfrmPortSerial"
    QString InterfaceType;  // the project key, compared letter for letter
    QString Name;           // Info: name
    QString Version;        // Info: version
};

const QList<TPortKindInfo>& PortKinds();
const TPortKindInfo& PortKindInfo(EPortKind aKind);
// The kind whose InterfaceType equals aInterfaceType exactly, or null.
const TPortKindInfo* FindPortKind(const QString& aInterfaceType);

// Each kind's module registers how its form is made; the main window
// creates forms only through here. Returns null for a kind not registered.
using TPortFormFactory = std::function<TfrmPort*(QWidget* aOwner)>;
void SetPortFormFactory(EPortKind aKind, TPortFormFactory aFactory);
TfrmPort* CreatePortForm(EPortKind aKind, QWidget* aOwner);

// The class operations of one kind: derive a kind's form from it as well,
// e.g. class TfrmPortUdp : public TfrmPort, public TPortKindClass<epkUdp>.
template <EPortKind K>
struct TPortKindClass {
    static constexpr EPortKind Kind = K;
    static QString InterfaceType() { return PortKindInfo(K).InterfaceType; }
    static void Info(QString& aName, QString& aVersion)
    {
        const TPortKindInfo& info = PortKindInfo(K);
        aName = info.Name;
        aVersion = info.Version;
    }
};
