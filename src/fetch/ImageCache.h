#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>

// Images by address, bounded by a number of entries and by a total cost; when either bound
// is passed the least recently used entries go first. An image whose cost alone passes the
// cost bound is not kept. Main thread.
class ImageCache final
{
public:
    ImageCache(qsizetype countLimit, qint64 costLimit);

    // The image under `key`, which becomes the most recently used; null when absent.
    [[nodiscard]] QImage object(const QString &key);
    [[nodiscard]] bool contains(const QString &key) const { return m_entries.contains(key); }
    void insert(const QString &key, const QImage &image, qint64 cost);
    void remove(const QString &key);

    [[nodiscard]] qsizetype count() const { return m_entries.size(); }
    [[nodiscard]] qint64 totalCost() const { return m_totalCost; }
    [[nodiscard]] qsizetype countLimit() const { return m_countLimit; }
    [[nodiscard]] qint64 costLimit() const { return m_costLimit; }

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator place;
    };

    void trim();

    qsizetype m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
    std::list<QString> m_order; // the most recently used first
    QHash<QString, Entry> m_entries;
};
