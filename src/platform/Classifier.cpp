/*
 * Holds one process-wide classifier behind a mutex; a caller of current() shares ownership, so the
 * classifier it got outlives a later use().
 */
#include "platform/Classifier.h"

#include <QMutex>

namespace {
class Unavailable final : public Classifier
{
public:
    std::optional<QList<Label>> classify(const QImage &) override { return std::nullopt; }
};

QMutex g_lock;

std::shared_ptr<Classifier> &slot()
{
    static std::shared_ptr<Classifier> classifier = std::make_shared<Unavailable>();
    return classifier;
}
} // namespace

std::shared_ptr<Classifier> Classifier::current()
{
    QMutexLocker lock(&g_lock);
    return slot();
}

void Classifier::use(std::shared_ptr<Classifier> classifier)
{
    QMutexLocker lock(&g_lock);
    // Null becomes a fresh Unavailable, so current() never returns null.
    slot() = classifier ? std::move(classifier) : std::make_shared<Unavailable>();
}
