#pragma once

#include "diagnostics/DiagnosticDelegate.h"

#include <QCoro/QCoroTask>

#include <optional>

class EngineDriver;
struct EngineInfo;

// "--page <url>": loads one page in an engine's hidden page, as an engine flow would, and
// reports what a generic picture reader (or a script of the user's own) finds on it, after
// optional scrolls: load time, one line per reading, the unique total and a sample, and the
// start of the page's text when nothing was found.
class PageDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    explicit PageDelegate(QStringList args);

    void applicationDidFinishLaunching() override;

    static constexpr double kTimeout = 300;
    static constexpr double kLoadTimeout = 45;
    static constexpr double kScriptTimeout = 90;
    static constexpr double kDefaultPause = 1.6;
    // What follows "usage: " when the arguments make no run.
    static const QString kUsage;

    // The row of the page mode's own engine: "page", named "Page", with the usual robot-check
    // markers in its addresses.
    [[nodiscard]] static EngineInfo engine();
    // The built-in picture reader, an expression. The link pattern reaches it as a string
    // literal, so any text is only ever a pattern.
    [[nodiscard]] static QString reader(const QString &link, bool strict);
    // Whether a script of the user's own runs as a function body rather than an expression.
    [[nodiscard]] static bool isFunctionBody(const QString &script);
    // "--scrolls": a whole number of 64 bits or 0; a negative count is 0.
    [[nodiscard]] static qint64 scrollCount(const std::optional<QString> &value);
    // "--pause": seconds, 1.6 when not a number, held between 0 and the mode's time-out.
    [[nodiscard]] static double pauseSeconds(const std::optional<QString> &value);

private:
    QCoro::Task<> work(EngineDriver *driver, QString address);
    QCoro::Task<> run(EngineDriver &driver, QString address);
};
