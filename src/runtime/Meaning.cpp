#include "runtime/Meaning.h"

#include "runtime/Text.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Stands in for a taken-out quoted phrase while the words are walked; a private-use
// character, so nothing typed by hand collides with it.
constexpr char16_t kPlaceholder = 0xE000;

// Most negation scopes hold one or two words; six is where a run of "and"s stops
// reading as exclusions and the rest counts as wanted words again.
constexpr int kMaxScopeWords = 6;
constexpr int kMaxGroupWords = 2;

// Arabic writes "and the ..." as one word: the conjunction joined to the article.
constexpr QStringView kAndThe = u"وال";
constexpr qsizetype kMinAndTheWord = 5;

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kUnicodeNoCase = QRegularExpression::UseUnicodePropertiesOption
                              | QRegularExpression::CaseInsensitiveOption;

const QSet<QString> &negWords()
{
    static const QSet<QString> set{
        QStringLiteral("no"), QStringLiteral("without"), QStringLiteral("not"),
        QStringLiteral("except"), QStringLiteral("excluding"), QStringLiteral("exclude"),
        QStringLiteral("minus"), QStringLiteral("w/o"), QStringLiteral("sans"),
        QStringLiteral("but"), QStringLiteral("بدون"), QStringLiteral("بلا"),
        QStringLiteral("عدا"), QStringLiteral("باستثناء"), QStringLiteral("إلا"),
        QStringLiteral("الا"), QStringLiteral("دون"), QStringLiteral("غير"),
    };
    return set;
}

// Two-word negations, tested in this order before the one-word ones.
const std::array<std::pair<QString, QString>, 10> &negPairs()
{
    static const std::array<std::pair<QString, QString>, 10> pairs{{
        {QStringLiteral("من"), QStringLiteral("غير")},
        {QStringLiteral("من"), QStringLiteral("دون")},
        {QStringLiteral("ما"), QStringLiteral("عدا")},
        {QStringLiteral("but"), QStringLiteral("not")},
        {QStringLiteral("but"), QStringLiteral("no")},
        {QStringLiteral("other"), QStringLiteral("than")},
        {QStringLiteral("apart"), QStringLiteral("from")},
        {QStringLiteral("free"), QStringLiteral("of")},
        {QStringLiteral("rather"), QStringLiteral("than")},
        {QStringLiteral("instead"), QStringLiteral("of")},
    }};
    return pairs;
}

// Words that end a negation and belong to the wanted words again ("without x in y").
const QSet<QString> &stopWords()
{
    static const QSet<QString> set{
        QStringLiteral("with"), QStringLiteral("in"), QStringLiteral("on"),
        QStringLiteral("at"), QStringLiteral("from"), QStringLiteral("for"),
        QStringLiteral("near"), QStringLiteral("by"), QStringLiteral("during"),
        QStringLiteral("under"), QStringLiteral("over"), QStringLiteral("inside"),
        QStringLiteral("outside"), QStringLiteral("showing"), QStringLiteral("that"),
        QStringLiteral("which"), QStringLiteral("where"), QStringLiteral("while"),
        QStringLiteral("only"), QStringLiteral("just"), QStringLiteral("مع"),
        QStringLiteral("في"), QStringLiteral("على"), QStringLiteral("من"),
        QStringLiteral("عند"), QStringLiteral("تحت"), QStringLiteral("فوق"),
        QStringLiteral("داخل"), QStringLiteral("خارج"), QStringLiteral("فقط"),
    };
    return set;
}

// Conjunctions that carry a negation on to its next item.
const QSet<QString> &andWords()
{
    static const QSet<QString> set{
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("nor"),
        QStringLiteral("&"), QStringLiteral("و"), QStringLiteral("أو"),
        QStringLiteral("او"), QStringLiteral("ولا"),
    };
    return set;
}

const QSet<QString> &fillerWords()
{
    static const QSet<QString> set{
        QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("the"), QStringLiteral("any"),
    };
    return set;
}

