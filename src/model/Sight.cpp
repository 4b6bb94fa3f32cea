/*
 * Turns a search's excluded words into classifier identifiers, then tests pictures for them.
 * labelsFor() gives the list, matched against the cached set from known(). shows() takes that list
 * with a picture and runs showsNow() on a pool shared by the whole process. An empty list ends
 * both tests before the classifier is asked.
 */
#include "model/Sight.h"

#include "platform/Classifier.h"
#include "runtime/Meaning.h"
#include "runtime/Pool.h"
#include "runtime/Query.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QMutex>
#include <QThreadPool>

#include <memory>

const QString Sight::kQueueName = QStringLiteral("MirvoImages.sight");

QThreadPool &Sight::queue()
{
    // Owned by the application, whose end waits for the queue's threads.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setObjectName(kQueueName);
        // Up to 16 pictures can be in classify() at the same time.
        made->setMaxThreadCount(16);
        return made;
    }();
    return *pool;
}

QSet<QString> Sight::known()
{
    // Asked once for each classifier put in use: the list doesn't change under one.
    static QMutex lock;
    // Held weakly, so this cache doesn't keep a replaced classifier alive; once that one is gone,
    // lock() gives null and the new one is asked.
    static std::weak_ptr<Classifier> askedOf;
    static QSet<QString> identifiers;
    const std::shared_ptr<Classifier> current = Classifier::current();
    QMutexLocker locked(&lock);
    if (askedOf.lock() != current) {
        const QStringList list = current->identifiers();
        identifiers = QSet<QString>(list.begin(), list.end());
        askedOf = current;
    }
    return identifiers;
}

QStringList Sight::labels(const QStringList &words)
{
    return labels(words, known());
}

QStringList Sight::labelsFor(const Query &query)
{
    return query.b64.isEmpty() ? labels(query.not_) : QStringList();
}

QStringList Sight::labels(const QStringList &words, const QSet<QString> &known)
{
    QStringList found;
    if (known.isEmpty())
        return found;
    for (const QString &word : words) {
        const QStringList parts = Meaning::words(word);
        if (parts.isEmpty())
            continue;
        QStringList stemmed;
        for (const QString &part : parts)
            stemmed << Meaning::stem(part);
        // From most to least specific: for the parts "red" and "cars" with only "cars" known,
        // "red_cars" and the joined stems miss and the third candidate is taken.
        const QStringList candidates{parts.join(u'_'), stemmed.join(u'_'), parts.last(), Meaning::stem(parts.last())};
        for (const QString &candidate : candidates) {
            if (known.contains(candidate)) {
                if (!found.contains(candidate))
                    found << candidate;
                // Stops at the first known candidate even when it is already in the list, so a
                // repeat never falls through to a looser match.
                break;
            }
        }
    }
    return found;
}

bool Sight::showsNow(const QImage &picture, const QStringList &labels)
{
    if (labels.isEmpty() || picture.isNull())
        return false;
    const std::optional<QList<Classifier::Label>> observed = Classifier::current()->classify(picture);
    // No answer from the classifier counts as not shown.
    if (!observed)
        return false;
    for (const Classifier::Label &label : *observed) {
        if (label.confidence >= kConfidence && labels.contains(label.identifier))
            return true;
    }
    return false;
}

QCoro::Task<bool> Sight::shows(QImage picture, QStringList labels)
{
    if (labels.isEmpty() || picture.isNull())
        co_return false;
    const auto classifying = Pool::run(queue(), [picture = std::move(picture), labels = std::move(labels)] {
        return showsNow(picture, labels);
    });
    co_return co_await classifying;
}
