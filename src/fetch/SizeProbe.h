#pragma once

#include "runtime/Bounded.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class Hit;

// Learns a web result's pixel size, byte size and format from the first bytes of its full
// picture. At most six probes talk to the network at once; the others wait their turn.
// Main thread; nothing here throws or logs.
class SizeProbe final
{
public:
    SizeProbe() = delete;

    static constexpr int kTimeoutMs = 15'000;
    static constexpr qint64 kFirstBytes = Bounded::kProbe.bytes;
    static constexpr int kAtOnce = 6;

    // One probe of the hit's full picture. Writes width and height (never a smaller area
    // than the hit has), bytes and format as far as it learned them; a failure changes
    // nothing. No request for an empty or "data:" address. A hit gone meanwhile is skipped.
    static QCoro::Task<> probe(QPointer<Hit> hit);

    // The file's total size from an answer: the Content-Range total, else a 200 answer's
    // length (declared when at least 1, else received); 0 when unknown.
    [[nodiscard]] static qint64 total(int status, const QByteArray &contentRange, qint64 contentLength, qint64 received);

    // Probes sending or receiving now, and probes waiting for a turn.
    [[nodiscard]] static int running();
    [[nodiscard]] static int waiting();
};
