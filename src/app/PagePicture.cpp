/*
 * Finds a picture in a live web page with a script, gets its bytes and starts a web search with
 * them. searchMain() and searchAt() differ only in the script and the notice; both pass the
 * address they get to search(), which tries the page's own fetch, then a direct download, then the
 * browser fetch, stopping at the first that delivers. Progress and failures go to the shared
 * SearchModel, and the page is held by QPointer because it can close during a wait.
 */
#include "app/PagePicture.h"

#include "app/BrowserWindowController.h"
#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "model/SearchModel.h"
#include "platform/WebPage.h"
#include "runtime/BrowserFetch.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWebEnginePage>

#include <cmath>

namespace {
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

// Two decimals with a point in any locale, so 12.5 gives "12.50"; a comma would split one script
// argument into two. NaN and infinity become "0.00", because their printed forms are not numbers
// in JavaScript.
QString decimal(qreal value)
{
    return QString::number(std::isfinite(value) ? value : 0.0, 'f', 2);
}

// Leaving the local search comes before searchPhoto(), so the new search already starts as one on
// the web.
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
    // Built once, on the first call. With a limit of 40000 a picture shown at 200 × 200 is not
    // above it and gives way to a declared one, while 201 × 200 (40200) is kept.
    static const QString script = QString(kMainPictureScript).replace(QStringLiteral("__AREA__"), QString::number(kMainPictureArea));
    return script;
}

QString PagePicture::pointerScript(QPointF point)
{
    // The point (12.5, 30) turns the call into elementsFromPoint(12.50, 30.00). Each "X, Y" in the
    // template is replaced, so that text must stay unique to the call.
    return QString(kPointerScript).replace(QStringLiteral("X, Y"), decimal(point.x()) + QStringLiteral(", ") + decimal(point.y()));
}

std::optional<QByteArray> PagePicture::picture(const QString &answer)
{
    // A data address has a comma between its header and its data; an answer without one carries no
    // bytes.
    if (!answer.contains(u','))
        return std::nullopt;
    std::optional<QByteArray> bytes = Downloads::dataBytes(answer);
    if (!bytes || Picture::format(*bytes, QString()).isEmpty())
        return std::nullopt;
    return bytes;
}

QCoro::Task<> PagePicture::searchMain(QPointer<QWebEnginePage> page)
{
    const QVariant answer = co_await WebPage::evaluateIn(page, mainPictureScript());
    // An answer that isn't text is treated like an empty one, and a page closed during the wait
    // ends in the same notice.
    const QString address = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (address.isEmpty() || !page) {
        SearchModel::shared().setNotice(QString::fromUtf8(kNoPictureNotice));
        co_return;
    }
    co_await search(page, address);
}

QCoro::Task<> PagePicture::searchAt(QPointer<QWebEnginePage> page, QPointF point)
{
    const QVariant answer = co_await WebPage::evaluateIn(page, pointerScript(point));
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
    // Taken before the waits below, during which the page may move on or close.
    const QString referer = page ? page->url().toString() : QString();
    model.setPreparing(QString::fromUtf8(kGettingLine));
    BrowserWindowController::showMainWindow();

    // The same 40 seconds are given to the fetch inside the page and to the wait for its answer,
    // so a page that never answers can't hold up the other ways.
    const Bounded::Limit limit{BrowserFetch::kBound.bytes, kPageFetchLimit, false};
    const std::optional<QString> answer = co_await WebPage::answerIn(page, BrowserFetch::fetchScript(),
                                                                     BrowserFetch::fetchArguments(address, limit), kPageFetchLimit);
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

