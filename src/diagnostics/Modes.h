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
        Make make;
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

    // What a command line without a diagnostic switch asks to be told instead of starting the
    // application: the usage for "--help" or "-h", the name and version for "--version"; none
    // when the application is to start. With a switch, these are only arguments of its mode.
    [[nodiscard]] static std::optional<QString> told(const QStringList &arguments);
    // The usage: the application's own command-line forms, then every mode's, in table order.
    [[nodiscard]] static QString help(const QString &program);
    [[nodiscard]] static QString version();

    // Makes the chosen mode's delegate and runs the event loop; the mode ends the process.
    [[noreturn]] static void run(const Choice &choice);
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
