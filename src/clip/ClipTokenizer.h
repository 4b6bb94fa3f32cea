#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// CLIP's byte-level byte-pair encoding: a text to the 77 token ids the text encoder takes. The
// vocabulary is rebuilt from the engine's gzip merges file alone. Not safe for concurrent use
// (tokens() fills a cache): its owner serialises the calls.
class ClipTokenizer final
{
public:
    static constexpr std::int32_t kStart = 49406;
    static constexpr std::int32_t kEnd = 49407;
    static constexpr int kLength = 77;
    // Merges read from the file; the lines after them are ignored.
    static constexpr int kMerges = 48894;
    // A file with this many accepted merges or fewer is refused as cut short.
    static constexpr int kFewestMerges = 40000;
    // Words kept in the cache before it is emptied.
    static constexpr int kCached = 4096;

    // A tokenizer from the merges file; none when it can't be read or holds too few merges.
    static std::unique_ptr<ClipTokenizer> fromGz(const QString &path);

    // Exactly 77 ids: the start id, at most 75 ids of the text, the end id, then zeros.
    [[nodiscard]] std::vector<std::int32_t> tokens(const QString &text);

    // The id of a vocabulary entry, none when it has none.
    [[nodiscard]] std::optional<std::int32_t> id(const QString &entry) const;
    [[nodiscard]] qsizetype cacheSize() const { return m_cache.size(); }

private:
    ClipTokenizer();

    // The ids of one word written in byte characters.
    std::vector<std::int32_t> bpe(const QString &word);

    QHash<QString, std::int32_t> m_encoder;
    QHash<QString, int> m_ranks;
    QHash<QString, std::vector<std::int32_t>> m_cache;
    std::array<QString, 256> m_byteChar;
};
