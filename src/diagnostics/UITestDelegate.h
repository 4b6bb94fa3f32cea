#pragma once

#include "diagnostics/DiagnosticDelegate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

class Hit;
class MainWindow;
class PlayerWebView;

// "--ui": runs one scripted scenario against the real main window, off screen, and at named
// steps writes a picture of the window into the out dir and prints a status line. The
// scenarios work the shared search model, the local library, the file operations and the font
// library the way a user's clicks would. Only in a test home (MVI_HOME).
//
// Command line: <out dir> <scenario> <subject> [extra 1] [extra 2].
class UITestDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    // How long each polling wait of the scenarios may last before the run gives up on it.
    struct Limits {
        std::chrono::milliseconds search;
        std::chrono::milliseconds scan;
        std::chrono::milliseconds indexing;
    };
    // A search or a comparison of the results well past every engine's own time-outs; an
    // indexing run of a large folder.
    static constexpr Limits kLimits{std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::hours(1)};

    explicit UITestDelegate(QStringList args, Limits limits = kLimits);

    void applicationDidFinishLaunching() override;

    static constexpr const char *kUsage = "--ui <out dir> dupes|reels|move|webdupes <folder or words>";
    static constexpr int kWidth = 1240;
    static constexpr int kHeight = 840;

    // The window width from MVI_WIDTH's text: a number, else 1240.
    [[nodiscard]] static int windowWidth(const QString &text);
    // A command-line number of seconds: the whole text as a decimal number, else `fallback`.
    [[nodiscard]] static double seconds(const QString &text, double fallback);
    // The subject as an absolute, standardised path (against the current folder).
    [[nodiscard]] static QString testFolder(const QString &subject);
    // Every hit is a local file inside `folder`; an empty list passes.
    [[nodiscard]] static bool testPictures(const QList<Hit *> &hits, const QString &folder);
    // "here" or "gone" for each hit with a local file, in order; others are left out.
    [[nodiscard]] static QStringList onDisk(const QList<Hit *> &hits);
    // The same for files noted earlier: a result trashed meanwhile may be gone from the model.
    [[nodiscard]] static QStringList onDisk(const QStringList &files);
    // The paths of the hits' local files, in order; hits without one are left out.
    [[nodiscard]] static QStringList localFiles(const QList<Hit *> &hits);
    // The title's first 40 characters (or "-"), the source's kind, the last event's name (or "-").
    [[nodiscard]] static QString playerLine(const PlayerWebView &player);

private:
    // ---- The runner (UITestDelegate.cpp).
    QCoro::Task<> run(const QString &scenario, const QString &subject);
    // The step picture "<out dir>/<step>.png" and its status line.
    void shot(const QString &step);
    QCoro::Task<> later(double seconds);
    // Until the search has ended (every engine answered or gave up). Each polling wait ends the
    // run with "TIMEOUT waiting for …" and exit code 1 past its limit.
    QCoro::Task<> busyWait();
    // Until the comparison of the results for duplicate groups has ended.
    QCoro::Task<> scanWait();
    // The library's folders become `folder` alone, it indexes, and the run waits for the end of
    // the indexing with its counts read again.
    QCoro::Task<> indexStep(const QString &folder);
    // This Mac's tab without the tab change's own search, then the browse of every picture.
    void quietLocal();
    // After the model is idle: "<label>: N shown, M videos".
    QCoro::Task<> report(const QString &label);
    // The player lines of every player in the window.
    [[nodiscard]] QStringList playerLines() const;
    // The extra argument 1 or 2 (the fourth or fifth); a null text when it is absent.
    [[nodiscard]] QString extra(int index) const;

    // ---- The scenarios on local pictures (UILocalScenarios.cpp).
    QCoro::Task<> dupes(const QString &folder);
    QCoro::Task<> move(const QString &folder);
    QCoro::Task<> videos(const QString &folder);
    QCoro::Task<> hometab(const QString &folder);
    QCoro::Task<> nvr(const QString &file);

    // ---- The scenarios on web results, the home feed and fonts (UIWebScenarios.cpp).
    QCoro::Task<> reels(const QString &subject);
    QCoro::Task<> home(const QString &subject);
    QCoro::Task<> fonts(const QString &subject);
    QCoro::Task<> webdupes(const QString &words);

    const Limits m_limits;
    QPointer<MainWindow> m_window;
    QString m_outDir;
};
