/*
 * Ranks a fixed list of labels by how well each fits a picture. Each label is encoded once as a
 * search text and kept at unit length; a picture is then encoded, compared with every label by
 * cosine similarity, and the scores go through a softmax. Labels and vectors share their index, so
 * the two lists must keep the same order and length.
 */
#include "clip/ClipClassifier.h"

#include "clip/EnginePiece.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

float norm(const Clip::Vector &vector)
{
    double squares = 0;
    for (const float value : vector)
        squares += double(value) * double(value);
    return float(std::max(std::sqrt(squares), 1e-6));
}

} // namespace

ClipClassifier::ClipClassifier(std::shared_ptr<Clip> clip, QStringList vocabulary)
    : m_clip(std::move(clip)), m_vocabulary(std::move(vocabulary))
{
}

// Blank lines and lines starting with "#" are skipped. If the resource can't be read the list is
// empty, and classify() then answers none.
QStringList ClipClassifier::defaultVocabulary()
{
    EnginePieces::registerResources();
    QFile file(QStringLiteral(":/clip/labels.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList labels;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString label = QString::fromUtf8(line).trimmed();
        if (!label.isEmpty() && !label.startsWith(u'#'))
            labels << label;
    }
    return labels;
}

// All or nothing: one label that can't be encoded leaves m_labels empty, and the next call starts
// over. Once filled the list never changes, which is why classify() reads it without the lock.
bool ClipClassifier::labelVectors()
{
    const QMutexLocker locked(&m_lock);
    if (!m_labels.empty())
        return true;
    std::vector<Clip::Vector> made;
    made.reserve(std::size_t(m_vocabulary.size()));
    for (const QString &label : m_vocabulary) {
        std::optional<Clip::Vector> vector = m_clip->query(QString(label).replace(u'_', u' '));
        if (!vector)
            return false;
        const float length = norm(*vector);
        for (float &value : *vector)
            value /= length;
        made.push_back(std::move(*vector));
    }
    m_labels = std::move(made);
    return true;
}

std::optional<QList<Classifier::Label>> ClipClassifier::classify(const QImage &picture)
{
    if (m_vocabulary.isEmpty() || !labelVectors())
        return std::nullopt;
    const std::optional<Clip::Vector> seen = m_clip->embedImage(picture);
    if (!seen)
        return std::nullopt;
    const float length = norm(*seen);
    std::vector<double> logits;
    logits.reserve(m_labels.size());
    for (const Clip::Vector &label : m_labels) {
        double dot = 0;
        const std::size_t n = std::min(label.size(), seen->size());
        // The label is already of unit length, so dividing by the picture's length alone makes the
        // sum a cosine.
        for (std::size_t j = 0; j < n; ++j)
            dot += double(label[j]) * double((*seen)[j]) / length;
        logits.push_back(kScale * dot);
    }
    // Taking the top score off first leaves the ratios unchanged and makes the largest term exp(0)
    // = 1, so the sum can't be zero. Scores of 30 and 28 become 1 and 0.135, hence confidences of
    // about 0.88 and 0.12.
    const double top = *std::max_element(logits.begin(), logits.end());
    double sum = 0;
    for (double &logit : logits) {
        logit = std::exp(logit - top);
        sum += logit;
    }
    QList<Label> labels;
    for (qsizetype i = 0; i < m_vocabulary.size(); ++i)
        labels.append({m_vocabulary[i], float(logits[std::size_t(i)] / sum)});
    // Stable, so labels with equal confidence keep their vocabulary order.
    std::stable_sort(labels.begin(), labels.end(), [](const Label &a, const Label &b) { return a.confidence > b.confidence; });
    return labels;
}
