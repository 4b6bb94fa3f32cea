/*
 * Gives diagnostic modes their shared tools: argument lookup, line-by-line reporting, bounded
 * waits and process exit. Time-outs and usage errors print their reason first and then leave
 * through end(), so no code after them runs.
 */
#include "diagnostics/DiagnosticDelegate.h"

#include "platform/Paths.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

DiagnosticDelegate::DiagnosticDelegate(QStringList args)
    : m_args(std::move(args))
{
}

DiagnosticDelegate::~DiagnosticDelegate() = default;

std::optional<QString> DiagnosticDelegate::option(const QString &name) const
{
    // Only the first occurrence counts, and its value is the next element whatever it is.
    const qsizetype at = m_args.indexOf(name);
    // With three arguments, a name found at index 2 has no value, since 2 + 1 reaches the size.
    if (at < 0 || at + 1 >= m_args.size())
        return std::nullopt;
    return m_args.at(at + 1);
}

bool DiagnosticDelegate::flag(const QString &name) const
{
    return m_args.contains(name);
}

QSet<QString> DiagnosticDelegate::engineKeys(const QString &value)
{
    QSet<QString> keys;
    for (const QString &piece : value.split(u',', Qt::SkipEmptyParts))
        keys.insert(piece);
    return keys;
}

QList<RawHit> DiagnosticDelegate::newHits(const QList<RawHit> &hits, QSet<QString> &seen)
{
    QList<RawHit> kept;
    for (const RawHit &hit : hits) {
        const QString key = hit.key();
        if (seen.contains(key))
            continue;
        // Recorded while walking, so a repeat within the same list is dropped too.
        seen.insert(key);
        kept.append(hit);
    }
    return kept;
}

void DiagnosticDelegate::print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // A person or a script watches the report as it comes; a pipe would hold it back otherwise.
    std::fflush(stdout);
}

void DiagnosticDelegate::usage(const QString &text)
{
    print(QStringLiteral("usage: ") + text);
    end(kRefused);
}

void DiagnosticDelegate::end(int code)
{
    // _Exit() does not flush the standard streams, so unwritten output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // No teardown: web engine pages and running tasks would only slow the exit or hang it.
    std::_Exit(code);
}

bool DiagnosticDelegate::inTestHome()
{
    return Paths::home().has_value();
}

void DiagnosticDelegate::gaveUp(const QString &what)
{
    print(QStringLiteral("TIMEOUT waiting for ") + what);
    end(kFailed);
}

QCoro::Task<> DiagnosticDelegate::waitWhile(std::function<bool()> holds, std::chrono::milliseconds step,
                                            std::chrono::milliseconds limit, std::function<QString()> awaited)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that clears during the last sleep still
    // succeeds. With a step of 100 ms and a limit of 250 ms, it gives up at about 300 ms.
    while (holds()) {
        if (std::chrono::steady_clock::now() >= until)
            gaveUp(awaited());
        co_await QCoro::sleepFor(step);
    }
}

void DiagnosticDelegate::watchdog(double seconds, std::function<void()> before)
{
    // Clamped before the cast, as an out-of-range double has no defined int value: 2.5 becomes
    // 2500, a day becomes 86400000, which fits, and infinity or NaN becomes 0.
    const int millis = int(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, 86400.0) * 1000);
    QTimer::singleShot(millis, this, [before = std::move(before)] {
        print(QStringLiteral("TIMEOUT"));
        if (before)
            before();
        end(kFailed);
    });
}
