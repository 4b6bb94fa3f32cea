/*
 * Checks a classifier that scores a fixed word list against a picture with the encoders of a Clip.
 * The first test works from a generated engine folder and looks at the order, sum and
 * repeatability of the confidences. The second points the classifier at an empty folder and
 * expects no answer. The last examines the built-in word list, which needs neither encoders nor a
 * picture.
 */
#include "clip/ClipClassifier.h"

#include "support/ClipEngine.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

namespace {

TEST(ClipClassifier, every_label_gets_a_confidence_most_likely_first)
{
    QTemporaryDir dir;
    ASSERT_TRUE(test::makeEngineDir(dir.path()));
    auto clip = std::make_shared<Clip>(dir.path());
    const QStringList vocabulary{QStringLiteral("red_apple"), QStringLiteral("sky"), QStringLiteral("city_street_at_night")};
    ClipClassifier classifier(clip, vocabulary);
    EXPECT_EQ(classifier.identifiers(), vocabulary);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 30));
    const std::optional<QList<Classifier::Label>> labels = classifier.classify(picture);
    ASSERT_TRUE(labels);
    ASSERT_EQ(labels->size(), 3);
    float sum = 0;
    for (qsizetype i = 0; i < labels->size(); ++i) {
        sum += labels->at(i).confidence;
        EXPECT_TRUE(vocabulary.contains(labels->at(i).identifier));
        if (i > 0) {
            EXPECT_GE(labels->at(i - 1).confidence, labels->at(i).confidence);
        }
    }
    // The confidences share out a total of 1 over the vocabulary, here three labels; the tolerance
    // leaves room for float rounding.
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    // The same picture gets the same answer: the label vectors are made once.
    EXPECT_EQ(classifier.classify(picture)->first().identifier, labels->first().identifier);
}

TEST(ClipClassifier, without_working_encoders_it_is_unavailable)
{
    QTemporaryDir empty;
    ClipClassifier classifier(std::make_shared<Clip>(empty.path()), {QStringLiteral("cat")});
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_FALSE(classifier.classify(picture).has_value());
    // An empty vocabulary must end in no value too, not in an empty list.
    ClipClassifier none(std::make_shared<Clip>(empty.path()), {});
    EXPECT_FALSE(none.classify(picture).has_value());
}

TEST(ClipClassifier, the_shipped_vocabulary_is_lower_case_words_joined_by_underscores)
{
    const QStringList labels = ClipClassifier::defaultVocabulary();
    ASSERT_GT(labels.size(), 50);
    // "city_street" matches; "City", "_sky", "a__b" and "a1" don't.
    const QRegularExpression shape(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    for (const QString &label : labels)
        EXPECT_TRUE(shape.match(label).hasMatch()) << label.toStdString();
    // A set drops duplicates, so equal sizes mean that no label is listed twice.
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
}

} // namespace