bool isOr(const QString &lowered)
{
    return lowered == u"or" || lowered == u"أو" || lowered == u"او";
}

// The code point at index, reading a surrogate pair as one character.
char32_t codePointAt(QStringView s, qsizetype index)
{
    const QChar c = s[index];
    if (c.isHighSurrogate() && index + 1 < s.size() && s[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[index + 1]);
    return c.unicode();
}

// The last character of a non-empty string, a surrogate pair kept whole.
QStringView lastCharacter(QStringView s)
{
    if (s.size() >= 2 && s.back().isLowSurrogate() && s[s.size() - 2].isHighSurrogate())
        return s.last(2);
    return s.last(1);
}

QString placeholder(qsizetype index)
{
    return QChar(kPlaceholder) + QString::number(index);
}

// The phrase index written after a placeholder, or -1 when it is no valid index.
qsizetype phraseIndex(QStringView number, qsizetype phraseCount)
{
    bool negative = false;
    if (!number.isEmpty() && (number.front() == u'+' || number.front() == u'-')) {
        negative = number.front() == u'-';
        number = number.sliced(1);
    }
    if (number.isEmpty())
        return -1;
    qsizetype value = 0;
    for (const QChar c : number) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
        if (value >= phraseCount)
            return -1;
    }
    return negative && value != 0 ? -1 : value;
}

const QRegularExpression &phrasePattern()
{
    static const QRegularExpression re(QStringLiteral("\"([^\"]+)\""), kUnicode);
    return re;
}

const QRegularExpression &qualityPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(4k|8k|5k|uhd|ultra hd|hd|hq|high[- ]?res(olution)?|hi[- ]?res"
                       "|high quality|full[- ]size|original size|wallpapers?|large|largest"
                       "|big|biggest|huge|giant)\\b"
                       "|دقة عالية|عالية الدقة|خلفية|خلفيات|كبيرة|كبير|ضخمة"),
        kUnicodeNoCase);
    return re;
}

const QRegularExpression &participlePattern()
{
    static const QRegularExpression re(QStringLiteral("^[a-z]{3,}ing$"), kUnicode);
    return re;
}

const QRegularExpression &orPattern()
{
    static const QRegularExpression re(QStringLiteral("\\s(or|أو|او)\\s"), kUnicodeNoCase);
    return re;
}

const QRegularExpression &camelPattern()
{
    static const QRegularExpression re(QStringLiteral("([a-z])([A-Z])"));
    return re;
}

const QRegularExpression &pluralPattern()
{
    static const QRegularExpression re(QStringLiteral("(s|x|z|ch|sh)es$"), kUnicode);
    return re;
}

// A minus sign before a word excludes it; before a digit it is a negative number.
bool isMinusWord(const QString &lowered)
{
    return lowered.size() >= 2 && lowered.front() == u'-'
        && !QChar::isNumber(codePointAt(lowered, 1));
}

QStringList splitWords(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u' ' || text[i] == u'\n' || text[i] == u'\t') {
            if (i > start)
                out.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

struct Extracted {
    QString rest;
    QStringList phrases;
};

// Takes the quoted phrases out of the text, leaving a numbered token in their place so
// that the words inside a phrase are never read as negations or conjunctions.
Extracted extractPhrases(const QString &text)
{
    Extracted out;
    qsizetype last = 0;
    auto it = phrasePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out.rest += QStringView(text).sliced(last, match.capturedStart() - last);
        out.rest += u' ';
        const QString phrase = Text::trimSpacesTabs(match.capturedView(1));
        if (!phrase.isEmpty()) {
            out.phrases.append(phrase);
            out.rest += placeholder(out.phrases.size() - 1) + u' ';
        }
        last = match.capturedEnd();
    }
    out.rest += QStringView(text).sliced(last);
    return out;
}

} // namespace

