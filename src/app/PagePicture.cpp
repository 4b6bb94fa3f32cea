#include "app/PagePicture.h"

#include "app/BrowserWindowController.h"
#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "model/SearchModel.h"
#include "runtime/BrowserFetch.h"
#include "runtime/Cancel.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kCallPoll = 50ms;

// The largest picture at least partly on screen that has a source; a picture the page
// declares for sharing stands in when the largest shows small.
const QString kMainPictureScript = QStringLiteral(R"((() => {
  const meta = document.querySelector('meta[property="og:image"], meta[name="twitter:image"]');
  const bottom = window.innerHeight;
  let best = null;
  let bestArea = 0;
  for (const img of Array.from(document.images)) {
    const box = img.getBoundingClientRect();
    if (box.bottom < 0 || box.top > bottom) continue;
    const source = img.currentSrc || img.src;
    if (!source) continue;
    const area = box.width * box.height;
    if (best === null || area > bestArea) { best = source; bestArea = area; }
  }
  if (best !== null && bestArea > __AREA__) return best;
  const declared = meta ? (meta.getAttribute('content') || '').trim() : '';
  if (declared) {
    try { return new URL(declared, document.baseURI).href; } catch (e) {}
  }
  return best || '';
})())");

// The topmost picture at the point: an image (its widest srcset candidate when it lists
// any), a video's poster, or a CSS background picture.
const QString kPointerScript = QStringLiteral(R"((() => {
  const absolute = (address) => { try { return new URL(address, document.baseURI).href; } catch (e) { return ''; } };
  const widest = (srcset) => {
    let best = '';
    let top = 0;
    for (const candidate of srcset.split(',')) {
      const parts = candidate.trim().split(/\s+/);
      if (parts.length < 2) continue;
      const size = parseFloat(parts[1]);
      if (size > 0 && size > top) { top = size; best = parts[0]; }
    }
    return best ? absolute(best) : '';
  };
  for (const element of document.elementsFromPoint(X, Y)) {
    if (element instanceof HTMLImageElement) {
      const source = element.currentSrc || element.src;
      if (source) return widest(element.getAttribute('srcset') || '') || source;
    }
    if (element instanceof HTMLVideoElement && element.poster) return element.poster;
    const background = getComputedStyle(element).backgroundImage || '';
    const found = background.match(/url\(\s*(["']?)(.*?)\1\s*\)/);
    if (found && found[2]) return absolute(found[2]);
  }
  return '';
})())");

const QString kFetchScript = QStringLiteral(R"(try {
  const answer = await fetch(U, { credentials: 'include' });
  if (!answer.ok) return '';
  const blob = await answer.blob();
  return await new Promise(resolve => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => resolve('');
    reader.readAsDataURL(blob);
  });
} catch (e) {
  return '';
})");

QString literal(const QJsonValue &value)
{
    // Wrapping in an array gives valid JSON for every value, texts and numbers included.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString decimal(qreal value)
{
    return QString::number(std::isfinite(value) ? value : 0.0, 'f', 2);
}

void searchBytes(const QByteArray &bytes)
{
    SearchModel &model = SearchModel::shared();
    model.setPreparing(std::nullopt);
    // A picture from the web is searched on the web, not in the user's own pictures.
    model.leaveLocal();
    model.searchPhoto(bytes);
}
} // namespace

const QString &PagePicture::mainPictureScript()
{
    static const QString script = QString(kMainPictureScript).replace(QStringLiteral("__AREA__"), QString::number(kMainPictureArea));
    return script;
}

QString PagePicture::pointerScript(QPointF point)
{
    return QString(kPointerScript).replace(QStringLiteral("X, Y"), decimal(point.x()) + QStringLiteral(", ") + decimal(point.y()));
}

const QString &PagePicture::fetchScript()
{
    return kFetchScript;
}

std::optional<QByteArray> PagePicture::picture(const QString &answer)
{
    if (!answer.contains(u','))
        return std::nullopt;
    std::optional<QByteArray> bytes = Downloads::dataBytes(answer);
    if (!bytes || Picture::format(*bytes, QString()).isEmpty())
        return std::nullopt;
    return bytes;
}

QCoro::Task<> PagePicture::searchMain(QPointer<QWebEnginePage> page)
{
    const QVariant answer = co_await evaluate(page, mainPictureScript());
    const QString address = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (address.isEmpty() || !page) {
        SearchModel::shared().setNotice(QString::fromUtf8(kNoPictureNotice));
        co_return;
    }
    co_await search(page, address);
}

