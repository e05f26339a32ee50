/*
 * Lists the machine's IPv4 addresses from the interface table, falling back to the loopback
 * address, so a caller always gets at least one.
 */
#include "ports/KivIpUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The addresses a host-name lookup would give on a machine whose name
// names all of its interfaces.
QStringList InterfaceAddresses()
{
    QStringList result;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, which GetLocalIpList turns into 127.0.0.1.
    if (getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // Entries without an address, non-IPv4 ones, interfaces that are down and loopback are
        // skipped; each kept address is written in dotted form.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            result.append(QString::fromLatin1(text));
    }
    freeifaddrs(list);
    return result;
}

} // namespace

int GetLocalIpList(QStringList& aList)
{
    aList = InterfaceAddresses();
    if (aList.isEmpty())
        aList.append(QStringLiteral("127.0.0.1"));
    return int(aList.size());
}

QString GetLocalIp()
{
    QStringList list;
    GetLocalIpList(list);
    // first() never meets an empty list, since GetLocalIpList always adds one address.
    return list.first();
}
