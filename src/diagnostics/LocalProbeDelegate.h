#pragma once

#include "diagnostics/DiagnosticDelegate.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

struct Query;

// "--local <command> …": a probe of the local picture index through the application's own
// library. "index <folder>…" indexes the folders and follows the run; "search <words>" and
// "similar <file>" list the first results of a local search with what the index holds about
// each; "dupes" lists the groups of copies; "compare <file>…" measures files two by two with
// the duplicate finder's rule. The mode needs no test home and has no watchdog; it ends with 0
// whatever it found, also after a usage line, and with 1 only when an indexing run outlasts
// its limit.
class LocalProbeDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    // An indexing run of a large folder, as long as the other modes give one.
    static constexpr std::chrono::milliseconds kIndexingLimit = std::chrono::hours(1);

    explicit LocalProbeDelegate(QStringList args, std::chrono::milliseconds indexingLimit = kIndexingLimit);

    void applicationDidFinishLaunching() override;

    // Results of a search that are listed with their index row.
    static constexpr qsizetype kListed = 12;
    // Characters of the index row's answer that a result line keeps.
    static constexpr qsizetype kAnswerChars = 120;

    // The usage line for no arguments, and the longer one for an unknown command.
    [[nodiscard]] static QString shortUsage();
    [[nodiscard]] static QString longUsage();

    // The file path of a result's address: the decoded path of a valid URL, else the text.
    [[nodiscard]] static QString filePath(const QString &full);
    // One listed result of "search" or "similar" with the index row's answer about it.
    [[nodiscard]] static QString resultLine(const RawHit &hit, const QString &answer);
    // The lines of "dupes" after its count: a header per group, then one line per picture.
    [[nodiscard]] static QStringList groupLines(const QList<RawHit> &hits);
    // The distance of two feature prints; infinite unless both have the same, non-zero length.
    [[nodiscard]] static double printDistance(const std::vector<float> &a, const std::vector<float> &b);
    // One line of "compare" for the files `a` and `b` as typed.
    [[nodiscard]] static QString compareLine(const QString &a, const QString &b, qint64 bits, qint64 fine,
                                             double distance, bool same);

private:
    QCoro::Task<> work();
    QCoro::Task<> run();
    static QCoro::Task<> index(QStringList folders, std::chrono::milliseconds limit);
    static QCoro::Task<> search(Query query);
    static QCoro::Task<> dupes();
    static void compare(const QStringList &files);

    const std::chrono::milliseconds m_indexingLimit;
};
