#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"
#include "runtime/Net.h"
#include "runtime/Web.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

// A company's official logo: Wikidata names the items the words mean, with their logo file
// on Wikimedia Commons and their official website; then the first website's own logos.
namespace {
const QString kWikidata = QStringLiteral("https://www.wikidata.org");
const QString kCommonsHost = QStringLiteral("commons.wikimedia.org");
const QString kLogoImage = QStringLiteral("P154");
const QString kOfficialWebsite = QStringLiteral("P856");

constexpr double kLoadTimeout = 45;
constexpr double kSettle = 2.5;
// The collector answers at its first evaluation; the wait only bounds a page that hangs.
constexpr double kCollectTimeout = 15;
// The website's own pictures rank after every Commons logo.
constexpr qint64 kSiteRanks = 100;

// The string values of one property's claims, in their order.
QStringList values(const QJsonObject &claims, const QString &property)
{
    QStringList found;
    for (const QJsonValue &claim : claims.value(property).toArray()) {
        const QJsonObject snak = claim.toObject().value(u"mainsnak").toObject();
        const QJsonValue value = snak.value(u"datavalue").toObject().value(u"value");
        if (value.isString())
            found << value.toString();
    }
    return found;
}

RawHit logoRow(const QString &file, const QString &label, qint64 rank)
{
    const QString commons = QStringLiteral("https://") + kCommonsHost;
    RawHit row;
    row.page = commons + QStringLiteral("/wiki/File:") + Engines::enc(QString(file).replace(u' ', u'_'));
    row.full = commons + QStringLiteral("/wiki/Special:FilePath/") + Engines::enc(file);
    row.thumb = row.full + QStringLiteral("?width=480");
    row.title = QStringLiteral("Official logo of ") + label + QStringLiteral(" (Wikidata)");
    row.site = kCommonsHost;
    row.format = Web::format(file, {});
    row.rank = rank;
    row.kind = HitKind::web;
    return row;
}

// Only a web address is opened in the engine's page: a site's data could name any scheme.
bool webAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}
} // namespace

QCoro::Task<> Engines::brand(EngineDriver &driver, Query query)
{
    const QJsonObject search = co_await Net::json(
        kWikidata + QStringLiteral("/w/api.php?action=wbsearchentities&format=json&language=en&limit=4&search=")
        + enc(query.text));
    QStringList ids;
    for (const QJsonValue &entry : search.value(u"search").toArray()) {
        const QJsonValue id = entry.toObject().value(u"id");
        if (id.isString())
            ids << id.toString();
    }
    if (ids.isEmpty())
        co_return;

    QStringList asked;
    for (const QString &id : ids)
        asked << enc(id);
    const QJsonObject items = co_await Net::json(
        kWikidata + QStringLiteral("/w/api.php?action=wbgetentities&format=json&props=claims|labels&languages=en&ids=")
        + asked.join(u'|'));
    const QJsonObject entities = items.value(u"entities").toObject();

    QList<RawHit> logos;
    QString website;
    for (qsizetype k = 0; k < ids.size(); ++k) {
        const QJsonValue entry = entities.value(ids[k]);
        if (!entry.isObject())
            continue;
        const QJsonObject claims = entry.toObject().value(u"claims").toObject();
        const QJsonObject labels = entry.toObject().value(u"labels").toObject();
        const QJsonValue english = labels.value(u"en").toObject().value(u"value");
        const QString label = english.isString() ? english.toString() : ids[k];
        for (const QString &file : values(claims, kLogoImage))
            logos << logoRow(file, label, k);
        if (website.isEmpty()) {
            const QString first = values(claims, kOfficialWebsite).value(0);
            if (webAddress(first))
                website = first;
        }
    }
    driver.report(logos);
    if (website.isEmpty())
        co_return;

    co_await driver.load(website, kLoadTimeout);
    co_await driver.pause(kSettle);
    const QString answer = co_await driver.wait(Scripts::text(QStringLiteral("brandLogos")), kCollectTimeout);
    driver.report(RawHit::list(answer, kSiteRanks, HitKind::web));
}
