#pragma once

#include "runtime/EngineFlow.h"
#include "runtime/EngineInfo.h"
#include "runtime/Query.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class EngineState;
class Hit;
class WebSearch;
struct RawHit;

// The videos related to the one playing in the video viewer: those like it among the user's
// own results (shared title words, the same author), and those found by searching the video's
// own site for its title through that site's engine, on a search runtime of its own. Every
// answer belongs to the result it was started for and is dropped once another one loads.
// Main thread only.
class RelatedVideos final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RelatedVideos)
public:
    static constexpr int kMaxSite = 60;
    static constexpr int kMaxResults = 40;
    static constexpr int kQueryWords = 8;
    // What the same author adds to a result's score; each shared title word adds 1.
    static constexpr int kSameAuthor = 10;

    // `web` runs the site searches; the runtime shared by every model when none is given.
    explicit RelatedVideos(WebSearch *web = nullptr, QObject *parent = nullptr);
    ~RelatedVideos() override;

    // The runtime of the site searches, apart from the main search's, made on first use;
    // its engines run siteFlow().
    static WebSearch &sharedWeb();
    // An engine's video search, as the site searches run it; none without one.
    static std::optional<EngineFlow> siteFlow(const QString &key, const Query &query, bool withHome);

    // `hit` plays now: `results` is made from `shown` (the user's current results, section
    // after section) and the search of its site starts, unless its site has no engine, the
    // engine is in `off` or there are no words to search. Nothing when the lists already
    // belong to `hit`.
    void load(Hit *hit, const QList<Hit *> &shown, const QSet<QString> &off);
    // Lets go of the result: the next load of any result starts over, and a running site
    // search stops.
    void forget();

    [[nodiscard]] const QList<Hit *> &site() const { return m_site; }
    [[nodiscard]] const QString &siteName() const { return m_siteName; }
    [[nodiscard]] bool siteBusy() const { return m_siteBusy; }
    [[nodiscard]] const QString &siteProblem() const { return m_siteProblem; }
    [[nodiscard]] const QList<Hit *> &results() const { return m_results; }
    [[nodiscard]] std::optional<int> forID() const { return m_forID; }

    // The words of a title that count in comparing two: lower-cased, split at everything that
    // is no letter or digit, pieces of three characters or more that are no stop word.
    [[nodiscard]] static QSet<QString> words(const QString &text);
    // The videos among `list` like `hit`, best first, at most kMaxResults.
    [[nodiscard]] static QList<Hit *> similar(const Hit &hit, const QList<Hit *> &list);
    // The video search of `hit`'s site: the first words of its title, else its author.
    [[nodiscard]] static Query query(const Hit &hit);
    // The engine that searches `hit`'s site: by the site table, else the first of its own
    // engines that searches videos; none when that one is off or can't search videos.
    [[nodiscard]] static std::optional<EngineInfo> engine(const Hit &hit, const QSet<QString> &off);
    // The engine key of the site table's first row that `host` lies on; "" for none.
    [[nodiscard]] static QString siteKey(const QString &host);
    // The stop words left out of title words.
    [[nodiscard]] static const QStringList &common();
    // The id of the next result made from a site row; counts down from -1.
    [[nodiscard]] static int nextID();

signals:
    // Any of the lists, names or flags changed.
    void changed();

private:
    void found(const QList<RawHit> &rows);
    void engineState(const QString &name, const EngineState &state);
    void allDone();
    void setSiteBusy(bool busy);

    WebSearch &m_web;
    QList<Hit *> m_site;
    QString m_siteName;
    bool m_siteBusy = false;
    QString m_siteProblem;
    QList<Hit *> m_results;
    std::optional<int> m_forID;
    QSet<QString> m_keys;
    // The results made from site rows; they live as long as the model, since the viewer may
    // play one after the list moved on.
    QList<Hit *> m_made;
};
