#include "runtime/SignIn.h"

SignIn &SignIn::shared()
{
    static SignIn *instance = new SignIn;
    return *instance;
}

void SignIn::setState(const QString &key, bool signedIn)
{
    const auto found = m_state.constFind(key);
    if (found != m_state.constEnd() && *found == signedIn)
        return;
    m_state.insert(key, signedIn);
    Q_EMIT changed();
}
