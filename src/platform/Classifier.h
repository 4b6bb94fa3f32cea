#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Names what a picture shows. Until the photo-search engine is installed no classifier is
// available: classify() answers none, and callers read that as "no labels".
class Classifier
{
public:
    struct Label {
        QString identifier; // lower-case words joined by "_"
        float confidence = 0;
    };

    virtual ~Classifier() = default;
    // Every identifier the classifier can report; empty when it is unavailable.
    [[nodiscard]] virtual QStringList identifiers() const { return {}; }
    // The labels in the classifier's own order, or none when it is unavailable.
    [[nodiscard]] virtual std::optional<QList<Label>> classify(const QImage &picture) = 0;

    // The classifier in use; safe to call from any thread.
    [[nodiscard]] static std::shared_ptr<Classifier> current();
    // Puts another classifier in use (none puts back the unavailable one).
    static void use(std::shared_ptr<Classifier> classifier);
};
