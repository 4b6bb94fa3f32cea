#include "views/viewers/VideoViewer.h"

#include "fetch/Actions.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "video/PlayerWebView.h"
#include "video/RelatedVideos.h"
#include "video/VideoSaver.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"
#include "views/look/LinesLabel.h"
#include "views/look/NoticeSpot.h"
#include "views/look/SymbolButton.h"
#include "views/viewers/RelatedColumn.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");

QString buttonStyle()
{
    return QStringLiteral(
        "QPushButton { background: rgba(255,255,255,0.09); color: rgba(255,255,255,0.92);"
        " border: 1px solid rgba(255,255,255,0.13); border-radius: 7px; padding: 5px 13px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.16); border-color: rgba(255,255,255,0.22); }"
        "QPushButton:pressed { background: rgba(255,255,255,0.24); }"
        "QPushButton:disabled { color: rgba(255,255,255,0.35); }");
}

// The shown result's list: every section's results in order, as the model shows them.
QList<Hit *> shownResults(const SearchModel &model)
{
    QList<Hit *> all;
    for (const ResultSection &section : model.sections())
        all += section.hits;
    return all;
}
} // namespace

const QString VideoViewer::kSaveTip =
    QStringLiteral("Save it to Downloads (free-licence sites: Pexels, Pixabay, Mixkit, Coverr, Internet Archive, Wikimedia)");

