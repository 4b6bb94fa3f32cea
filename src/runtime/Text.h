#pragma once

#include <QString>
#include <QStringView>

namespace Text {

// The text without spaces and tabs at either end; line breaks and other white space stay.
inline QString trimSpacesTabs(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// A count with its noun, singular for exactly one: "1 folder", "3 folders". The number is
// written as given (the caller formats it for a locale when it must).
inline QString counted(const QString &number, bool one, QStringView singular, QStringView plural)
{
    return number + u' ' + (one ? singular : plural).toString();
}

inline QString counted(qint64 count, QStringView singular, QStringView plural)
{
    return counted(QString::number(count), count == 1, singular, plural);
}

} // namespace Text
