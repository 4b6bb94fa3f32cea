#pragma once

#include "diagnostics/DiagnosticDelegate.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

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
class EngineTestDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    EngineTestDelegate(QString mode, QStringList args);

    void applicationDidFinishLaunching() override;

    static constexpr int kWordColumn = 22;
    static constexpr int kThumbSide = 512;

    // The lines of a words or phrases file: split at line feeds, empty lines dropped, nothing
    // trimmed; an unreadable file is an empty list.
    [[nodiscard]] static QStringList lines(const QString &file);
    // The names of a pictures folder to measure, hidden ones dropped, in the order of their
    // composed Unicode scalar values.
    [[nodiscard]] static QStringList pictureNames(const QString &folder);
    // The dot product over the shorter of the two lengths, summed in order in floats.
    [[nodiscard]] static float score(const std::vector<float> &query, const std::vector<float> &picture);
    // A word's printed line with its best pictures (name, score), best first.
    [[nodiscard]] static QString wordLine(const QString &word, const QList<QPair<QString, float>> &best);

    // The entries of a folder, sorted, quoted and bracketed: ["a", "b"]; [] for none.
    [[nodiscard]] static QString fileList(const QString &folder);
    // Waits `seconds` on the main thread.
    static QCoro::Task<> later(double seconds);

private:
    QCoro::Task<> start();
    QCoro::Task<> clipTest();
    QCoro::Task<> engineSteps();

    const QString m_mode;
};
