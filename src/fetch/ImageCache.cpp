/*
 * Pairs a hash of images with a recency list: each entry holds its key's place in the list, so
 * hits, insertions and removals never search the list.
 */
#include "fetch/ImageCache.h"

ImageCache::ImageCache(qsizetype countLimit, qint64 costLimit)
    : m_countLimit(countLimit)
    , m_costLimit(costLimit)
{
}

QImage ImageCache::object(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return {};
    // Splicing moves the node without invalidating the iterator stored in the entry.
    m_order.splice(m_order.begin(), m_order, found->place);
    return found->image;
}

void ImageCache::insert(const QString &key, const QImage &image, qint64 cost)
{
    // Taking the old entry out first keeps its cost from counting twice.
    remove(key);
    if (cost < 0 || cost > m_costLimit || m_countLimit < 1)
        return;
    m_order.push_front(key);
    m_entries.insert(key, Entry{image, cost, m_order.begin()});
    m_totalCost += cost;
    trim();
}

void ImageCache::remove(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    m_totalCost -= found->cost;
    m_order.erase(found->place);
    m_entries.erase(found);
}

void ImageCache::trim()
{
    while (!m_order.empty() && (m_entries.size() > m_countLimit || m_totalCost > m_costLimit)) {
        const QString oldest = m_order.back();
        remove(oldest);
    }
}
