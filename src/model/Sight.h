#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

class QThreadPool;
struct Query;

// Whether pictures show the subjects a word search excluded, judged by the on-device image
// classifier (Classifier::current()). Until a classifier is installed it knows no
// identifiers, so no excluded word becomes a subject and nothing is ever looked at.
class Sight final
{
public:
    Sight() = delete;

    // The least confidence with which a label counts.
    static constexpr float kConfidence = 0.15f;
    static const QString kQueueName;

    // Every identifier the classifier in use can report; asked once per classifier.
    [[nodiscard]] static QSet<QString> known();
    // The identifiers of the excluded words, in their order, without repeats: per word its
    // words joined by "_", the same stemmed, its last word, its last word stemmed; the first
    // one known.
    [[nodiscard]] static QStringList labels(const QStringList &words);
    // The same rule against a given identifier set.
    [[nodiscard]] static QStringList labels(const QStringList &words, const QSet<QString> &known);
    // The identifiers a search looks for: its excluded words' in a word search, none in a
    // search by picture.
    [[nodiscard]] static QStringList labelsFor(const Query &query);

    // Whether the picture shows any of the identifiers; false without identifiers, without a
    // picture or without a classifier. Classifies on the sight queue; never throws.
    static QCoro::Task<bool> shows(QImage picture, QStringList labels);
    // The classification itself, on the calling thread.
    [[nodiscard]] static bool showsNow(const QImage &picture, const QStringList &labels);

    // The concurrent queue classifications run on.
    static QThreadPool &queue();
};
