/*
 * Turns a text into the fixed row of token ids that CLIP's text encoder takes. fromGz() lays the
 * vocabulary out in id order, so an entry's position is its id: byte characters, their word-ending
 * forms, one entry per accepted merge, then the two markers. tokens() normalises the text, cuts it
 * into words, writes each word's UTF-8 bytes as byte characters and passes it to bpe(), which
 * joins neighbours by merge rank and looks the pieces up. Both halves must use the same byte
 * table, or words would miss their entries.
 */
#include "clip/ClipTokenizer.h"

#include "clip/OrtBridge.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

// The contractions stand first, so they win over the punctuation branch, and digits match one at a
// time: "it's 42!" gives "it", "'s", "4", "2", "!".
const QRegularExpression &pattern()
{
    static const QRegularExpression expression(
        QStringLiteral("'s|'t|'re|'ve|'m|'ll|'d|[\\p{L}]+|[\\p{N}]|[^\\s\\p{L}\\p{N}]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression &spaces()
{
    // Every kind of white space, not only ASCII's.
    static const QRegularExpression expression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The bytes in the order of the vocabulary: the printable ones stand for themselves, the
// other 68 (controls, blanks, the soft hyphen) for the code points 256 onward.
std::array<int, 256> byteOrder()
{
    // Slots 0 to 187 take the printable bytes and 188 to 255 the others, both in ascending order.
    // The constructor relies on that border at 188.
    std::array<int, 256> order{};
    int at = 0;
    for (int b = 0; b < 256; ++b) {
        if ((b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174)
            order[at++] = b;
    }
    for (int b = 0; b < 256; ++b) {
        if (!((b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174))
            order[at++] = b;
    }
    return order;
}

} // namespace

ClipTokenizer::ClipTokenizer()
{
    const std::array<int, 256> order = byteOrder();
    for (int i = 0; i < 256; ++i) {
        const int byte = order[i];
        // A space is byte 32 and the 33rd of the other bytes, so i is 220 and it becomes code
        // point 256 + 32 = 288. No byte character is then a real blank, which the merges file uses
        // as its separator.
        m_byteChar[byte] = QString(QChar(char16_t(i < 188 ? byte : 256 + (i - 188))));
    }
}

std::unique_ptr<ClipTokenizer> ClipTokenizer::fromGz(const QString &path)
{
    std::unique_ptr<ClipTokenizer> tokenizer(new ClipTokenizer);
    QStringList vocabulary;
    vocabulary.reserve(kEnd + 1);
    const std::array<int, 256> order = byteOrder();
    for (const int byte : order)
        vocabulary.append(tokenizer->m_byteChar[byte]);
    // Ids 256 to 511 are the same bytes ending a word: "a" is id 64, "a</w>" is 320.
    for (const int byte : order)
        vocabulary.append(tokenizer->m_byteChar[byte] + QStringLiteral("</w>"));

    char *raw = mvort_gunzip(QFile::encodeName(path).constData(), nullptr);
    if (!raw)
        return nullptr;
    const QString content = QString::fromUtf8(raw);
    std::free(raw);

    const QStringList lines = content.split(u'\n');
    int accepted = 0;
    // The first line is not read as a merge. Ranks count accepted lines, so a skipped line leaves
    // no gap; with all 48,894 merges the start marker lands on 512 + 48,894 = 49,406, which is
    // kStart.
    for (qsizetype n = 1; n < lines.size() && accepted < kMerges; ++n) {
        QStringList pieces = lines.at(n).split(u' ');
        while (!pieces.isEmpty() && pieces.last().isEmpty())
            pieces.removeLast();
        if (pieces.size() != 2)
            continue;
        // bpe() builds its lookup key in this same form, left piece, blank, right piece.
        tokenizer->m_ranks.insert(pieces.at(0) + u' ' + pieces.at(1), accepted);
        vocabulary.append(pieces.at(0) + pieces.at(1));
        ++accepted;
    }
    if (accepted <= kFewestMerges)
        return nullptr;
    vocabulary.append(QStringLiteral("<start_of_text>"));
    vocabulary.append(QStringLiteral("<end_of_text>"));
    tokenizer->m_encoder.reserve(vocabulary.size());
    for (qsizetype i = 0; i < vocabulary.size(); ++i)
        tokenizer->m_encoder.insert(vocabulary.at(i), std::int32_t(i));
    return tokenizer;
}

std::optional<std::int32_t> ClipTokenizer::id(const QString &entry) const
{
    const auto found = m_encoder.constFind(entry);
    if (found == m_encoder.constEnd())
        return std::nullopt;
    return *found;
}

std::vector<std::int32_t> ClipTokenizer::tokens(const QString &text)
{
    QString clean = text;
    // One pass per entity in this order, so "&amp;lt;" ends as "<".
    clean.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    clean.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    clean.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    clean.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    clean.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    clean = clean.trimmed();
    clean.replace(spaces(), QStringLiteral(" "));
    clean = clean.toLower();

    std::vector<std::int32_t> ids;
    QRegularExpressionMatchIterator matches = pattern().globalMatch(clean);
    while (matches.hasNext()) {
        const QByteArray bytes = matches.next().captured().toUtf8();
        QString word;
        // Without the cast a byte above 127 could index below zero where char is signed. A
        // two-byte letter such as "é" becomes two byte characters.
        for (const char byte : bytes)
            word += m_byteChar[static_cast<unsigned char>(byte)];
        const std::vector<std::int32_t> piece = bpe(word);
        ids.insert(ids.end(), piece.begin(), piece.end());
    }

    std::vector<std::int32_t> result;
    result.reserve(kLength);
    result.push_back(kStart);
    // Two places stay free for the markers, so 100 ids are cut to their first 75. An empty text
    // gives the start id, the end id and 75 zeros.
    result.insert(result.end(), ids.begin(), ids.begin() + std::min<std::size_t>(ids.size(), kLength - 2));
    result.push_back(kEnd);
    result.resize(kLength, 0);
    return result;
}

// Starts from single characters and keeps joining the neighbouring pair with the lowest rank, the
// earliest in the merges file, until no neighbouring pair has a rank.
std::vector<std::int32_t> ClipTokenizer::bpe(const QString &word)
{
    const auto cached = m_cache.constFind(word);
    if (cached != m_cache.constEnd())
        return *cached;

    QStringList pieces;
    for (const QChar c : word)
        pieces.append(QString(c));
    // The mark belongs to the last character, so "cat" starts as "c", "a", "t</w>" and can match
    // merges meant for word ends.
    if (!pieces.isEmpty())
        pieces.last() += QStringLiteral("</w>");

    while (pieces.size() >= 2) {
        int best = -1;
        qsizetype at = -1;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            const auto rank = m_ranks.constFind(pieces.at(i) + u' ' + pieces.at(i + 1));
            if (rank != m_ranks.constEnd() && (best < 0 || *rank < best)) {
                best = *rank;
                at = i;
            }
        }
        if (at < 0)
            break;
        const QString left = pieces.at(at);
        const QString right = pieces.at(at + 1);
        QStringList merged;
        merged.reserve(pieces.size());
        // Joins each occurrence of the pair from left to right without overlap: for the pair "a"
        // "a", the pieces "a" "a" "a" become "aa" "a".
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i + 1 < pieces.size() && pieces.at(i) == left && pieces.at(i + 1) == right) {
                merged.append(left + right);
                ++i;
            } else {
                merged.append(pieces.at(i));
            }
        }
        pieces = std::move(merged);
    }

    std::vector<std::int32_t> ids;
    for (const QString &piece : pieces) {
        // A piece without an entry is left out of the ids; nothing takes its place.
        if (const std::optional<std::int32_t> found = id(piece))
            ids.push_back(*found);
    }
    // The whole cache goes at once, with no tracking of use. The test comes before the insert, so
    // it can hold 4,097 words for a while.
    if (m_cache.size() > kCached)
        m_cache.clear();
    m_cache.insert(word, ids);
    return ids;
}
