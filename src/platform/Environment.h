#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The variables of the process's environment that the application reads while it runs.
//
// The environment itself is written only before the first thread starts: setenv may move its
// array while another thread (fontconfig, the web engine, Qt) walks it. A test that needs a
// variable for a while sets an `Override`, which these readers see and nothing else does.
class Environment final
{
public:
    Environment() = delete;

    [[nodiscard]] static bool isSet(const char *name);
    // The variable as text; empty when unset.
    [[nodiscard]] static QString value(const char *name);

    // A value the readers above see instead of the environment's, for this object's lifetime.
    class Override final
    {
    public:
        Override(const char *name, const QByteArray &value);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        QByteArray m_name;
        std::optional<QByteArray> m_previous;
    };
};
