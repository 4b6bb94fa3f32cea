#pragma once

#include "clip/PhotoEngine.h"
#include "diagnostics/DiagnosticDelegate.h"
#include "views/look/Brand.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

// "--clip", "--engine", "--draw-engines" and "--draw-home": the modes that test the photo-search
// engine and the views around it. They run only in a test home (MVI_HOME); anywhere else they
// refuse before anything is built.
//
// "--clip <engine dir> <pictures dir> <out.json> <words.txt> <phrases.txt>" measures the CLIP
// encoders of any engine folder: every picture's vector, every word's query vector and its
// scores against all pictures (with the three best printed), and the token ids of every phrase,
// all written as one JSON object that can be compared with the same measurements made elsewhere.
//
// "--engine <steps…>" drives the real photo-search engine, the local index, the CLIP pass and
// the local search step by step ("state", "download [drop@N pause@N cancel@N quit@N]",
// "remove", "index <folder>", "pass", "search <words>") and prints what each step saw.
//
// "--draw-engines <out.png> <state> [light]" puts the engine into a state without downloading
// anything and draws the engines window's content; "--draw-home <out.png> <width> [hint] [light]"
// draws the main window, showing the home feed or a local search by words. Both print
// "drew <file> <width>x<height>".
class EngineTestDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    EngineTestDelegate(QString mode, QStringList args);

    void applicationDidFinishLaunching() override;

    static constexpr int kWordColumn = 22;
    static constexpr int kThumbSide = 512;
    // What follows "usage: " for each switch's missing arguments; "--engine" has none.
    static constexpr const char *kClipUsage = "--clip <engine dir> <pictures dir> <out.json> <words.txt> <phrases.txt>";
    static constexpr const char *kDrawEnginesUsage = "--draw-engines out.png <state> [light|dark]";
    static constexpr const char *kDrawHomeUsage = "--draw-home out.png <width> [hint] [light|dark]";

    // The lines of a words or phrases file: split at line feeds, empty lines dropped, nothing
    // trimmed; an unreadable file is an empty list.
    [[nodiscard]] static QStringList lines(const QString &file);
    // The names of a pictures folder to measure, hidden ones dropped, in the order of their
    // composed Unicode scalar values.
    [[nodiscard]] static QStringList pictureNames(const QString &folder);
    // The dot product over the shorter of the two lengths, summed in order in floats.
    [[nodiscard]] static float score(const std::vector<float> &query, const std::vector<float> &picture);
    // The `count` best of the (picture, score) pairs, the highest score first.
    [[nodiscard]] static QList<QPair<QString, float>> best(QList<QPair<QString, float>> scored, qsizetype count);
    // A word's printed line with its best pictures (name, score), best first.
    [[nodiscard]] static QString wordLine(const QString &word, const QList<QPair<QString, float>> &best);

    // The entries of a folder, sorted, quoted and bracketed: ["a", "b"]; [] for none.
    [[nodiscard]] static QString fileList(const QString &folder);
    // Waits `seconds` on the main thread.
    static QCoro::Task<> later(double seconds);

    // The engine state a "--draw-engines" state word stands for, for an engine of `total`
    // bytes; any word not in the table is the absent engine.
    [[nodiscard]] static PhotoEngine::Shown drawnState(const QString &word, qint64 total);
    // The look a mode draws in: light for "--draw-engines" with "light" third and for
    // "--draw-home" with "light" anywhere, the application's dark one for everything else.
    [[nodiscard]] static Brand::Scheme scheme(const QString &mode, const QStringList &args);
    // The width "--draw-home" draws at: the number, or 1240 when the text isn't wholly one;
    // none for a number that gives no usable window (not above 0, not finite, too wide).
    [[nodiscard]] static std::optional<double> homeWidth(const QString &text);
    static constexpr double kHomeWidth = 1240;
    static constexpr double kWidestHome = 10000;
    // Draws the window into a PNG file and prints the "drew" line; ends with kFailed when no
    // picture can be made.
    static void save(QWidget *window, const QString &file);

private:
    QCoro::Task<> start();
    QCoro::Task<> clipTest();
    QCoro::Task<> engineSteps();
    QCoro::Task<> drawEngines();
    QCoro::Task<> drawHome();

    QPointer<QWidget> m_window;

    const QString m_mode;
};
