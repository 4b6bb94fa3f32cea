#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Whether the user is signed in to each site, by engine key. Read by the sign-in wall check;
// an absent key counts as not signed in.
class SignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignIn)
public:
    static SignIn &shared();

    [[nodiscard]] const QHash<QString, bool> &state() const { return m_state; }
    [[nodiscard]] bool isSignedIn(const QString &key) const { return m_state.value(key, false); }
    void setState(const QString &key, bool signedIn);

Q_SIGNALS:
    void changed();

private:
    SignIn() = default;

    QHash<QString, bool> m_state;
};