QCoro::Task<> PagePicture::searchAt(QPointer<QWebEnginePage> page, QPointF point)
{
    const QVariant answer = co_await evaluate(page, pointerScript(point));
    const QString address = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (address.isEmpty() || !page) {
        SearchModel::shared().setNotice(QString::fromUtf8(kNothingUnderPointerNotice));
        co_return;
    }
    co_await search(page, address);
}

QCoro::Task<> PagePicture::search(QPointer<QWebEnginePage> page, QString address)
{
    SearchModel &model = SearchModel::shared();
    const QString referer = page ? page->url().toString() : QString();
    model.setPreparing(QString::fromUtf8(kGettingLine));
    BrowserWindowController::showMainWindow();

    QList<QPair<QString, QJsonValue>> arguments;
    arguments.append({QStringLiteral("U"), QJsonValue(address)});
    const std::optional<QString> answer = co_await call(page, fetchScript(), arguments, kPageFetchLimit);
    if (answer) {
        if (const std::optional<QByteArray> bytes = picture(*answer)) {
            searchBytes(*bytes);
            co_return;
        }
    }

    // The page may not read a picture of another site; the picture's site may still give it.
    std::optional<QByteArray> bytes;
    if (const std::optional<Downloads::Got> got = co_await Downloads::fetch(address, referer))
        bytes = got->data;
    else
        bytes = co_await BrowserFetch::shared().get(address);
    if (!bytes) {
        model.setPreparing(std::nullopt);
        model.setNotice(QString::fromUtf8(kNotDownloadedNotice));
        co_return;
    }
    // The search model refuses what it cannot read.
    searchBytes(*bytes);
}

QCoro::Task<QVariant> PagePicture::evaluate(QPointer<QWebEnginePage> page, QString script)
{
    if (!page)
        co_return QVariant();
    auto promise = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> future = promise->future();
    promise->start();
    // A page that goes away drops the callback, and with it the promise, which ends the wait.
    page->runJavaScript(script, QWebEngineScript::MainWorld, [promise](const QVariant &value) {
        promise->addResult(value);
        promise->finish();
    });
    promise.reset();
    co_await future;
    co_return future.resultCount() > 0 ? future.result() : QVariant();
}

QCoro::Task<std::optional<QString>> PagePicture::call(QPointer<QWebEnginePage> page, QString body,
                                                      QList<QPair<QString, QJsonValue>> arguments,
                                                      std::chrono::milliseconds limit)
{
    static quint64 calls = 0;
    const QString id = QStringLiteral("b%1").arg(++calls);
    QStringList names;
    QStringList values;
    for (const auto &[name, value] : arguments) {
        names << name;
        values << literal(value);
    }
    // The settled answer waits in a page global until it is collected.
    const QString start = QStringLiteral(
                              "(function () {\n"
                              "  const calls = window.__mvBrowserCalls || (window.__mvBrowserCalls = {});\n"
                              "  const id = %1;\n"
                              "  calls[id] = { state: 'pending' };\n"
                              "  (async function (%2) {\n%3\n})(%4).then(\n"
                              "    v => { calls[id] = { state: 'ok', value: typeof v === 'string' ? v : null }; },\n"
                              "    e => { calls[id] = { state: 'error' }; });\n"
                              "  return 'started';\n"
                              "})()")
                              .arg(literal(id), names.join(u", "), body, values.join(u", "));
    const QString collect = QStringLiteral(
                                "(function () {\n"
                                "  const calls = window.__mvBrowserCalls;\n"
                                "  const call = calls && calls[%1];\n"
                                "  if (!call) return 'gone';\n"
                                "  if (call.state === 'pending') return 'pending';\n"
                                "  delete calls[%1];\n"
                                "  return JSON.stringify(call);\n"
                                "})()")
                                .arg(literal(id));
    if ((co_await evaluate(page, start)).toString() != u"started")
        co_return std::nullopt;
    const auto deadline = Clock::now() + limit;
    const CancelToken never = CancelToken::none();
    while (page && Clock::now() < deadline) {
        const QString state = (co_await evaluate(page, collect)).toString();
        if (state != u"pending") {
            const QJsonObject settled = QJsonDocument::fromJson(state.toUtf8()).object();
            const QJsonValue value = settled.value(u"value");
            if (settled.value(u"state").toString() != u"ok" || !value.isString())
                co_return std::nullopt;
            co_return value.toString();
        }
        co_await never.sleep(kCallPoll);
    }
    co_return std::nullopt;
}
