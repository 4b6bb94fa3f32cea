#pragma once

#include <QList>
#include <QString>

// Who listens on a loopback port of this machine. A program that talks to a local server only
// trusts it when the listening socket belongs to the same user: any user can open a port on
// 127.0.0.1, and a stranger's server would be handed our searches and could answer anything.
class LocalListener final
{
public:
    LocalListener() = delete;

    // The user ids owning the listening sockets that a connection to 127.0.0.1 at `port` may
    // reach (bound to 127.0.0.1 or to every address, over IPv4 or IPv6); empty when none is
    // seen or the system does not say.
    [[nodiscard]] static QList<uint> owners(quint16 port);
    // The same, read from the text of the system's socket tables (`tables`, each in the form
    // of /proc/net/tcp or /proc/net/tcp6).
    [[nodiscard]] static QList<uint> owners(quint16 port, const QList<QByteArray> &tables);
    // This process's user id.
    [[nodiscard]] static uint user();
};
