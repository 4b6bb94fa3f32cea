#pragma once

#include "clip/Clip.h"
#include "platform/Classifier.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// Names what a picture shows with the installed engine's CLIP encoders: the picture's vector
// against one text vector per label of a vocabulary of our own (lower-case words joined by
// "_"), turned into confidences that sum to 1. The label vectors are made on first use.
class ClipClassifier final : public Classifier
{
public:
    // CLIP's logit scale: cosine similarities times this before the softmax.
    static constexpr float kScale = 100.0f;

    explicit ClipClassifier(std::shared_ptr<Clip> clip, QStringList vocabulary = defaultVocabulary());

    // The labels compiled in with the application, one per line.
    [[nodiscard]] static QStringList defaultVocabulary();

    [[nodiscard]] QStringList identifiers() const override { return m_vocabulary; }
    // Every label, most likely first; none when an encoder can't run.
    [[nodiscard]] std::optional<QList<Label>> classify(const QImage &picture) override;

private:
    bool labelVectors();

    const std::shared_ptr<Clip> m_clip;
    const QStringList m_vocabulary;
    QMutex m_lock;
    std::vector<Clip::Vector> m_labels;
};
