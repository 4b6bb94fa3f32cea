#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <utility>

class Hit;
struct RawHit;

// What the user keeps: bookmarked results and saved searches, newest first, in
// bookmarks.json. Every change rewrites the whole file. Main thread only.
class Bookmarks final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Bookmarks)

public:
    // One bookmarked result, with the sizes known when it was bookmarked.
    struct Saved {
        QString page;
        QString full;
        QString thumb;
        QString goto_;
        QString title;
        QString site;
        QString format;
        QString by;
        QString date;
        qint64 kind = 2; // a HitKind raw value, kept as stored even when it names no kind
        qint64 width = 0;
        qint64 height = 0;
        qint64 bytes = 0;
        qint64 duration = 0;
        qint64 views = 0;
        QDateTime added;

        // The item as a raw result with rank 0; a kind outside 0 to 3 reads as web.
        [[nodiscard]] RawHit raw() const;
        bool operator==(const Saved &other) const = default;
    };

    // One saved search; equal only when the words, the mode and the date are.
    struct Search {
        QString text;
        QString mode; // "photos", "logos", "videos", "local", …
        QDateTime added;

        // How the search is listed: the words and the mode's name in brackets.
        [[nodiscard]] QString label() const;
        bool operator==(const Search &other) const = default;
    };

    // The store kept in `file`, loaded now. A file that isn't a JSON object is moved aside
    // (file name + ".bad-" + Unix seconds) and the store starts empty; a missing file is an
    // empty store. A file that is there but can't be read (no permission, an I/O error) is
    // never written over: the store stays empty and refuses every change with
    // kUnreadableNotice. Loading never writes.
    explicit Bookmarks(QString file, QObject *parent = nullptr);

    // The notice of a change refused because the file couldn't be read.
    static const QString kUnreadableNotice;

    // The one store of the process, over bookmarks.json in the support folder.
    static Bookmarks &shared();

    [[nodiscard]] const QString &file() const { return m_file; }
    [[nodiscard]] const QList<Saved> &items() const { return m_items; }
    [[nodiscard]] const QList<Search> &searches() const { return m_searches; }

    // Whether the file was there but couldn't be read, so that nothing may be written over it.
    [[nodiscard]] bool unreadable() const { return m_unreadable; }

    // Bookmarks a result that isn't bookmarked, or removes every bookmark of one that is.
    void toggle(const Hit &hit);
    // Whether the result is bookmarked: one set lookup, cheap enough for every tile.
    [[nodiscard]] bool isMarked(const Hit &hit) const;
    // The bookmarked results, newest first, ranked by their position. A bookmarked web result
    // that names a file of this machine is left out (see WebRows).
    [[nodiscard]] QList<RawHit> raws() const;

    // Keeps the words (trimmed) in `mode` at the front, replacing an earlier save of the same
    // words and mode. Words that are only white space change nothing.
    void saveSearch(const QString &text, const QString &mode);
    // Forgets every saved search equal to `search`.
    void removeSearch(const Search &search);

    // Carries the bookmarks of files the application moved (old path, new path) to their new
    // places, with the addresses, name and folders the local index gives a file there, and
    // saves the store once. Bookmarks of other files stay as they are; nothing is noticed.
    void moved(const QList<std::pair<QString, QString>> &pairs);

    // The key under which a shown result is bookmarked: RawHit::key of its addresses and kind.
    static QString key(const Hit &hit);

signals:
    // The items or the saved searches changed.
    void changed();
    // A line for the search model's notice, after a toggle or a saved search.
    void notice(const QString &text);

private:
    void load();
    void save();
    // False, after telling the user, when the file may not be written.
    bool writable();

    QString m_file;
    QList<Saved> m_items;
    QList<Search> m_searches;
    QSet<QString> m_keys;
    bool m_unreadable = false;
};

size_t qHash(const Bookmarks::Search &search, size_t seed = 0);
