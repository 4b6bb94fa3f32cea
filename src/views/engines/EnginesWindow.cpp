/*
 * Builds the engines window around one long-lived PhotoEngine. EnginesWindow keeps a single
 * hidden-or-shown EnginesFrame, and each show() puts a new EnginesView into it, so the texts and
 * reading direction follow the current language. The view mirrors the engine: stateChanged leads
 * to follow(), which refreshes the size line and the badge, while the status area looks after
 * itself. A removal takes two steps, since removeAsked only opens a message box and its answer is
 * what reaches PhotoEngine::remove().
 */
#include "views/engines/EnginesWindow.h"

#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "views/engines/EngineStatus.h"
#include "views/look/Brand.h"
#include "views/look/WindowFrames.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These are function pointers, through which default arguments aren't available, so the calls
// below spell out each argument.
const auto rgba = &EngineLabels::rgba;
const auto text = &EngineLabels::text;

// The card's ground: a rounded panel with a hairline inside its edge.
class Card final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A 1 px pen is centred on its path, so the rectangle is pulled in by half a pixel. On a card
    // 100 px wide the outline runs from 0.5 to 99.5 and fills whole pixels at both edges; without
    // the inset half of the line would fall outside the widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::Look::line(), 1));
        painter.setBrush(Brand::Look::surface());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

// The engine is kept by reference and must outlive the view. The labels are made before the first
// follow(), which writes to them, and with confirmRemove the question opens straight from the
// constructor.
EnginesView::EnginesView(PhotoEngine &engine, bool confirmRemove, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("enginesView"));
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
    const auto pick = &EngineText::pick;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(14);
    QLabel *title = text(pick(QStringLiteral("Engines and downloads"), QStringLiteral("المحركات والتنزيلات")), 18, QFont::Bold,
                         Brand::Look::mark().name(), "title", this);
    title->setAccessibleDescription(QStringLiteral("header"));
    outer->addWidget(title);
    outer->addWidget(text(pick(QStringLiteral("Each engine downloads once, then works offline. Download only what you need."),
                               QStringLiteral("يُنزَّل كل محرك مرة واحدة، ثم يعمل دون إنترنت. نزّل ما تحتاجه فقط.")),
                          14, QFont::Normal, rgba(Brand::Look::mark(), 0.78), "intro", this));

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("card"));
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    column->addLayout(header);
    auto *icon = new QLabel(card);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Brand::symbol(QStringLiteral("text-magnifyingglass"), Brand::Look::mark(), 22, devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 11px;").arg(Brand::Look::raised().name()));
    header->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(text(pick(QStringLiteral("Photo search by words"), QStringLiteral("البحث في الصور بالكلمات")), 16,
                          QFont::Bold, Brand::Look::mark().name(), "name", card));
    m_sizeLine = text(QString(), 12, QFont::Normal, rgba(Brand::Look::mark(), 0.7), "sizeLine", card);
    names->addWidget(m_sizeLine);
    // The stretch gives the names all the spare width, which pushes the badge to the far edge of
    // the card.
    header->addLayout(names, 1);
    header->addSpacing(8);
    m_badge = text(pick(QStringLiteral("Installed"), QStringLiteral("مثبّت")), 12, QFont::Bold, EngineLook::ok().name(), "badge",
                   card);
    m_badge->setWordWrap(false);
    // setStyleSheet() replaces a label's whole sheet, so the text colour is given again beside the
    // pill's ground and border.
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 11px;"
                                          " padding: 4px 10px;")
                               .arg(EngineLook::ok().name(), rgba(EngineLook::ok(), 0.14), rgba(EngineLook::ok(), 0.5)));
    header->addWidget(m_badge, 0, Qt::AlignVCenter);

    QLabel *description = text(
        // Without the engine the pictures get no labels: a search by words finds their names and
        // the text read in them, and nothing more.
        pick(QStringLiteral("Finds your photos when you describe them, like “a man on the beach” or “a red car”. Without it, "
                            "search still finds your photos by their names and the words inside them."),
             QStringLiteral("يجد صورك عندما تصفها، مثل «رجل على الشاطئ» أو «سيارة حمراء». بدونه يبقى البحث يجد صورك "
                            "بأسمائها والكلمات المكتوبة فيها.")),
        13, QFont::Normal, rgba(Brand::Look::mark(), 0.85), "description", card);
    column->addWidget(description);
    m_status = new EngineStatus(engine, card);
    column->addWidget(m_status);

    // Asking is kept apart from removing: this only opens the confirmation, and the engine stays
    // untouched until its button is pressed.
    connect(m_status, &EngineStatus::removeAsked, this, [this] { setConfirmRemove(true); });
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EnginesView::follow);
    // stateChanged reports later changes only, so the first state is read by hand.
    follow();
    setConfirmRemove(confirmRemove);
}

