/*
 * Checks how a JSON table of engine files turns into pieces with a name, a size, a digest and a
 * download address. Three tests hand a table and a base straight to EnginePieces::parse; the last
 * goes through EnginePieces::load, which takes the base from Settings unless the environment
 * overrides it. That test rewrites the same setting several times, so each check depends on the
 * write just before it.
 */
#include "clip/EnginePiece.h"

#include "runtime/Settings.h"

#include <QByteArray>

#include "support/LogTail.h"

#include <gtest/gtest.h>

namespace {

// Both digests hold the same digits and differ only in letter case, so one table covers a digest
// that is kept and one that is dropped.
const QByteArray kTable = R"({"base": "https://models.example/",
  "pieces": [{"name": "a.bin", "download": "mvm-a.bin", "bytes": 10,
              "sha256": "924691ac288e54409236115652ad4aa250f48203de50a9e4722a6ecd48d6804a"},
             {"name": "b.bin", "download": "mvm-b.bin", "bytes": 20,
              "sha256": "924691AC288E54409236115652AD4AA250F48203DE50A9E4722A6ECD48D6804A"}]})";


TEST(EnginePieces, addresses_are_the_base_followed_by_the_download_name)
{
    struct Case {
        const char *what;
        QString base;
        QString first;
    };
    const Case cases[] = {
        {"the table's own base", {}, QStringLiteral("https://models.example/mvm-a.bin")},
        {"a base given", QStringLiteral("http://127.0.0.1:8000/"), QStringLiteral("http://127.0.0.1:8000/mvm-a.bin")},
        {"a base without its closing slash", QStringLiteral("https://models.example"), QString()},
        {"no base at all", QStringLiteral("-"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<EnginePiece> pieces = EnginePieces::parse(kTable, c.base);
        ASSERT_EQ(pieces.size(), 2);
        EXPECT_EQ(pieces[0].url.toString(), c.first);
        EXPECT_EQ(pieces[0].bytes, 10);
        EXPECT_EQ(EnginePieces::total(pieces), 30);
    }
}

TEST(EnginePieces, only_a_table_with_every_address_and_digest_is_published)
{
    QList<EnginePiece> pieces = EnginePieces::parse(kTable, {});
    // A digest in capitals is not one of ours: it reads as none.
    EXPECT_TRUE(pieces[1].sha256.isEmpty());
    EXPECT_FALSE(EnginePieces::published(pieces));
    // Borrowing the first digest fills the only gap, so the next answers turn on one field at a
    // time. An empty list also counts as unpublished.
    pieces[1].sha256 = pieces[0].sha256;
    EXPECT_TRUE(EnginePieces::published(pieces));
    pieces[0].url = QUrl();
    EXPECT_FALSE(EnginePieces::published(pieces));
    EXPECT_FALSE(EnginePieces::published({}));
}

TEST(EnginePieces, a_download_name_that_leaves_the_base_gets_no_address)
{
    // "../a" would climb out of /files/ and "b?x" would turn its end into a query. Both pieces
    // stay in the list, without an address.
    const QList<EnginePiece> pieces = EnginePieces::parse(
        R"({"pieces": [{"name": "a", "download": "../a", "bytes": 1}, {"name": "b", "download": "b?x", "bytes": 1}]})",
        QStringLiteral("https://models.example/files/"));
    EXPECT_TRUE(pieces[0].url.isEmpty());
    EXPECT_TRUE(pieces[1].url.isEmpty());
}

TEST(EnginePieces, the_service_is_https_only_and_the_test_home_may_replace_table_and_base)
{
    Settings::setValue(EnginePieces::kBaseKey, QStringLiteral("http://plain.example/"));
    EXPECT_TRUE(EnginePieces::load().value(0).url.isEmpty()) << "a plain address is refused";
    Settings::setValue(EnginePieces::kBaseKey, QStringLiteral("https://models.example/"));
    const QList<EnginePiece> shipped = EnginePieces::load();
    ASSERT_EQ(shipped.size(), 5);
    EXPECT_EQ(shipped[0].name, QStringLiteral("libonnxruntime.so"));
    EXPECT_EQ(shipped[2].sha256, QStringLiteral("924691ac288e54409236115652ad4aa250f48203de50a9e4722a6ecd48d6804a"));
    EXPECT_EQ(shipped[2].bytes, 1356917);
    EXPECT_EQ(shipped[2].url.toString(), QStringLiteral("https://models.example/mvm-clip-bpe-1.bin"));
    EXPECT_FALSE(EnginePieces::published(shipped)) << "no service publishes the models yet";
    {
        // The environment wins over the https base still in Settings, and may name a plain http
        // address, which Settings may not.
        const test::ScopedEnv base("MVM_ENGINE_BASE", "http://127.0.0.1:9/");
        const test::ScopedEnv table("MVM_ENGINE_PIECES", kTable);
        const QList<EnginePiece> test = EnginePieces::load();
        ASSERT_EQ(test.size(), 2);
        EXPECT_EQ(test[1].url.toString(), QStringLiteral("http://127.0.0.1:9/mvm-b.bin"));
    }
    Settings::setValue(EnginePieces::kBaseKey, QString());
    EXPECT_TRUE(EnginePieces::load().value(0).url.isEmpty());
}

} // namespace
