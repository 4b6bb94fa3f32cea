/*
 * Pages through the files a gallery supplies and shows each on one of three pages: a painted stage
 * for pictures and icons, a text view or a video. The gallery is set first, then reloadData takes
 * its count, and setCurrentIndex shows a file; the arrows and buttons come through that same call.
 * Pictures are decoded on a pool thread, and a generation number, raised at each change of item
 * and on hiding, tells a late result that it is no longer wanted. Closing only hides the window,
 * which drops its content but keeps its widgets.
 */
#include "views/look/QuickLookWindow.h"

#include "local/LocalAnalyzer.h"
#include "runtime/Pool.h"
#include "runtime/Sizes.h"
#include "views/look/Brand.h"
#include "views/look/ElidedLabel.h"
#include "views/look/PlainText.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/SymbolButton.h"
#include "views/look/WindowFrames.h"

#include <QAudioOutput>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// Text is read on the window's own thread, so this bounds both the wait and the size of the
// document.
constexpr qint64 kTextLimit = 512 * 1024;
const QColor kBackground(24, 24, 26);

// Pictures are read at no more than twice the window's size: enough for a sharp preview on
// a dense screen without decoding a 50-megapixel photo whole.
QImage readScaled(const QString &path, QSize limit)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size comes from the header, before decoding. With a limit of 2560 by 2560, a photo of
    // 8000 by 6000 is read at 2560 by 1920; a smaller one keeps its size, and one whose size the
    // format can't tell is read whole.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > limit.width() || size.height() > limit.height()))
        reader.setScaledSize(size.scaled(limit, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

// The picture, or the file's icon with its name, on the dark stage.
class QuickLookWindow::Stage final : public QWidget
{
public:
    explicit Stage(QWidget *parent)
        : QWidget(parent)
    {
    }

    // The scaled copy must go too: painting checks it by size alone, so the last picture would be
    // drawn again for a new one of equal size. A null picture leaves the bare background.
    void showPicture(const QImage &picture)
    {
        m_picture = picture;
        m_icon = QIcon();
        m_name.clear();
        m_details.clear();
        m_scaled = QPixmap();
        update();
    }
    void showFile(const QIcon &icon, const QString &name, const QString &details)
    {
        // Painting looks at the picture first, so it has to be null for the icon and words to
        // appear.
        m_picture = QImage();
        m_icon = icon;
        m_name = name;
        m_details = details;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kBackground);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_picture.isNull()) {
            const QRect room = rect().adjusted(16, 16, -16, -16);
            const qreal ratio = devicePixelRatioF();
            // Fitted to the room but never beyond one picture pixel per screen pixel. In a room of
            // 900 by 600 at ratio 2, a picture of 1200 by 800 shows at 600 by 400 instead of being
            // blown up and blurred.
            const QSize fitted = m_picture.size().scaled(room.size(), Qt::KeepAspectRatio).boundedTo(m_picture.size() / ratio);
            // Smooth scaling is slow, so its result is kept across repaints for as long as its
            // size still fits.
            if (m_scaled.isNull() || m_scaled.deviceIndependentSize().toSize() != fitted) {
                m_scaled = QPixmap::fromImage(m_picture.scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                m_scaled.setDevicePixelRatio(ratio);
            }
            const QSizeF size = m_scaled.deviceIndependentSize();
            // QRect's centre falls short of the true middle: for left 16 and width 900 it is 465,
            // and the added 1 gives 466, which is 16 + 450.
            painter.drawPixmap(QPointF(room.center().x() + 1 - size.width() / 2, room.center().y() + 1 - size.height() / 2),
                               m_scaled);
            return;
        }
        if (m_icon.isNull() && m_name.isEmpty())
            return;
        // A file that went, or a desktop without an icon theme, has no icon: its name and words
        // are shown all the same.
        const int side = 128;
        // Raised by 30 to leave the icon and the two lines below it roughly centred together.
        const QRect icon(width() / 2 - side / 2, height() / 2 - side / 2 - 30, side, side);
        m_icon.paint(&painter, icon);
        painter.setPen(QColor(255, 255, 255, 235));
        const QFont font = Brand::font(15, QFont::DemiBold);
        painter.setFont(font);
        const QRect line(16, icon.bottom() + 14, width() - 32, 22);
        painter.drawText(line, Qt::AlignCenter, QFontMetrics(font).elidedText(m_name, Qt::ElideRight, line.width()));
        painter.setPen(QColor(235, 235, 245, 150));
        painter.setFont(Brand::font(12));
        painter.drawText(QRect(0, icon.bottom() + 38, width(), 18), Qt::AlignCenter, m_details);
    }

private:
    QImage m_picture;
    QPixmap m_scaled;
    QIcon m_icon;
    QString m_name;
    QString m_details;
};

QuickLookWindow::QuickLookWindow(QWidget *parent)
    // A utility window, as the system's preview panel is one: only such a window is kept above
    // the window it is transient for (QuickLookGallery::toggle names that one).
    : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Preview"));
    resize(960, 680);
    setMinimumSize(420, 320);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Text, QColor(255, 255, 255, 220));
    setPalette(palette);
    setAutoFillBackground(true);

    m_stage = new Stage(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Without focus the text page can't take the arrows and Space, which have to reach
    // keyPressEvent.
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #18181a; color: #e8e8ee; padding: 12px; }"));
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_stage);
    m_stack->addWidget(m_text);

    m_previous = new SymbolButton(SymbolButton::Symbol::chevronLeft, QStringLiteral("Previous (←)"), this);
    m_next = new SymbolButton(SymbolButton::Symbol::chevronRight, QStringLiteral("Next (→)"), this);
    auto *close = new SymbolButton(SymbolButton::Symbol::close, QStringLiteral("Close (Esc)"), this);
    // A file's name, often a download's, as it is; a long one ends in an ellipsis before the
    // counter, and the window's title keeps it whole.
    m_name = new ElidedLabel(QString(), this);
    m_name->setFont(Brand::font(13, QFont::DemiBold));
    m_name->setTextInteractionFlags(Qt::NoTextInteraction);
    m_counter = new QLabel(this);
    m_counter->setFont(Brand::font(12));
    m_counter->setStyleSheet(QStringLiteral("color: rgba(235, 235, 245, 150);"));

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(14, 10, 14, 12);
    bar->setSpacing(10);
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    bar->addSpacing(6);
    bar->addWidget(m_name, 1);
    bar->addWidget(m_counter);
    bar->addSpacing(6);
    bar->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack, 1);
    layout->addLayout(bar);

    connect(m_previous, &QAbstractButton::clicked, this, &QuickLookWindow::previous);
    connect(m_next, &QAbstractButton::clicked, this, &QuickLookWindow::next);
    connect(close, &QAbstractButton::clicked, this, &QWidget::hide);
    setFocusPolicy(Qt::StrongFocus);
}