// Reads everything afresh from the engine instead of tracking changes, so it can run at any time
// and any number of times. Only the absent phase wraps the size in a sentence; in the other phases
// the line is the bare size.
void EnginesView::follow()
{
    const QString size = EngineText::bytes(m_engine.total());
    m_sizeLine->setText(m_engine.phase() == EnginePhase::absent
                            ? EngineText::fill(EngineText::pick(QStringLiteral("Not downloaded yet ({0})"),
                                                                QStringLiteral("لم يُنزَّل بعد ({0})")),
                                               {size})
                            : size);
    m_badge->setVisible(m_engine.installed());
    // A size alone has no letters to tell its direction: it is placed on the reading side
    // explicitly, or an Arabic card would show it on the left.
    m_sizeLine->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (EngineText::arabic() ? Qt::AlignRight : Qt::AlignLeft));
}

// Calling it twice with the same value is harmless: a second true keeps the box that is open, and
// a second false finds none to drop.
void EnginesView::setConfirmRemove(bool shown)
{
    m_confirmRemove = shown;
    if (!shown) {
        // The box may be in the middle of emitting buttonClicked when this runs, so it is deleted
        // later, from the event loop.
        if (m_confirmation)
            m_confirmation->deleteLater();
        // The QPointer would clear itself only once the box is really gone. Clearing it now lets a
        // new confirmation open before that.
        m_confirmation = nullptr;
        return;
    }
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("confirmRemove"));
    box->setIcon(QMessageBox::Warning);
    box->setText(EngineText::pick(QStringLiteral("Remove photo search by words from this computer? You can download it again any time."),
                                  QStringLiteral("هل تزيل البحث في الصور بالكلمات من هذا الحاسوب؟ يمكنك تنزيله مجددًا في أي وقت.")));
    QPushButton *remove = box->addButton(EngineText::pick(QStringLiteral("Remove"), QStringLiteral("إزالة")),
                                         QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirm"));
    QPushButton *cancel = box->addButton(EngineText::pick(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                         QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Enter falls on Cancel, so a hasty key press doesn't remove the engine.
    box->setDefaultButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    // The view is the connection's context, so the handler goes with it. The clicked button is
    // compared by pointer, which works in both languages.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *clicked) {
        const bool removing = clicked == remove;
        // The confirmation is dropped before remove(), so whatever the removal sets off finds the
        // view with no question open.
        setConfirmRemove(false);
        if (removing)
            m_engine.remove();
    });
    m_confirmation = box;
    // open() returns at once, unlike exec(); the answer arrives through buttonClicked.
    box->open();
}

// The constructor turned automatic filling off, so the ground is painted here.
void EnginesView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Brand::Look::ink());
}

EnginesFrame::EnginesFrame(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("enginesWindow"));
    // Closing must only hide the frame, because EnginesWindow shows the same one again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setPalette(Brand::palette());
    setStyleSheet(Brand::styleSheet());
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Brand::Look::ink());
    setPalette(ground);
    // Filling uses the palette's Window colour, which is why that role was changed just above.
    setAutoFillBackground(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The window is as tall as its content; its width is the view's.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

// Looks the view up by type among the direct children instead of storing a pointer, so it is null
// until the first setView() and relies on there being one view at a time.
EnginesView *EnginesFrame::view() const
{
    return findChild<EnginesView *>(QString(), Qt::FindDirectChildrenOnly);
}

// Takes ownership of a non-null view, which must not be the one already inside, as that one is
// deleted.
void EnginesFrame::setView(EnginesView *view)
{
    if (EnginesView *old = this->view()) {
        old->hide();
        // Unparenting takes the old view out of the layout and out of view()'s reach at once,
        // though its deletion waits for the event loop.
        old->setParent(nullptr);
        old->deleteLater();
    }
    view->setParent(this);
    layout()->addWidget(view);
}

// Gets the keys that the focused child left unhandled. Return with no primary button in the status
// area falls through to the base class, and click() does nothing on a disabled button.
void EnginesFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (EnginesView *shown = view(); shown && shown->status()->primaryButton()) {
            shown->status()->primaryButton()->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Escape and the close button both end in a hide, so saving here keeps the window's place for
// either.
void EnginesFrame::hideEvent(QHideEvent *event)
{
    WindowFrames::save(this, QString::fromLatin1(EnginesWindow::kFrameName));
    QWidget::hideEvent(event);
}

EnginesWindow &EnginesWindow::shared()
{
    static EnginesWindow window;
    return window;
}

void EnginesWindow::show()
{
    PhotoEngine &engine = PhotoEngine::shared();
    // Comes before the view is made, because the view reads the engine's state in its constructor.
    engine.prepare();
    const bool arabic = EngineText::arabic();
    // Only a new frame has its place restored; later calls leave the window where the user put it.
    // The QPointer is also null if the frame was destroyed, and then another is made.
    if (!m_window) {
        m_window = new EnginesFrame;
        m_window->resize(EnginesView::kWidth, 420);
        // A frame kept by an earlier run wins over the centred place.
        WindowFrames::restore(m_window, QString::fromLatin1(kFrameName));
    }
    m_window->setWindowTitle(EngineText::pick(QStringLiteral("Engines and downloads"), QStringLiteral("المحركات والتنزيلات")));
    auto *view = new EnginesView(engine);
    // The children inherit this direction. follow() has already run in the constructor by now,
    // which is why it asks EngineText::arabic() and not the widget's own direction.
    view->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    m_window->setView(view);
    m_window->show();
    // show() does nothing for a window that is already visible behind others, so it is raised and
    // activated too.
    m_window->raise();
    m_window->activateWindow();
}
