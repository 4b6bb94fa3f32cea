#pragma once

#include <QImage>
#include <QStringList>

#include <memory>
#include <optional>

// Reads the text in a picture, line by line. One instance is used by one thread at a time;
// make one per thread that reads text.
class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;

    // The recognition languages this machine can read, as language tags ("en-US", "ar-SA").
    [[nodiscard]] virtual QStringList supportedLanguages() = 0;
    // Chooses the languages for the next reads, in order of preference; an empty list keeps
    // the recognizer's own choice.
    virtual void setLanguages(const QStringList &languages) = 0;
    // The lines of text found, in reading order, each its best reading; none when reading
    // failed. A picture without text gives an empty list.
    [[nodiscard]] virtual std::optional<QStringList> recognize(const QImage &picture) = 0;

    // The implementation this build carries.
    [[nodiscard]] static std::unique_ptr<TextRecognizer> make();
};
