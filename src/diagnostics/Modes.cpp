/*
 * Decides from the command line whether the process becomes a diagnostic tool, and if so hands it
 * over for good. choose looks the arguments up in a fixed table of switches and returns the
 * matching maker, which run calls before it enters the event loop. told answers requests for help
 * or the version and doesn't look for switches itself, so choose has to be asked first; otherwise
 * a "--help" meant for a mode would be answered here.
 */
#include "diagnostics/Modes.h"

#include "app/ServiceProvider.h"
#include "diagnostics/DiagnosticDelegate.h"
#include "diagnostics/DrawDelegate.h"
#include "diagnostics/EngineTestDelegate.h"
#include "diagnostics/LocalProbeDelegate.h"
#include "diagnostics/PageDelegate.h"
#include "diagnostics/PlayDelegate.h"
#include "diagnostics/ProbeDelegate.h"
#include "diagnostics/SnapshotDelegate.h"
#include "diagnostics/UITestDelegate.h"

#include <QFileInfo>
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

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const Modes::Mode> Modes::table()
{
    return kTable;
}

std::optional<Modes::Choice> Modes::choose(const QStringList &arguments)
{
    // The outer loop goes over the table, not the arguments: "--probe x --ui y" gives "--ui" with
    // just "y", because "--ui" stands higher in the table.
    for (const Mode &mode : kTable) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(mode.switch_));
        // The first occurrence counts, so in "--ui --ui" the second is an argument of the mode. A
        // switch at the very end gives an empty list.
        if (at >= 0)
            return Choice{QString::fromLatin1(mode.switch_), arguments.mid(at + 1), mode.make};
    }
    return std::nullopt;
}

std::optional<QString> Modes::told(const QStringList &arguments)
{
    // The program path is dropped so that it can't be taken for an option.
    const QStringList given = arguments.mid(1);
    // The fallback name serves an empty argument list. Help is tested before the version and wins
    // when both are given.
    if (given.contains(QStringLiteral("--help")) || given.contains(QStringLiteral("-h")))
        return help(QFileInfo(arguments.value(0, QStringLiteral("mirvo-media"))).fileName());
    if (given.contains(QStringLiteral("--version")))
        return version();
    return std::nullopt;
}

QString Modes::version()
{
    // MVI_VERSION has to be a string literal, as it is joined with its neighbours at compile time.
    return QStringLiteral("Mirvo Media " MVI_VERSION "\n");
}

QString Modes::help(const QString &program)
{
    // "usage: " takes 7 columns and the space after the program 1, hence 8. An 11-character
    // program name gives 19 spaces, which puts the further forms right under the first.
    const QString indent(program.size() + 8, u' ');
    QString text = QStringLiteral("usage: %1 [<picture file or link>...]\n").arg(program);
    text += indent + QString::fromLatin1(ServiceProvider::kSearchSelectionSwitch) + u'\n';
    text += indent + QStringLiteral("<diagnostic switch> [<arguments>...]\n");
    text += indent + QStringLiteral("--help | --version\n\n");
    text += QStringLiteral("Starts Mirvo Media and searches the pictures and links given, or the desktop's selection;\n"
                           "a copy already running in the same home is handed them instead.\n\n");
    text += QStringLiteral("Diagnostic modes: the first of these switches on the command line chooses the mode, and\n"
                           "every argument after it is the mode's:\n");
    // Nothing ties this list to kTable, so a new row there needs its form added here by hand, at
    // the same place in the order.
    const QStringList forms{
        LocalProbeDelegate::longUsage().mid(QStringLiteral("usage: ").size()),
        QString::fromLatin1(UITestDelegate::kUsage),
        QString::fromLatin1(DrawDelegate::kUsage),
        QString::fromLatin1(EngineTestDelegate::kClipUsage),
        QStringLiteral("--engine [state | download [<word>@<bytes>...] | remove | index <folder> | pass | search \"<words>\"]..."),
        QString::fromLatin1(EngineTestDelegate::kDrawEnginesUsage),
        QString::fromLatin1(EngineTestDelegate::kDrawHomeUsage),
        QString::fromLatin1(SnapshotDelegate::kUsage) + QStringLiteral(" [<format>|inline]"),
        PageDelegate::kUsage,
        PlayDelegate::kUsage,
        ProbeDelegate::kUsage,
    };
    for (const QString &form : forms)
        text += QStringLiteral("  ") + form + u'\n';
    text += QStringLiteral("\n--ui, --clip, --engine, --draw-engines and --draw-home run only in a test copy (MVI_HOME).\n"
                           "A mode ends with 0 when done, 1 on failure or time-out, 2 on a usage error or refusal,\n"
                           "3 for the simulated quit of --engine's download.\n");
    return text;
}

void Modes::run(const Choice &choice)
{
    // A mode's windows are its own tools; closing one must not end the mode's run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Held here for the life of the process: the mode ends it without returning.
    const std::unique_ptr<DiagnosticDelegate> delegate = choice.make(choice.switch_, choice.args);
    // The zero timer fires once the loop is running, so the mode's start may already rely on
    // events being delivered.
    QTimer::singleShot(0, delegate.get(), &DiagnosticDelegate::applicationDidFinishLaunching);
    // Should the loop come back after all, its exit code still goes through end, which keeps the
    // promise not to return.
    DiagnosticDelegate::end(QCoreApplication::exec());
}
