#pragma once

// What the benchmarks that run themselves again share: children that end with them, a busy
// loop on every processor for the "loaded" figures, and the web engine's settings for a
// machine without a sandbox or a GPU.

#include <QProcess>
#include <QString>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

namespace bench {

// A child of this program ends with it, whatever ends it.
inline void tiedToUs(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Spins for ever when this program was started as one of Load's busy loops (argument "--spin");
// returns otherwise. First thing in main.
inline void spinIfAsked(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--spin") != 0)
        return;
    static volatile int spun = 0;
    for (;;)
        spun = spun ^ 1;
}

// A busy loop on every processor, for as long as it lives: `program` started again with
// "--spin" once per processor this process may run on.
class Load final
{
public:
    explicit Load(const QString &program)
    {
        for (int n = 0; n < QThread::idealThreadCount(); ++n) {
            auto spinner = std::make_unique<QProcess>();
            tiedToUs(*spinner);
            spinner->start(program, {QStringLiteral("--spin")});
            if (spinner->waitForStarted())
                m_spinners.push_back(std::move(spinner));
        }
    }
    ~Load()
    {
        for (const auto &spinner : m_spinners) {
            spinner->kill();
            spinner->waitForFinished(10'000);
        }
    }
    Load(const Load &) = delete;
    Load &operator=(const Load &) = delete;
    [[nodiscard]] size_t size() const { return m_spinners.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};

// The web engine's sandbox refuses to start as root, and there is no GPU here. It writes the
// environment every child inherits, so it runs in main before any thread starts.
inline void headlessWebEngine()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

} // namespace bench
