/*
 * Keeps logo searches on topic at both ends: the word goes into the text an engine is sent, and
 * hits that share no word with the query are flagged but stay in the list, in their order.
 */
#include "engines/Engines.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
const QString kLogoWord = QStringLiteral("logo");

// The query's words that a hit on topic mentions: cut at anything that is neither a letter
// nor a number, without one-character words and the word "logo" itself.
QStringList topicWords(const QString &text)
{
    QStringList words;
    QString word;
    const auto keep = [&] {
        // Length is counted in code points, so a letter stored as two UTF-16 units is still one
        // character.
        if (QStringView(word).toUcs4().size() > 1 && word != kLogoWord)
            words.append(word);
        word.clear();
    };
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            word += QString::fromUcs4(&c, 1);
        else
            keep();
    }
    keep();
    return words;
}
} // namespace

QList<RawHit> Engines::about(const QList<RawHit> &hits, const Query &query)
{
    if (!query.logos)
        return hits;
    const QStringList words = topicWords(query.text);
    if (words.isEmpty())
        return hits;
    QList<RawHit> marked = hits;
    for (RawHit &hit : marked) {
        // Words match inside longer ones too: "art" counts as mentioned in "party".
        const QString text = (hit.title + u' ' + hit.page + u' ' + hit.full).toLower();
        const bool mentioned = std::any_of(words.cbegin(), words.cend(),
                                           [&](const QString &word) { return text.contains(word); });
        if (!mentioned)
            hit.offTopic = true;
    }
    return marked;
}

QString Engines::logoWords(const Query &query)
{
    // The boundary stands before the word alone: "logos" matches, while "catalogo" does not and
    // gets " logo" added.
    static const QRegularExpression logo(QStringLiteral("\\blogo"), QRegularExpression::CaseInsensitiveOption);
    if (query.logos && !logo.match(query.text).hasMatch())
        return query.text + QStringLiteral(" logo");
    return query.text;
}

Query Engines::withLogoWords(Query query)
{
    query.text = logoWords(query);
    return query;
}
