// The application speaks this desktop's words: no text it shows names another platform, its
// programs or its key glyphs. The texts are the string literals of src/ (comments and names in
// code are not shown) and the desktop entry's values.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <iostream>

namespace {

struct Literal
{
    int line = 0;
    QString text;
};

bool identifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The string literals of a C++ source with the line each starts on: plain, prefixed and raw
// ones; comments, character literals and digit separators are stepped over.
QList<Literal> literals(const QString &code)
{
    QList<Literal> found;
    int line = 1;
    const qsizetype n = code.size();
    const auto skipTo = [&](qsizetype from, const QString &end) {
        const qsizetype at = code.indexOf(end, from);
        const qsizetype stop = at < 0 ? n : at + end.size();
        line += int(QStringView(code).mid(from, stop - from).count(u'\n'));
        return stop;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code.at(i);
        const QStringView rest = QStringView(code).mid(i);
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (rest.startsWith(u"//")) {
            const qsizetype end = code.indexOf(u'\n', i);
            i = end < 0 ? n : end;
        } else if (rest.startsWith(u"/*")) {
            i = skipTo(i + 2, QStringLiteral("*/"));
        } else if (c == u'\'') {
            // 2'000'000: a separator between digits, not a character literal.
            if (i > 0 && identifierChar(code.at(i - 1))) {
                ++i;
                continue;
            }
            ++i;
            while (i < n && code.at(i) != u'\'') {
                i += code.at(i) == u'\\' ? 2 : 1;
            }
            ++i;
        } else if (c == u'R' && rest.startsWith(u"R\"") && (i == 0 || !identifierChar(code.at(i - 1)) || code.at(i - 1) == u'u'
                                                          || code.at(i - 1) == u'8' || code.at(i - 1) == u'L' || code.at(i - 1) == u'U')) {
            const qsizetype open = code.indexOf(u'(', i + 2);
            if (open < 0)
                break;
            const QString close = u')' + code.mid(i + 2, open - i - 2) + u'"';
            const int startLine = line;
            const qsizetype end = skipTo(open + 1, close);
            found << Literal{startLine, code.mid(open + 1, end - close.size() - open - 1)};
            i = end;
        } else if (c == u'"') {
            QString text;
            const int startLine = line;
            ++i;
            while (i < n && code.at(i) != u'"' && code.at(i) != u'\n') {
                if (code.at(i) == u'\\' && i + 1 < n) {
                    text += code.mid(i, 2);
                    i += 2;
                    continue;
                }
                text += code.at(i++);
            }
            ++i;
            found << Literal{startLine, text};
        } else {
            ++i;
        }
    }
    return found;
}

const QRegularExpression &otherPlatform()
{
    static const QRegularExpression kWords(
        QStringLiteral("\\bMac\\b|\\bmacOS\\b|\\bFinder\\b|Font Book|\\bApple|Quick Look|\\bServices\\b|[⌘⇧⌫⌥⌃]|الماك"));
    return kWords;
}

// Texts that name the other platform on purpose and are never shown in a window.
struct Kept
{
    const char *file;
    const char *text;
};
const Kept kKept[] = {
    // The browser identity the engines' sites are asked with.
    {"src/runtime/Net.cpp", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/"},
    {"src/runtime/SizeUnit.cpp", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/"},
    // The application's own agent towards JSON interfaces and the font catalogue, which their
    // tests pin.
    {"src/runtime/Net.cpp", "Mirvo Media/1.0 (Mac picture search app)"},
    {"src/fonts/FontFiles.cpp", "Mirvo Media/1.5 (Mac font preview)"},
    // A log line the companion's tests wait for.
    {"src/local/Nuvarra.cpp", "Nuvarra started for This Mac (port %1)"},
    // The command-line interface mode's report, compared line by line by its tests.
    {"src/diagnostics/UILocalScenarios.cpp", "Home: tab %1, web results %2, this Mac's %3"},
    {"src/diagnostics/UILocalScenarios.cpp", "This Mac clicked: tab %1, local query %2, web results %3, this Mac's %4"},
};

bool kept(const QString &file, const QString &text)
{
    for (const Kept &each : kKept) {
        if (file == QLatin1String(each.file) && text.startsWith(QString::fromUtf8(each.text)))
            return true;
    }
    return false;
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DesktopWords, TheScannerFindsTheTextsOfCodeAndNothingElse)
{
    const struct {
        const char *code;
        QStringList texts;
    } cases[] = {
        {"f(\"a\"); // \"comment\"", {"a"}},
        {"/* \"x\" */ g(QStringLiteral(\"b\\\"c\"));", {"b\\\"c"}},
        {"int n = 2'000'000; h(\"d\"); char q = '\"'; i(\"e\");", {"d", "e"}},
        {"j(R\"re(^\"x\"$)re\", u8\"y\", u\"z\");", {"^\"x\"$", "y", "z"}},
        {"QTextBoundaryFinder finder; WA_MacShowFocusRect;", {}},
    };
    for (const auto &c : cases) {
        QStringList texts;
        for (const Literal &each : literals(QString::fromUtf8(c.code)))
            texts << each.text;
        EXPECT_EQ(texts, c.texts) << c.code;
    }
    const QList<Literal> lines = literals(QStringLiteral("a();\n/*\n*/ b(\"one\");\nc(R\"(\n)\", \"two\");"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).line, 3);
    EXPECT_EQ(lines.at(2).line, 5);
}

TEST(DesktopWords, NoTextNamesAnotherPlatformItsProgramsOrItsKeyGlyphs)
{
    const QString root = QStringLiteral(MVI_SOURCE_DIR);
    const QDir top(root);
    QStringList paths;
    QDirIterator files(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    paths.sort();
    ASSERT_GT(paths.size(), 100);

    QStringList offenders;
    for (const QString &path : std::as_const(paths)) {
        const QString shown = top.relativeFilePath(path);
        for (const Literal &each : literals(read(path))) {
            if (otherPlatform().match(each.text).hasMatch() && !kept(shown, each.text))
                offenders << QStringLiteral("%1:%2: \"%3\"").arg(shown).arg(each.line).arg(each.text);
        }
    }
    // The desktop entry's names, comments and actions are shown by the desktop.
    const QStringList entries =
        QDir(root + QStringLiteral("/packaging")).entryList({QStringLiteral("*.desktop"), QStringLiteral("*.desktop.in")});
    ASSERT_FALSE(entries.isEmpty());
    for (const QString &name : entries) {
        const QStringList lines = read(root + QStringLiteral("/packaging/") + name).split(u'\n');
        for (qsizetype n = 0; n < lines.size(); ++n) {
            if (otherPlatform().match(lines.at(n)).hasMatch())
                offenders << QStringLiteral("packaging/%1:%2: %3").arg(name).arg(n + 1).arg(lines.at(n));
        }
    }
    for (const QString &each : std::as_const(offenders))
        std::cout << each.toStdString() << '\n';
    EXPECT_TRUE(offenders.isEmpty()) << offenders.size() << " texts name another platform:\n"
                                     << offenders.join(u'\n').toStdString();
}