VideoViewer::VideoViewer(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_cursor(model)
{
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(false);
    setStyleSheet(buttonStyle());
    setFocusPolicy(Qt::StrongFocus);

    m_left = new QWidget(this);
    auto *left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(8);

    m_stage = new QWidget(m_left);
    m_stage->setAttribute(Qt::WA_StyledBackground);
    m_stage->setStyleSheet(QStringLiteral("background: black; border-radius: 8px;"));
    m_stage->setMinimumSize(560, 340);
    m_stage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *stage = new QVBoxLayout(m_stage);
    stage->setContentsMargins(0, 0, 0, 0);
    left->addWidget(m_stage, 1);

    // Two lines at most, the rest behind an ellipsis and whole in the tool tip.
    m_title = new LinesLabel(2, m_left);
    m_title->setFont(Brand::font(15, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.94);"));
    // A click gives it the keys, so Ctrl+C copies what is selected of it; the viewer's own
    // keys go through it.
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(m_title);

    m_details = new QLabel(m_left);
    m_details->setFont(Brand::font(11));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setStyleSheet(QStringLiteral("color: rgba(235,235,245,0.6);"));
    left->addWidget(m_details);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_previous = new SymbolButton(SymbolButton::Symbol::chevronLeft, QStringLiteral("The result before"), m_left);
    m_next = new SymbolButton(SymbolButton::Symbol::chevronRight, QStringLiteral("The next result"), m_left);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { go(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { go(1); });
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    m_buttons << m_previous << m_next;
    const auto button = [this, bar](const QString &text, const QString &tip, auto action) {
        auto *push = new QPushButton(text, m_left);
        push->setFocusPolicy(Qt::NoFocus);
        push->setCursor(Qt::PointingHandCursor);
        push->setFont(Brand::font(13));
        push->setToolTip(tip);
        bar->addWidget(push);
        m_buttons << push;
        connect(push, &QPushButton::clicked, this, action);
        return push;
    };
    m_save = button(QStringLiteral("Save Video"), kSaveTip, [this] { download(); });
    m_save->setIcon(QIcon(Brand::symbol(QStringLiteral("arrow-down-circle"), Qt::white, 28, 2)));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The two that open the page elsewhere leave the viewer first.
    button(QStringLiteral("Open Page"), QStringLiteral("The video's page in the Browser"), [this] {
        QPointer<Hit> hit = m_hit;
        dismiss();
        if (hit)
            ActionsUI::openPage(hit);
    });
    button(QStringLiteral("Open in Your Browser"), QString(), [this] {
        QPointer<Hit> hit = m_hit;
        dismiss();
        if (hit)
            Actions::openInDefaultBrowser(hit);
    });
    button(QStringLiteral("Copy Link"), QString(), [this] {
        if (m_hit)
            Actions::copyLink(m_hit);
    });
    button(QStringLiteral("Share…"), QString(), [this] {
        if (m_hit)
            ActionsUI::shareLink(m_hit);
    });
    bar->addStretch(1);
    button(QStringLiteral("Close"), QString(), [this] { dismiss(); });
    left->addLayout(bar);

    m_statusLine = new QLabel(m_left);
    m_statusLine->setFont(Brand::font(12));
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->setStyleSheet(QStringLiteral("color: rgba(235,235,245,0.6);"));
    m_statusLine->setMaximumHeight(QFontMetrics(m_statusLine->font()).lineSpacing() * 2 + 2);
    m_statusLine->hide();
    left->addWidget(m_statusLine);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(m_left, 1);

    // The keys work wherever the focus is inside the viewer, the player included.
    const auto key = [this](QKeySequence sequence, auto action) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_Left), [this] { go(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { go(1); });
    key(QKeySequence(Qt::Key_Escape), [this] { dismiss(); });

    connect(&m_model, &SearchModel::viewingChanged, this, &VideoViewer::viewingChanged);
    viewingChanged();
}

VideoViewer::~VideoViewer()
{
    close();
}

void VideoViewer::setNotice(QWidget *notice)
{
    m_notice.reset();
    m_notice = NoticeSpot::overTopOf(notice, this, m_stage);
}

Hit *VideoViewer::hit() const
{
    return m_hit;
}

QAbstractButton *VideoViewer::button(const QString &text) const
{
    for (QAbstractButton *each : m_buttons) {
        if (each->text() == text || each->toolTip() == text)
            return each;
    }
    return nullptr;
}

QString VideoViewer::onItsPage(const Hit &hit)
{
    return hit.site + QStringLiteral(" plays it on its own page: press Open Page");
}

void VideoViewer::viewingChanged()
{
    Hit *viewing = m_model.viewing();
    if (!viewing || viewing->kind != HitKind::video) {
        close();
        return;
    }
    if (!isOpen())
        open(viewing, m_model.viewingFrom());
    else if (viewing != m_hit)
        present(viewing, m_model.viewingFrom());
}

void VideoViewer::open(Hit *hit, double from)
{
    ++m_opening;
    m_player = new PlayerWebView(false, m_stage);
    m_stage->layout()->addWidget(m_player);
    // The page may show nothing for long: the words come as soon as the player knows.
    connect(m_player, &PlayerWebView::playsOnItsPage, this, [this] {
        if (m_hit && m_player && m_player->hit() == m_hit)
            setStatus(onItsPage(*m_hit));
    });
    // Its own page may still start the video here, and then the words are wrong.
    connect(m_player, &PlayerWebView::reported, this, [this] {
        if (m_hit && m_status == onItsPage(*m_hit) && !m_player->media().isEmpty())
            setStatus(std::nullopt);
    });
    m_related = new RelatedVideos(nullptr, this);
    m_column = new RelatedColumn(*m_related, this);
    m_column->choose = [this](Hit *chosen) { choose(chosen); };
    layout()->addWidget(m_column);
    m_saving = false;
    present(hit, from);
    setFocus(Qt::OtherFocusReason);
}

void VideoViewer::close()
{
    if (!isOpen())
        return;
    ++m_opening;
    // A later viewer on the same video searches its site again.
    m_related->forget();
    m_player->stop();
    delete m_column;
    m_column = nullptr;
    delete m_related;
    m_related = nullptr;
    delete m_player;
    m_player = nullptr;
    m_hit = nullptr;
    m_cursor.reset();
    m_kept.clear();
    m_status.reset();
    m_saving = false;
    emit shown();
}

void VideoViewer::present(Hit *hit, double from)
{
    m_from = from;
    m_hit = hit;
    m_cursor.reset();
    // Known already when its tile found it out, or an earlier viewer did.
    m_status = PlayerWebView::knownOnItsPage(*hit) ? std::optional<QString>(onItsPage(*hit)) : std::nullopt;
    m_player->play(hit, from);
    m_related->load(hit, shownResults(m_model), m_model.off());
    keepShown();
    m_column->setCurrent(hit->id());
    refresh();
    emit shown();
}

// A search that starts again without being remembered (a reload, or the index changing under
// a search of this computer) lets go of the results the model held; the viewer goes on
// showing its video and its column until it moves on, so it holds them as the model did.
// The site's videos belong to the related videos' model already.
void VideoViewer::keepShown()
{
    QHash<const Hit *, QSharedPointer<Hit>> before;
    for (const QSharedPointer<Hit> &held : std::as_const(m_kept))
        before.insert(held.data(), held);
    QList<QSharedPointer<Hit>> kept;
    const auto keep = [this, &before, &kept](const Hit *hit) {
        QSharedPointer<Hit> held = before.value(hit);
        if (!held)
            held = m_model.holder(hit);
        if (held)
            kept << held;
    };
    keep(m_hit);
    for (const Hit *each : m_related->results())
        keep(each);
    m_kept = kept;
}

void VideoViewer::dismiss()
{
    close();
    m_model.setViewing(nullptr);
}

void VideoViewer::go(int step)
{
    Hit *found = m_cursor.step(m_hit, step);
    if (!found)
        return;
    if (found->kind == HitKind::video) {
        present(found, 0);
        return;
    }
    // A picture: the picture viewer takes over in place of this one.
    m_model.view(found);
}

void VideoViewer::choose(Hit *hit)
{
    // A video of this computer whose file went is named, and the one playing goes on.
    if (hit && isOpen() && !Actions::toldGone(*hit, QStringLiteral("Open")))
        present(hit, 0);
}

void VideoViewer::download()
{
    if (!m_hit || !m_player || !VideoSaver::freeToSave(*m_hit))
        return;
    m_saving = true;
    refresh();
    QPointer<VideoViewer> self(this);
    const quint64 opening = m_opening;
    SearchModel *model = &m_model;
    VideoSaver::save(m_hit, m_player, [self, opening, model](const QString &text, bool last) {
        // A save goes on when the viewer moves to another video or closes; its success is
        // told in the main window's notice either way.
        if (last && text.startsWith(u"Saved"))
            model->setNotice(text);
        if (!self || self->m_opening != opening)
            return;
        self->setStatus(text);
        if (last) {
            self->m_saving = false;
            self->refresh();
        }
    });
}

void VideoViewer::keyPressEvent(QKeyEvent *event)
{
    // The same keys as the shortcuts, for when the window isn't the active one.
    if (isOpen() && !(event->modifiers() & ~Qt::KeypadModifier)) {
        switch (event->key()) {
        case Qt::Key_Left:
            go(-1);
            return;
        case Qt::Key_Right:
            go(1);
            return;
        case Qt::Key_Escape:
            dismiss();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

void VideoViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::Look::surface());
}

void VideoViewer::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    refresh();
}

void VideoViewer::refresh()
{
    if (!m_hit)
        return;
    const Hit &hit = *m_hit;
    m_title->setFullText(hit.title.isEmpty() ? hit.site : hit.title);
    QStringList details;
    for (const QString &part : {hit.site, hit.details()}) {
        if (!part.isEmpty())
            details << part;
    }
    m_details->setText(details.join(kSeparator));
    m_save->setVisible(VideoSaver::freeToSave(hit));
    m_save->setEnabled(!m_saving);
    m_statusLine->setVisible(m_status.has_value());
    m_statusLine->setText(m_status.value_or(QString()));
}
