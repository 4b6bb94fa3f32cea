// The pairing pass over a library big enough for its search to matter: the pairs it finds are
// exactly the close ones a plain comparison of every two pictures finds, and the groups of a
// fixed library stay the ones the pass has always made.

#include "local/Duplicates.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <bit>

namespace {
using Item = Duplicates::Item;
using Pair = Duplicates::Pair;

quint64 flipped(QRandomGenerator &random, quint64 hash, int bits)
{
    for (int i = 0; i < bits; ++i)
        hash ^= quint64(1) << random.bounded(64);
    return hash;
}

// Hashes in clusters: each centre has a few neighbours from 0 to 11 bits away, with some
// low-detail centres (few or most bits set) among them.
QList<quint64> clustered(quint32 seed, int centres)
{
    QRandomGenerator random(seed);
    QList<quint64> hashes;
    for (int c = 0; c < centres; ++c) {
        quint64 centre = random.generate64();
        if (c % 7 == 0)
            centre &= random.generate64() & random.generate64() & random.generate64(); // few bits
        if (c % 11 == 0)
            centre |= random.generate64() | random.generate64() | random.generate64(); // most bits
        hashes << centre;
        const int neighbours = int(random.bounded(4));
        for (int n = 0; n < neighbours; ++n)
            hashes << flipped(random, centre, int(random.bounded(12)));
    }
    // Shuffled, so close hashes are not neighbours in the list.
    for (qsizetype i = hashes.size() - 1; i > 0; --i)
        std::swap(hashes[i], hashes[random.bounded(int(i + 1))]);
    return hashes;
}

// Every two hashes compared, the way the rule reads.
QList<Pair> everyPair(const QList<quint64> &hashes)
{
    QList<Pair> found;
    for (qsizetype i = 0; i < hashes.size(); ++i)
        for (qsizetype j = i + 1; j < hashes.size(); ++j) {
            const qint64 d = std::popcount(hashes[i] ^ hashes[j]);
            const bool low = Duplicates::lowDetail(hashes[i]) || Duplicates::lowDetail(hashes[j]);
            if (d <= Duplicates::kLowDetailDistance || (d <= Duplicates::kPairDistance && !low))
                found.append({i, j, d});
        }
    return found;
}

// A library of 600 pictures: originals with copies whose hashes and prints moved a little
// or a lot, sizes all different so no two groups tie.
QList<Item> library()
{
    QRandomGenerator random(20261216);
    QList<Item> items;
    for (int c = 0; items.size() < 600; ++c) {
        Item original;
        original.dhash = random.generate64();
        if (c % 9 == 0)
            original.dhash &= random.generate64() & random.generate64() & random.generate64();
        QByteArray fine(64, '\0');
        for (char &byte : fine)
            byte = char(random.bounded(256));
        original.fine = fine;
        std::vector<float> print(16);
        for (float &f : print)
            f = float(random.generateDouble());
        original.print = print;
        original.aspect = 1.0 + random.bounded(100) / 100.0;
        original.pixels = 1000 + random.bounded(1000000);
        original.bytes = 1000 + qint64(items.size()) * 977 + random.bounded(900);
        original.mtime = 1'600'000'000 + random.bounded(1000000);
        original.name = QStringLiteral("picture %1.jpg").arg(c);
        items << original;
        const int copies = c % 3 == 0 ? int(random.bounded(4)) : 0;
        for (int k = 0; k < copies; ++k) {
            Item copy = original;
            copy.dhash = flipped(random, original.dhash, int(random.bounded(10)));
            QByteArray moved = fine;
            for (int b = int(random.bounded(20)); b > 0; --b) {
                // One draw after another: the operands of one expression may be evaluated in
                // any order, and a build that picks another order makes another library.
                const int from = int(random.bounded(64));
                const int bit = int(random.bounded(8));
                const int to = int(random.bounded(64));
                moved[to] = char(moved[from] ^ (1 << bit));
            }
            copy.fine = moved;
            std::vector<float> near = print;
            for (float &f : near)
                f += float(random.generateDouble() * 0.4 - 0.2);
            copy.print = near;
            copy.aspect = original.aspect * (1.0 + (random.bounded(5) - 2) / 100.0);
            copy.pixels = original.pixels / (1 + random.bounded(3));
            copy.bytes = 1000 + qint64(items.size()) * 977 + random.bounded(900);
            copy.name = QStringLiteral("copy %1 of %2.jpg").arg(k).arg(c);
            items << copy;
        }
    }
    return items;
}

QString written(const QList<Duplicates::Group> &groups)
{
    QStringList parts;
    for (const Duplicates::Group &group : groups) {
        QStringList members;
        for (qint64 i : group)
            members << QString::number(i);
        parts << members.join(u',');
    }
    return parts.join(u' ');
}
} // namespace

TEST(DuplicatesLibrary, CandidatesAreExactlyTheClosePairsOfEveryComparison)
{
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const QList<quint64> hashes = clustered(seed, 1500);
        EXPECT_EQ(Duplicates::candidates(hashes), everyPair(hashes));
    }
}

TEST(DuplicatesLibrary, AFixedLibraryKeepsItsGroups)
{
    // Written down from the pass as it was when its search compared every two pictures.
    const char *kGroups =
        "430,428,427 423,422,424 554,552 513,514 498,499 483,484 470,472 450,449 414,415 411,410 "
        "402,403 378,377 367,366 359,358 165,166,168 323,322 296,295 273,272 254,257 246,245 "
        "216,217 210,207 142,143 47,45,48 60,59 40,41 22,23 17,18 9,8";
    EXPECT_EQ(written(Duplicates::groups(library())), QString::fromLatin1(kGroups));
}
