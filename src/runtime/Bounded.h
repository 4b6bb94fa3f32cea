#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkReply;

// Reading an answer's body within a bound. A transfer time-out only ends an answer that goes
// quiet; a bound also ends one that never stops, so no server can fill memory or hold a
// request for ever.
class Bounded final
{
public:
    Bounded() = delete;

    // How much of one answer's body is read, and for how long.
    struct Limit {
        qint64 bytes;                       // the most body bytes kept
        std::chrono::milliseconds deadline; // the whole exchange, from the request to its last byte
        // Only the first `bytes` are wanted: more is cut off and the answer stands; otherwise
        // an answer that declares or sends more fails.
        bool firstBytes;
    };

    // Every bound on an answer, by what the answer holds, in one place.
    // A size probe needs a picture's first bytes only.
    static constexpr Limit kProbe{256 * 1024, std::chrono::seconds(30), true};
    // A thumbnail, an engine's small copy or a site's icon.
    static constexpr Limit kThumbnail{8 * 1024 * 1024, std::chrono::seconds(60), false};
    // A full picture: generous for the largest photographs and scans, but finite.
    static constexpr Limit kPicture{256 * 1024 * 1024, std::chrono::minutes(5), false};
    // A site's JSON interface or a catalogue.
    static constexpr Limit kInterface{32 * 1024 * 1024, std::chrono::seconds(60), false};
    // A video saved to disk: well beyond the free sites' longest 4K clips, and an hour at the
    // speed of a slow connection, but finite.
    static constexpr Limit kVideo{qint64(4) * 1024 * 1024 * 1024, std::chrono::hours(2), false};

    // What reading an answer's body came to.
    struct Body {
        QByteArray bytes;  // at most the limit's bytes
        bool cut = false;  // the answer had, or declared, more than the limit: aborted there
        bool late = false; // the deadline aborted it
        // Whether the body may be used: nothing was late, and nothing was cut that had to be whole.
        [[nodiscard]] bool whole(const Limit &limit) const { return !late && (!cut || limit.firstBytes); }
    };

    // Waits for `reply` to finish while keeping at most `limit.bytes` of its body: an answer
    // that sends more is aborted as soon as it does (or, unless only the first bytes are
    // wanted, as soon as it declares more), and one still running at the deadline is aborted.
    // On the reply's thread; the reply stays the caller's.
    static QCoro::Task<Body> read(QNetworkReply *reply, Limit limit);
};