QuickLookWindow::~QuickLookWindow() = default;

void QuickLookWindow::setDataSource(QuickLookGallery *gallery)
{
    m_gallery = gallery;
}

// Takes the count and brings the index into range without showing anything: index 7 with 3 files
// becomes 2, and no gallery or no files gives -1. Needed whenever the gallery's list changes,
// since paging goes by the count kept here.
void QuickLookWindow::reloadData()
{
    m_count = m_gallery ? m_gallery->numberOfPreviewItems() : 0;
    m_index = m_count == 0 ? -1 : std::clamp(m_index, 0, m_count - 1);
    m_url = QUrl();
}

// Shows the file even when the index is the current one, so a new list opened at the same place is
// read afresh. Indexes outside are clamped: 9 of 4 files shows the last, index 3.
void QuickLookWindow::setCurrentIndex(int index)
{
    if (m_count == 0)
        return;
    m_index = std::clamp(index, 0, m_count - 1);
    showCurrent();
    emit currentChanged(m_index);
}

void QuickLookWindow::next()
{
    // Paging stops at the ends instead of going round. Without this check the clamp would load the
    // last file again and restart its video.
    if (m_index + 1 < m_count)
        setCurrentIndex(m_index + 1);
}

void QuickLookWindow::previous()
{
    if (m_index > 0)
        setCurrentIndex(m_index - 1);
}

void QuickLookWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_gallery && m_gallery->handle(event))
        return;
    // Keys with a modifier are not the window's own. The keypad flag is let through because arrows
    // can carry it without the user holding anything.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        previous();
        break;
    case Qt::Key_Right:
        next();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        hide();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuickLookWindow::hideEvent(QHideEvent *event)
{
    // The panel is kept for the next time, but not the picture it showed: showing it again reads
    // the current item afresh.
    dropShown();
    m_stage->showPicture(QImage());
    WindowFrames::save(this, QString::fromLatin1(kFrameName));
    QWidget::hideEvent(event);
}

void QuickLookWindow::dropShown()
{
    // A picture still being read now carries an old number and is discarded when it arrives, so it
    // can't appear over the next file or in a hidden window.
    ++m_generation;
    stopVideo();
    m_picture = QImage();
}

