#pragma once
// The local machine's IPv4 addresses, for the TCP kinds' default client
// address and their lists of server addresses.
#include <QString>
#include <QStringList>

// Fills aList with the addresses of the interfaces that are up, loopback
// excepted, in the system's order; "127.0.0.1" alone when there is none.
// Returns the list's count.
int GetLocalIpList(QStringList& aList);
// The first of those addresses ("127.0.0.1" when there is none).
QString GetLocalIp();
