#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <type_traits>

class DiagnosticDelegate;

// The diagnostic switches in the order the entry point tests them, each with the delegate it
// makes. The first switch of the table that is present wins, wherever it stands; everything
// after it goes to its mode. A command line with none of them starts the desktop application.
class Modes final
{
public:
    Modes() = delete;

    // Makes a mode's delegate from the switch that chose it and the arguments after that switch.
    using Make = std::unique_ptr<DiagnosticDelegate> (*)(const QString &switch_, const QStringList &args);

    struct Mode {
        const char *switch_;
        Make make; // null while the mode is not built in
    };

    struct Choice {
        QString switch_;
        QStringList args;
        Make make = nullptr;
    };

    [[nodiscard]] static std::span<const Mode> table();

    // The mode chosen by the process arguments (the program path first): whole-argument,
    // case-sensitive equality, tested switch by switch in table order. None: the desktop app.
    [[nodiscard]] static std::optional<Choice> choose(const QStringList &arguments);

    // Makes the chosen mode's delegate and runs the event loop; the mode ends the process.
    // A mode that is not built in is refused (exit code 2) with unbuilt()'s line.
    [[noreturn]] static void run(const Choice &choice);

    [[nodiscard]] static QString unbuilt(const QString &switch_);
};

// The table's maker for a delegate class: one that takes the switch as well (a class serving
// several switches) gets it, others get only the arguments.
template<typename Delegate>
std::unique_ptr<DiagnosticDelegate> made(const QString &switch_, const QStringList &args)
{
    if constexpr (std::is_constructible_v<Delegate, QString, QStringList>)
        return std::make_unique<Delegate>(switch_, args);
    else
        return std::make_unique<Delegate>(args);
}