void QuickLookWindow::showCurrent()
{
    // Comes first, so that the old video falls silent and the new read is started with the new
    // number.
    dropShown();
    const std::optional<QUrl> url = m_gallery ? m_gallery->previewItem(m_index) : std::nullopt;
    m_url = url.value_or(QUrl());
    const QString path = m_url.toLocalFile();
    const QFileInfo info(path);
    m_name->setFullText(info.fileName());
    setWindowTitle(info.fileName().isEmpty() ? QStringLiteral("Preview") : PlainText::windowTitle(info.fileName()));
    m_counter->setText(m_count > 1 ? QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_count) : QString());
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < m_count);

    // A file that went since the gallery was made is told of on its page, where a picture or a
    // video would show nothing at all.
    if (!path.isEmpty() && !info.exists()) {
        showFile(path);
        return;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // The order decides for files that fit several kinds. Video goes by suffix or type; a picture
    // has to be one Qt's readers recognise; text comes after both, so a picture format written as
    // text is still drawn. What none of them claims gets its icon.
    if (LocalAnalyzer::videoExtensions().contains(info.suffix().toLower()) || type.name().startsWith(u"video/"))
        showVideo(m_url);
    else if (!QImageReader::imageFormat(path).isEmpty())
        showPicture(path);
    else if (type.inherits(QStringLiteral("text/plain")))
        showText(path);
    else
        showFile(path);
}

void QuickLookWindow::showPicture(const QString &path)
{
    m_shown = Shown::picture;
    // The stage is emptied before the read begins, or the last picture would stand under the new
    // file's name until it ends.
    m_stage->showPicture(QImage());
    m_stack->setCurrentWidget(m_stage);
    // Twice the window in device pixels, but at least 2560 each way, so a small window can grow
    // and stay sharp. A window of 960 by 680 at ratio 2 gives 3840 by 2720; at ratio 1 it gives
    // 2560 by 2560.
    const QSize limit = QSize(2560, 2560).expandedTo(size() * devicePixelRatioF() * 2);
    readPicture(QPointer<QuickLookWindow>(this), path, limit, m_generation);
}

// Takes its arguments by value because the coroutine outlives the call that started it: references
// to the caller's path or size would dangle after the wait.
QCoro::Task<> QuickLookWindow::readPicture(QPointer<QuickLookWindow> self, QString path, QSize limit, quint64 generation)
{
    const QFuture<QImage> reading = Pool::run(*QThreadPool::globalInstance(), [path, limit] { return readScaled(path, limit); });
    const QImage picture = co_await reading;
    // The window may have been destroyed during the wait, or have moved on: a read begun at
    // generation 5 is dropped once paging has made it 6.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_picture = picture;
    // A file can be recognised as a picture and still fail to decode; its icon and name then take
    // the empty stage's place. The signal below is sent in this case too.
    if (picture.isNull()) {
        self->showFile(path);
    } else {
        self->m_stage->showPicture(picture);
    }
    emit self->pictureShown();
}

void QuickLookWindow::showVideo(const QUrl &url)
{
    m_shown = Shown::video;
    // Made at the first video and reused for later ones, so previews without any video never start
    // the media player.
    if (!m_player) {
        m_video = new QVideoWidget(this);
        m_stack->addWidget(m_video);
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        m_player->setVideoOutput(m_video);
    }
    m_stack->setCurrentWidget(m_video);
    m_player->setSource(url);
    m_player->play();
}

void QuickLookWindow::showText(const QString &path)
{
    m_shown = Shown::text;
    QFile file(path);
    QByteArray bytes;
    // A file that can't be opened leaves the bytes empty and shows a blank page, not the text of
    // the file before it.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kTextLimit);
    m_text->setPlainText(QString::fromUtf8(bytes));
    m_stack->setCurrentWidget(m_text);
}

void QuickLookWindow::showFile(const QString &path)
{
    m_shown = Shown::file;
    const QFileInfo info(path);
    // Looked up anew here, since the file may have gone while its picture was being read.
    const QString details = info.exists() ? Sizes::mb(info.size()) : QStringLiteral("The file is no longer there.");
    m_stage->showFile(QFileIconProvider().icon(info), info.fileName(), details);
    m_stack->setCurrentWidget(m_stage);
}

void QuickLookWindow::stopVideo()
{
    if (m_player) {
        m_player->stop();
        // Stopping alone keeps the source set; the empty one makes the player let go of the file.
        m_player->setSource(QUrl());
    }
}
