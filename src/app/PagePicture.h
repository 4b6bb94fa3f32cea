#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QWebEnginePage;

// Searching a picture of a browser page by its picture: the page's main picture, or the one
// under the pointer. The bytes are fetched from inside the page, with its cookies and its
// origin; when the page may not read them, directly and then through a page of the picture's
// own site. Every way ends in a search by picture or in one notice, and the preparation line
// is cleared first. Main thread only.
class PagePicture final
{
public:
    PagePicture() = delete;

    static constexpr const char *kGettingLine = "Getting the picture…";
    static constexpr const char *kNoPictureNotice = "There's no picture on that page to search.";
    static constexpr const char *kNothingUnderPointerNotice = "Mirvo Media couldn't find the picture under the mouse.";
    static constexpr const char *kNotDownloadedNotice = "That picture couldn't be downloaded.";
    // A picture the page is still fetching after this is fetched another way.
    static constexpr std::chrono::seconds kPageFetchLimit{40};
    // Below this displayed area (in CSS pixels) a declared picture of the page wins.
    static constexpr int kMainPictureArea = 40000;

    // The snippet that answers the address of the page's main picture, or "".
    [[nodiscard]] static const QString &mainPictureScript();
    // The snippet that answers the address of the picture at a point of the page, or "".
    [[nodiscard]] static QString pointerScript(QPointF point);

    // Searches the page's main picture.
    static QCoro::Task<> searchMain(QPointer<QWebEnginePage> page);
    // Searches the picture at a point of the page (in CSS pixels).
    static QCoro::Task<> searchAt(QPointer<QWebEnginePage> page, QPointF point);
    // Fetches the picture at `address` for the page and searches it.
    static QCoro::Task<> search(QPointer<QWebEnginePage> page, QString address);

    // The bytes of a data address answered by the fetch script when they are a known picture.
    [[nodiscard]] static std::optional<QByteArray> picture(const QString &answer);
};

