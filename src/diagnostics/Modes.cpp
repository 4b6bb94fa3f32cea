#include "diagnostics/Modes.h"

#include "diagnostics/DiagnosticDelegate.h"
#include "diagnostics/DrawDelegate.h"
#include "diagnostics/EngineTestDelegate.h"
#include "diagnostics/LocalProbeDelegate.h"
#include "diagnostics/PageDelegate.h"
#include "diagnostics/PlayDelegate.h"
#include "diagnostics/ProbeDelegate.h"
#include "diagnostics/SnapshotDelegate.h"
#include "diagnostics/UITestDelegate.h"

#include <QGuiApplication>
#include <QTimer>

namespace {
// Rows 4 to 7 are the four jobs of the one engine test delegate, which learns from the switch
// which one to run. "--draw" stands before "--draw-engines", but only whole arguments match.
constexpr Modes::Mode kTable[] = {
    {"--local", &made<LocalProbeDelegate>},
    {"--ui", &made<UITestDelegate>},
    {"--draw", &made<DrawDelegate>},
    {"--clip", &made<EngineTestDelegate>},
    {"--engine", &made<EngineTestDelegate>},
    {"--draw-engines", &made<EngineTestDelegate>},
    {"--draw-home", &made<EngineTestDelegate>},
    {"--snapshot", &made<SnapshotDelegate>},
    {"--page", &made<PageDelegate>},
    {"--play", &made<PlayDelegate>},
    {"--probe", &made<ProbeDelegate>},
};
} // namespace

std::span<const Modes::Mode> Modes::table()
{
    return kTable;
}

std::optional<Modes::Choice> Modes::choose(const QStringList &arguments)
{
    for (const Mode &mode : kTable) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(mode.switch_));
        if (at >= 0)
            return Choice{QString::fromLatin1(mode.switch_), arguments.mid(at + 1), mode.make};
    }
    return std::nullopt;
}

QString Modes::unbuilt(const QString &switch_)
{
    return switch_ + QStringLiteral(": this mode is not available in this build");
}

void Modes::run(const Choice &choice)
{
    if (!choice.make) {
        DiagnosticDelegate::print(unbuilt(choice.switch_));
        DiagnosticDelegate::end(DiagnosticDelegate::kRefused);
    }
    // A mode's windows are its own tools; closing one must not end the mode's run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Held here for the life of the process: the mode ends it without returning.
    const std::unique_ptr<DiagnosticDelegate> delegate = choice.make(choice.switch_, choice.args);
    QTimer::singleShot(0, delegate.get(), &DiagnosticDelegate::applicationDidFinishLaunching);
    DiagnosticDelegate::end(QCoreApplication::exec());
}
