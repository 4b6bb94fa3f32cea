#pragma once

#include "runtime/EngineInfo.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <optional>

// Whether the user is signed in to each site that has a sign-in page, by engine key, read
// from the session cookies in the shared web profile. It looks only at cookie names, domains,
// values and expiry dates. An absent key counts as not signed in. Main thread only.
class SignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignIn)
public:
    // How a site's session cookie is recognised.
    struct Mark {
        QString domain; // the site's registrable domain, no leading dot
        QString cookie; // the session cookie's name, matched case-sensitively
        std::optional<QString> value; // a value the cookie must have, when any
    };

    static SignIn &shared();

    // Empty until the first refresh has finished; then one entry per key of marks().
    [[nodiscard]] const QHash<QString, bool> &state() const { return m_state; }
    [[nodiscard]] bool isSignedIn(const QString &key) const { return m_state.value(key, false); }
    // Sets one site by hand, for tests and diagnostics; the next refresh replaces it.
    void setState(const QString &key, bool signedIn);

    // Starts reading the cookie store again and returns at once; state changes when done.
    void refresh();
    // The body of a refresh: reads every cookie and replaces state in one step.
    QCoro::Task<> reload();

    // The nine sites and their session cookies, by engine key.
    static const QHash<QString, Mark> &marks();
    // The rows of the engine table that have a sign-in page, in table order.
    [[nodiscard]] static QList<EngineInfo> sites();

    // Whether the cookie is the live session cookie the mark describes.
    [[nodiscard]] static bool matches(const Mark &mark, const QNetworkCookie &cookie, const QDateTime &now);
    // One entry per key of marks(): whether any of the cookies matches its mark.
    [[nodiscard]] static QHash<QString, bool> read(const QList<QNetworkCookie> &cookies, const QDateTime &now);

Q_SIGNALS:
    // state was replaced.
    void changed();

private:
    SignIn() = default;

    QHash<QString, bool> m_state;
};