Meaning Meaning::of(const QString &text)
{
    Meaning m;
    QString t = text.trimmed();
    for (const char16_t quote : {u'\u201C', u'\u201D', u'\u00AB', u'\u00BB'})
        t.replace(QChar(quote), QChar(u'"'));

    Extracted extracted = extractPhrases(t);
    m.phrases = std::move(extracted.phrases);
    // Read from the whole text: "4k" inside a phrase or a negation still asks for size.
    m.big = qualityPattern().match(t).hasMatch();

    QString rest = std::move(extracted.rest);
    rest.replace(u',', QStringLiteral(" , "));
    rest.replace(QChar(0x060C), QStringLiteral(" , "));
    const QStringList words = splitWords(rest);

    QStringList kept;
    for (int i = 0; i < words.size();) {
        const QString &w = words[i];
        const QString lw = w.toLower();
        if (isMinusWord(lw)) {
            m.not_.append(w.sliced(1));
            ++i;
            continue;
        }
        // A negation word with nothing after it is read as a plain word.
        const int k = negation(words, i);
        if (k > 0 && i + k < words.size()) {
            i = scope(words, i + k, m.not_);
            continue;
        }
        if (isOr(lw))
            m.either = true;
        if (w != u",")
            kept.append(w);
        ++i;
    }

    for (QString &word : kept) {
        if (!word.startsWith(QChar(kPlaceholder)))
            continue;
        const qsizetype n = phraseIndex(QStringView(word).sliced(1), m.phrases.size());
        if (n >= 0)
            word = m.phrases[n];
    }
    m.find = Text::trimSpacesTabs(kept.join(u' '));
    // Engines need something to search for; a text of exclusions alone is sent as typed.
    if (m.find.isEmpty() && !m.not_.isEmpty())
        m.find = t;

    for (QString &item : m.not_) {
        if (!item.startsWith(QChar(kPlaceholder)))
            continue;
        // Only an item that is a whole phrase is restored; "red <phrase>" keeps its token.
        const qsizetype n = phraseIndex(Text::trimSpacesTabs(QStringView(item).sliced(1)), m.phrases.size());
        if (n >= 0)
            item = m.phrases[n];
    }
    return m;
}

// Reads the words excluded by a negation that ends just before start, adding each group
// to excluded, and answers where the main walk goes on.
int Meaning::scope(const QStringList &words, int start, QStringList &excluded)
{
    const int count = words.size();
    int j = start;
    QStringList group;
    int taken = 1;
    QString x = words[j];
    QString lx = x.toLower();

    const auto endAt = [&](int at) {
        add(excluded, group);
        return at;
    };
    const auto advance = [&] {
        if (++j >= count)
            return false;
        x = words[j];
        lx = x.toLower();
        return true;
    };

    for (;;) {
        if (x == u"," && group.isEmpty()) {
            if (!advance())
                return endAt(count);
            continue;
        }
        if (stopWords().contains(lx) || x == u"," || negation(words, j) > 0)
            return endAt(j);
        if (andWords().contains(lx)) {
            add(excluded, group);
            group.clear();
            if (!advance())
                return endAt(count);
            continue;
        }
        // "قطط والكلاب": the joined conjunction starts a new group, keeping the article.
        if (!group.isEmpty() && x.startsWith(kAndThe) && x.size() >= kMinAndTheWord) {
            add(excluded, group);
            group.clear();
            x.remove(0, 1);
        }
        // "without leash walking": the participle describes the wanted thing.
        if (!group.isEmpty() && participlePattern().match(lx).hasMatch())
            return endAt(j);
        if (fillerWords().contains(lx) && group.isEmpty()) {
            if (!advance())
                return endAt(count);
            continue;
        }
        if (group.size() >= kMaxGroupWords)
            return endAt(j);
        group.append(x);
        if (!advance())
            return endAt(count);
        if (taken >= kMaxScopeWords)
            return endAt(j);
        ++taken;
    }
}

