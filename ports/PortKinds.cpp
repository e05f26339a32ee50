/*
 * Holds the fixed table of port kinds and one slot per kind for the function that creates its
 * form. Both are indexed by EPortKind, so the table's entries must stay in enum order; a lookup by
 * project key scans the table in order.
 */
#include "ports/PortKinds.h"

#include <array>

namespace {

// The count rests on epkTcpLoop being the last enumerator.
constexpr size_t cPortKindCount = size_t(epkTcpLoop) + 1;

std::array<TPortFormFactory, cPortKindCount>& Factories()
{
    static std::array<TPortFormFactory, cPortKindCount> factories;
    return factories;
}

} // namespace

const QList<TPortKindInfo>& PortKinds()
{
    static const QList<TPortKindInfo> kinds = {
        {epkSerial, "TfrmPortSerial", "RS232", "Serial RS232", "V3.10.12"},
        {epkFtdi, "TfrmPortFtdi", "USB FTDI", "USB FTDI D2XX", "V3.02.10"},
        {epkUdp, "TfrmPortUdp", "UDP Socket", "UDP Socket", "V3.03.08"},
        {epkTcpClient, "TfrmPortTcpC", "TCP Client", "TCP Client Socket", "V3.01.08"},
        {epkTcpServer, "TfrmPortTcpS", "TCP Server", "TCP Server Socket", "V3.01.08"},
        {epkTcpLoop, "TfrmPortTcpLoop", "TCP Loop", "TCP Socket Loop", "V3.01.06"},
    };
    return kinds;
}

const TPortKindInfo& PortKindInfo(EPortKind aKind)
{
    return PortKinds().at(int(aKind));
}

const TPortKindInfo* FindPortKind(const QString& aInterfaceType)
{
    for (const TPortKindInfo& info : PortKinds())
        if (info.InterfaceType == aInterfaceType)
            return &info;
    return nullptr;
}

void SetPortFormFactory(EPortKind aKind, TPortFormFactory aFactory)
{
    // std::array::at throws std::out_of_range for a value past the last kind; registering a kind
    // again replaces its earlier factory.
    Factories().at(size_t(aKind)) = std::move(aFactory);
}

TfrmPort* CreatePortForm(EPortKind aKind, QWidget* aOwner)
{
    const TPortFormFactory& factory = Factories().at(size_t(aKind));
    // A slot never registered holds an empty function and yields null instead of a call.
    return factory ? factory(aOwner) : nullptr;
}
