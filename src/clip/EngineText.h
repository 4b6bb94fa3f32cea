#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The texts of the views around the downloadable photo-search engine: the interface language
// and the numbers those views show (counts, sizes, rates, time left), with English and Arabic
// plural forms. Stateless; the language is read from the settings on every call.
class EngineText final
{
public:
    EngineText() = delete;

    // U+2066 and U+2069: a size or rate between them keeps its order inside an Arabic sentence.
    static constexpr char16_t kIsolate = u'\u2066';
    static constexpr char16_t kPopIsolate = u'\u2069';

    // The interface speaks Arabic: the setting "appLanguage" is exactly "ar".
    [[nodiscard]] static bool arabic();
    // The English or the Arabic text, by arabic().
    [[nodiscard]] static QString pick(const QString &english, const QString &arabicText);
    // The number with "," between groups of three digits: 12345 gives 12,345.
    [[nodiscard]] static QString count(qint64 n);
    // Decimal megabytes rounded, or gigabytes with two decimals from 1,000,000,000 on; isolated.
    [[nodiscard]] static QString bytes(qint64 count);
    // Bytes per second as kilobytes or megabytes, isolated, without a per-second suffix.
    [[nodiscard]] static QString rate(double bytesPerSecond);
    // The form for n (English: 1, other; Arabic: 1, 2, 3 to 10, other) with "{0}" filled.
    [[nodiscard]] static QString plural(qint64 n, const QStringList &english, const QStringList &arabicForms);
    // Time left in whole minutes, or hours from 90 minutes on; never less than one minute.
    [[nodiscard]] static QString left(double seconds);
    // The text with breaks allowed only at its " · " separators.
    [[nodiscard]] static QString keepTogether(const QString &text);
    // Replaces "{0}" with the first value, then "{1}" with the second, and so on, literally.
    [[nodiscard]] static QString fill(QString text, const QStringList &values);
};

// The accent colours of the engine views.
class EngineLook final
{
public:
    EngineLook() = delete;

    // A dropped download waiting to retry; the attention dot.
    [[nodiscard]] static QColor news() { return {232, 113, 10}; }
    // The "Installed" badge and the ready line.
    [[nodiscard]] static QColor ok() { return {79, 209, 197}; }
    // Problem messages.
    [[nodiscard]] static QColor problem() { return {255, 138, 128}; }
    // The fill of the primary buttons.
    [[nodiscard]] static QColor button() { return {217, 38, 51}; }
};
