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

} // namespace Text
