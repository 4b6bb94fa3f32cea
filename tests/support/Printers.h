#pragma once

// Readable Qt values in test failure messages. The build includes this header in every file
// of the test program (tests/CMakeLists.txt), so each Qt type has one printer everywhere:
// gtest instantiates its printers once per type for the whole program, and a file that saw
// no printer would otherwise dump raw bytes, or print its bytes in another file's failure.

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QDate>
#include <QDebug>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest-printers.h>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(QChar c, std::ostream *out)
{
    *out << '\'' << QString(c).toStdString() << "' (U+" << QString::number(c.unicode(), 16).toUpper().toStdString()
         << ')';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *out << ", ";
        PrintTo(list.at(i), out);
    }
    *out << ']';
}

namespace test::printing {
// Qt's own debug text of a value: "QSize(3, 4)", "QVariant(int, 3)", "QUrl(\"https://…\")".
template<typename T>
void debugText(const T &value, std::ostream *out)
{
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}
} // namespace test::printing

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    test::printing::debugText(url, out);
}

inline void PrintTo(const QVariant &value, std::ostream *out)
{
    test::printing::debugText(value, out);
}

inline void PrintTo(const QJsonValue &value, std::ostream *out)
{
    test::printing::debugText(value, out);
}

inline void PrintTo(const QJsonObject &object, std::ostream *out)
{
    test::printing::debugText(object, out);
}

inline void PrintTo(const QJsonArray &array, std::ostream *out)
{
    test::printing::debugText(array, out);
}

inline void PrintTo(const QJsonDocument &document, std::ostream *out)
{
    test::printing::debugText(document, out);
}

inline void PrintTo(const QSize &size, std::ostream *out)
{
    test::printing::debugText(size, out);
}

inline void PrintTo(const QSizeF &size, std::ostream *out)
{
    test::printing::debugText(size, out);
}

inline void PrintTo(const QPoint &point, std::ostream *out)
{
    test::printing::debugText(point, out);
}

inline void PrintTo(const QPointF &point, std::ostream *out)
{
    test::printing::debugText(point, out);
}

inline void PrintTo(const QRect &rect, std::ostream *out)
{
    test::printing::debugText(rect, out);
}

inline void PrintTo(const QRectF &rect, std::ostream *out)
{
    test::printing::debugText(rect, out);
}

inline void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name(QColor::HexArgb).toStdString();
}

inline void PrintTo(const QDateTime &when, std::ostream *out)
{
    test::printing::debugText(when, out);
}

inline void PrintTo(const QDate &day, std::ostream *out)
{
    test::printing::debugText(day, out);
}

inline void PrintTo(const QTime &time, std::ostream *out)
{
    test::printing::debugText(time, out);
}

// Keys with their values; gtest's own container printer would show the values alone.
template<typename Key, typename Value>
void PrintTo(const QHash<Key, Value> &hash, std::ostream *out)
{
    *out << '{';
    bool first = true;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        *out << (first ? " " : ", ") << ::testing::PrintToString(it.key()) << ": "
             << ::testing::PrintToString(it.value());
        first = false;
    }
    *out << (first ? "}" : " }");
}

template<typename Key, typename Value>
void PrintTo(const QMap<Key, Value> &map, std::ostream *out)
{
    *out << '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        *out << (first ? " " : ", ") << ::testing::PrintToString(it.key()) << ": "
             << ::testing::PrintToString(it.value());
        first = false;
    }
    *out << (first ? "}" : " }");
}

// A string literal compared with a Qt string is text, as gtest already assumes when the other
// side is a std::string; by default it prints the literal's address.
namespace testing::internal {
#define MVI_LITERAL_AS_TEXT(Char, Other)                                                                         \
    template<>                                                                                                   \
    class FormatForComparison<Char *, Other>                                                                     \
    {                                                                                                            \
    public:                                                                                                      \
        static ::std::string Format(Char *value) { return ::testing::PrintToString(value); }                     \
    }
MVI_LITERAL_AS_TEXT(char, QString);
MVI_LITERAL_AS_TEXT(const char, QString);
MVI_LITERAL_AS_TEXT(char16_t, QString);
MVI_LITERAL_AS_TEXT(const char16_t, QString);
MVI_LITERAL_AS_TEXT(char, QByteArray);
MVI_LITERAL_AS_TEXT(const char, QByteArray);
MVI_LITERAL_AS_TEXT(char, std::optional<QString>);
MVI_LITERAL_AS_TEXT(const char, std::optional<QString>);
MVI_LITERAL_AS_TEXT(char, QVariant);
MVI_LITERAL_AS_TEXT(const char, QVariant);
MVI_LITERAL_AS_TEXT(char, QJsonValue);
MVI_LITERAL_AS_TEXT(const char, QJsonValue);
#undef MVI_LITERAL_AS_TEXT
} // namespace testing::internal
