/*
 * Builds the search capsule from child widgets in one row and paints the rim and the background
 * behind them itself. The edit's textChanged signal shows or hides the clear button, and setPhoto
 * brings the thumbnail in or out. An event filter on the edit repaints the capsule when the focus
 * comes or goes, because the rim's colour depends on it. Clicks on the clear and camera buttons
 * are left to the owner to connect.
 */
#include "views/bars/SearchField.h"

#include "views/look/Brand.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kPadX = 14;
constexpr int kPadY = 8;
constexpr int kSpacing = 6;
constexpr int kSymbol = 15;
constexpr int kPhotoRadius = 4;
constexpr int kButtonSide = kSymbol + 6;

QToolButton *symbolButton(const Brand::Symbol &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard in the text field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(Brand::symbol(symbol, parent->devicePixelRatioF())));
    button->setIconSize(QSize(kSymbol, kSymbol));
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

// Works in device pixels: a side of 26 at ratio 2 gives a 52 × 52 pixmap with corners of 8, which
// the ratio set at the end makes 26 wide again on screen.
QPixmap roundedPhoto(const QImage &picture, int side, qreal ratio)
{
    const int pixels = qRound(side * ratio);
    // Expanding covers the square and lets the longer side spill over: a 200 × 100 picture becomes
    // 104 × 52 for a square of 52, and the drawing offset (52 - 104) / 2 = -26 cuts 26 off each
    // side.
    const QImage filled = picture.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), kPhotoRadius * ratio, kPhotoRadius * ratio);
    painter.setClipPath(clip);
    painter.drawImage(QPoint((pixels - filled.width()) / 2, (pixels - filled.height()) / 2), filled);
    painter.end();
    // Set only after painting, so that the coordinates above stay plain device pixels.
    out.setDevicePixelRatio(ratio);
    return out;
}
} // namespace

SearchField::SearchField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_photo(new QLabel(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const QList<Brand::Symbol> symbols = symbolsShown();
    auto *glass = new QLabel(this);
    glass->setPixmap(Brand::symbol(symbols[0], devicePixelRatioF()));
    glass->setFixedSize(kSymbol, kSymbol);

    m_photo->setFixedSize(kPhotoSide, kPhotoSide);
    m_photo->setToolTip(QStringLiteral("Searching by this picture"));
    m_photo->hide();

    m_edit->setFrame(false);
    m_edit->setFont(Brand::font(13));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // The rim drawn in paintEvent shows the focus instead of the system's ring.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);

    m_clear = symbolButton(symbols[1], this);
    // The edit starts empty and textChanged tells only of changes, so the button has to be hidden
    // by hand here.
    m_clear->hide();
    m_camera = symbolButton(symbols[2], this);
    m_camera->setToolTip(QStringLiteral("Search by a picture: the one on the clipboard, or a file"));
    m_camera->setCheckable(true);

    // The picture is taller than the other parts, which the padding places: it reaches into
    // the padding as far above as below, and they stay where the padding puts them.
    const int reach = kPhotoSide - kButtonSide;
    auto *row = new QHBoxLayout(this);
    // Here reach is 26 - 21 = 5, split as 2 above and 3 below: margins of 6 and 5 around the
    // picture's 26 make 37, the same as a 21-high button with 8 on both sides. Rounding the lower
    // half up keeps an odd reach from losing a pixel.
    row->setContentsMargins(kPadX, kPadY - reach / 2, kPadX, kPadY - (reach + 1) / 2);
    row->setSpacing(kSpacing);
    row->addWidget(glass, 0, Qt::AlignVCenter);
    row->addWidget(m_photo, 0, Qt::AlignVCenter);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    row->addWidget(m_camera, 0, Qt::AlignVCenter);

    // Follows textChanged, not textEdited, so the button is also right when the text is set by
    // code.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
}

// The constructor takes these by position: 0 for the glass, 1 for the clear button, 2 for the
// camera. A new order here needs the same change there.
QList<Brand::Symbol> SearchField::symbolsShown()
{
    return {{QStringLiteral("magnifyingglass"), Brand::Look::secondary(), kSymbol},
            {QStringLiteral("xmark-circle-fill"), Brand::Look::secondary(), kSymbol},
            {QStringLiteral("camera"), Brand::Look::text(), kSymbol}};
}

int SearchField::rowHeight() const
{
    // The picture is taller than the words: it reaches into the padding, so a search by
    // picture doesn't make the bar taller.
    return std::max({m_edit->sizeHint().height(), kButtonSide, kSymbol}) + 2 * kPadY;
}

QSize SearchField::sizeHint() const
{
    return {QWidget::sizeHint().width(), rowHeight()};
}

QSize SearchField::minimumSizeHint() const
{
    // Room for every part, the picture and the clear button too, so the window's least width
    // doesn't change when they come and go.
    const int parts = kSymbol + kPhotoSide + kLeastText + 2 * kButtonSide;
    // The parts add up to 15 + 26 + 64 + 2 × 21 = 147; with 28 of padding and four gaps of 6
    // between the five parts, the least width is 199.
    return {2 * kPadX + parts + 4 * kSpacing, rowHeight()};
}

void SearchField::setPhoto(const QImage &picture)
{
    if (picture.isNull()) {
        m_photo->clear();
        m_photo->hide();
        return;
    }
    m_photo->setPixmap(roundedPhoto(picture, kPhotoSide, devicePixelRatioF()));
    m_photo->show();
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    // The rim brightens while the field has the keyboard.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The base class returns false, so the edit still gets its focus events; returning true would
    // swallow them.
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QColor rim = Brand::Look::line();
    if (m_edit->hasFocus()) {
        rim = Brand::red();
        rim.setAlphaF(0.6);
    }
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Brand::Look::ink());
    painter.drawRoundedRect(capsule, radius, radius);
}