int Meaning::negation(const QStringList &words, int index)
{
    const QString w = words[index].toLower();
    const bool hasNext = index + 1 < words.size();
    const QString n = hasNext ? words[index + 1].toLower() : QString();
    if (hasNext) {
        for (const auto &[first, second] : negPairs()) {
            if (w == first && n == second)
                return 2;
        }
    }
    // "but" negates only as "but not" / "but no".
    if (w == u"but")
        return 0;
    // Leading "غير" is part of what is wanted ("غير واضح", unclear), not an exclusion.
    if (w == u"غير" && index == 0)
        return 0;
    if (w == u"not" && hasNext && n == u"only")
        return 0;
    return negWords().contains(w) ? 1 : 0;
}

void Meaning::add(QStringList &list, const QStringList &group)
{
    const QString item = Text::trimSpacesTabs(group.join(u' '));
    if (!item.isEmpty() && !list.contains(item, Qt::CaseSensitive))
        list.append(item);
}

QString Meaning::ask() const
{
    QString s = find;
    for (const QString &p : phrases)
        s.replace(p, u'"' + p + u'"');
    s.replace(orPattern(), QStringLiteral(" OR "));
    for (const QString &x : not_) {
        if (x.contains(u' '))
            s += QStringLiteral(" -\"") + x + u'"';
        else
            s += QStringLiteral(" -") + x;
    }
    return Text::trimSpacesTabs(s);
}

QStringList Meaning::words(const QString &name)
{
    QString s = name;
    s.replace(camelPattern(), QStringLiteral("\\1 \\2"));
    s = s.toLower();

    // Walk whole characters, so a letter with its diacritics stays one piece of a word.
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype wordStart = -1;
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        const char32_t first = codePointAt(s, from);
        if (QChar::isLetterOrNumber(first)) {
            if (wordStart < 0)
                wordStart = from;
        } else if (wordStart >= 0) {
            out.append(s.sliced(wordStart, from - wordStart));
            wordStart = -1;
        }
        from = to;
    }
    if (wordStart >= 0)
        out.append(s.sliced(wordStart));
    return out;
}

QString Meaning::stem(const QString &word)
{
    QString s;
    s.reserve(word.size());
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        // Diacritics, superscript alef and tatweel are optional in Arabic writing.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue;
        if (u == 0x0623 || u == 0x0625 || u == 0x0622 || u == 0x0671)
            s += QChar(0x0627);
        else if (u == 0x0629)
            s += QChar(0x0647);
        else if (u == 0x0649)
            s += QChar(0x064A);
        else
            s += c;
    }
    if (s.size() > 4 && s.endsWith(u"es") && pluralPattern().match(s).hasMatch())
        return s.chopped(2);
    if (s.size() > 3 && s.endsWith(u's') && !s.endsWith(u"ss"))
        return s.chopped(1);
    return s;
}

bool Meaning::names(const QStringList &excluded, const QString &name)
{
    if (excluded.isEmpty() || name.isEmpty())
        return false;
    const QStringList nameWords = words(name);
    QSet<QString> nameStems;
    for (const QString &w : nameWords)
        nameStems.insert(stem(w));

    // A stem is mentioned when the name holds it, or a word made of it and a common
    // ending: dog/dogs, walk/walking, stop/stopped.
    const auto has = [&](const QString &s) {
        if (nameStems.contains(s))
            return true;
        if (s.isEmpty())
            return false;
        const QString last = lastCharacter(s).toString();
        const QStringList endings{
            QStringLiteral("s"), QStringLiteral("es"), QStringLiteral("ed"),
            QStringLiteral("d"), QStringLiteral("ing"), QStringLiteral("ful"),
            QStringLiteral("fuls"), last + QStringLiteral("ed"), last + QStringLiteral("ing"),
        };
        return std::any_of(nameWords.begin(), nameWords.end(), [&](const QString &n) {
            return n.size() > s.size() && n.startsWith(s)
                && endings.contains(QStringView(n).sliced(s.size()));
        });
    };

    for (const QString &item : excluded) {
        QStringList itemStems;
        for (const QString &w : words(item))
            itemStems.append(stem(w));
        if (itemStems.isEmpty())
            continue;
        if (std::all_of(itemStems.begin(), itemStems.end(), has))
            return true;
    }
    return false;
}
