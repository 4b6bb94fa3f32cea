#pragma once

#include "diagnostics/DiagnosticDelegate.h"
#include "model/SearchModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class MainWindow;
class PlayerWebView;

// "--snapshot <out.png> <words> [seconds] [mode] [format|inline]": one real search by words in
// the main window, kept off screen. After the wait it writes a picture of the window and
// prints what the model holds: the results shown, the sections and the engines' counts, the
// subject checks and the sensitive checks. With "inline" it plays the first result in its tile
// instead, reports the window's players, writes the picture, opens the result in the video
// viewer and reports the viewer's players.
class SnapshotDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    explicit SnapshotDelegate(QStringList args);

    void applicationDidFinishLaunching() override;

    static constexpr const char *kUsage = "--snapshot out.png \"<words>\" [seconds] [photos|logos|videos]";
    static constexpr int kWidth = 1240;
    static constexpr int kHeight = 840;
    static constexpr double kDefaultWait = 45;
    // Between the first result's selection and the picture, so the grid draws the mark.
    static constexpr int kSaveAfterMs = 1500;
    // How long the tile player plays before it is reported, and the viewer's player after it.
    static constexpr double kTilePlay = 16;
    static constexpr double kViewerPlay = 10;
    static constexpr qsizetype kTileAddressChars = 80;
    static constexpr qsizetype kViewerAddressChars = 100;

    // The wait of the third argument: a decimal number of seconds, else 45. Held between 0 and
    // a day, so no text can make a timer that never fires.
    [[nodiscard]] static double waitSeconds(const QString &text);

    // "shown N, sections ["Title N", …], engines ["key=N", …]".
    [[nodiscard]] static QString countsLine(qint64 shown, const QList<ResultSection> &sections,
                                            const QList<SearchModel::EngineEntry> &engines);
    // "sight [labels]: looked N of M, shows K".
    [[nodiscard]] static QString sightLine(const QStringList &labels, const QList<Hit *> &hits);
    // "sensitive (mode): checked N, sensitive K", over the shown results.
    [[nodiscard]] static QString sensitiveLine(const QString &mode, const QList<ResultSection> &sections);

    // One player of the results: where it lies, what it plays and what its page last said.
    [[nodiscard]] static QString tileLine(const PlayerWebView &player);
    [[nodiscard]] static QString viewerLine(const PlayerWebView &player);

private:
    void firstCheck();
    // Writes the picture and the three report lines; ends with kFailed when no picture can be
    // made, and with kDone after the lines when `exitAfter`.
    void save(bool exitAfter);
    QCoro::Task<> inlineChecks();
    [[nodiscard]] bool inlineAsked() const;
    // The players of the window that are not the video viewer's.
    [[nodiscard]] QList<PlayerWebView *> tilePlayers() const;
    // The video viewer over the window, when it shows.
    [[nodiscard]] QWidget *sheet() const;

    QPointer<MainWindow> m_window;
};
