/*
 * Shows in a popup what the clipboard holds and starts a search by it. popUp reads the clipboard
 * into an UploadUI, and show turns that state into the preview, the texts and the search button,
 * again each time the state reports a change. Both buttons first clear MainUI's flag, which makes
 * the top bar close the panel, and then hand over to the model or to the file chooser's signal.
 * hideEvent clears the same flag, so it also follows when the popup is dismissed in another way.
 */
#include "views/bars/UploadPanel.h"

#include "model/SearchModel.h"
#include "views/bars/UploadUI.h"
#include "views/look/Brand.h"
#include "views/look/LinesLabel.h"
#include "views/look/MainUI.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPictureText = QStringLiteral("The picture on the clipboard");
const QString kLinkText = QStringLiteral("The link on the clipboard: its picture is searched");
const QString kHintText = QStringLiteral("Copy a picture (or a picture's link), or choose a file.");

constexpr int kCalloutPixels = 13;
constexpr int kCaptionPixels = 11;
constexpr int kLinkLines = 3;

// The window's style sheet colours labels itself, so a label's own colour goes the same way.
void paint(QLabel *label, const QColor &color)
{
    // QColor::name() gives #rrggbb without alpha, so a translucent colour would come out opaque.
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
}

QLabel *label(int pixels, const QColor &color, QWidget *parent)
{
    auto *made = new QLabel(parent);
    // It may show a link or words from the clipboard: as they are, never as markup.
    made->setTextFormat(Qt::PlainText);
    made->setFont(Brand::font(pixels));
    made->setAlignment(Qt::AlignCenter);
    made->setMaximumWidth(UploadPanel::kMaxWidth);
    paint(made, color);
    return made;
}

// A wrapped text takes the whole width it needs up to the panel's most, so that the panel's
// height follows from its lines instead of squeezing it into a narrow column.
void fit(QLabel *label)
{
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    // A short text gets its own width plus 2; a long one gets kMaxWidth and wraps there.
    label->setMinimumWidth(std::min(UploadPanel::kMaxWidth, needed));
}

} // namespace

UploadPanel::UploadPanel(SearchModel &model, MainUI &ui, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_model(model)
    , m_ui(ui)
    , m_state(new UploadUI(this))
    , m_preview(new QLabel(this))
    , m_what(label(kCalloutPixels, Brand::Look::secondary(), this))
    , m_hint(label(kCaptionPixels, Brand::Look::secondary(), this))
    , m_search(new QPushButton(QStringLiteral("Search with It"), this))
    , m_choose(new QPushButton(QStringLiteral("Choose a File…"), this))
{
    setObjectName(QStringLiteral("uploadPanel"));
    // A panel serves one opening: closing deletes it, and the top bar's QPointer to it turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the panel is not handed on: on the camera button it would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setPalette(Brand::palette());
    setAutoFillBackground(true);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_what->setObjectName(QStringLiteral("what"));
    m_hint->setObjectName(QStringLiteral("hint"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_search->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_search);
    buttons->addWidget(m_choose);
    buttons->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addWidget(m_what, 0, Qt::AlignHCenter);
    column->addWidget(m_hint, 0, Qt::AlignHCenter);
    column->addLayout(buttons);

    connect(m_state, &UploadUI::changed, this, [this] { show(*m_state); });
    connect(m_search, &QPushButton::clicked, this, &UploadPanel::searchWithIt);
    connect(m_choose, &QPushButton::clicked, this, &UploadPanel::chooseFile);
    // Fills the widgets from the still unread state, so they are set even if popUp finds no
    // clipboard data.
    show(*m_state);
}

UploadPanel::~UploadPanel() = default;

void UploadPanel::popUp(QWidget *anchor)
{
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        m_state->read(*data);
    // The size has to be final before the move, which centres the panel by its width: 300 wide
    // under a button whose middle is at x = 500, it starts at 350.
    adjustSize();
    if (anchor) {
        const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 4));
        move(below.x() - width() / 2, below.y());
    }
    // Named in full because this class's own show, which takes a state, hides the inherited one.
    QFrame::show();
    m_search->setFocus();
}

void UploadPanel::show(const UploadUI &state)
{
    using Kind = Clipboard::Thing::Kind;
    const Clipboard::Thing &thing = state.thing();
    const bool picture = thing.kind == Kind::picture;
    const bool link = thing.kind == Kind::link;

    // A picture can come without a preview; then only the text tells of it.
    const bool withPreview = picture && !state.preview().isNull();
    m_preview->setVisible(withPreview);
    if (withPreview) {
        const QSize box(kMaxWidth, kMaxPreviewHeight);
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels and then marked with the ratio: at ratio 2 it has twice the
        // pixels each way but stays within the box on screen. A picture smaller than the box is
        // enlarged to fit it.
        QPixmap pixmap = QPixmap::fromImage(
            state.preview().scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        m_preview->setPixmap(pixmap);
    }

    paint(m_what, link ? Brand::Look::text() : Brand::Look::secondary());
    // A link arrives already broken into lines by laidOut, so only the other texts are wrapped by
    // the label.
    m_what->setWordWrap(!link);
    if (link)
        // Broken anywhere in a word too long for a line: a link has no blanks.
        m_what->setText(LinesLabel::laidOut(thing.text, m_what->font(), kMaxWidth, kLinkLines).lines.join(u'\n'));
    else
        m_what->setText(picture ? kPictureText : kHintText);
    fit(m_what);
    m_hint->setVisible(link);
    m_hint->setText(kLinkText);
    m_hint->setWordWrap(true);
    fit(m_hint);
    // keyPressEvent reads this enabled state too, so Return follows the same rule as the button.
    m_search->setEnabled(thing.kind != Kind::nothing);
    adjustSize();
}

void UploadPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With nothing to search by, Return is still taken here and the panel stays open.
        if (m_search->isEnabled())
            searchWithIt();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// A click outside dismisses a popup without going through either button, so the flag is cleared
// here. The close() turns a mere hide into a close, which WA_DeleteOnClose needs to delete the
// panel.
void UploadPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_ui.setShowUpload(false);
    close();
}

void UploadPanel::searchWithIt()
{
    // Copied before the flag is cleared: that closes the panel, which owns m_state, and the search
    // must not depend on it any more.
    const Clipboard::Thing thing = m_state->thing();
    m_ui.setShowUpload(false);
    m_model.take(thing);
}

void UploadPanel::chooseFile()
{
    // The popup goes first, since an open one holds the mouse and keyboard that choosing a file
    // needs.
    m_ui.setShowUpload(false);
    emit m_ui.pictureFileWanted();
}
