/*
 * Mirrors the local library's indexing state and status line in a small row of widgets, and hands
 * presses back: one button starts an update, the other runs a callback given from outside. The
 * connected signals of the library and the model all lead to follow(), which reads both afresh, so
 * no copy of their state is kept here. The library and the model are held by reference and must
 * outlive the chip.
 */
#include "views/bars/LocalStatusChip.h"

#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kCaption = 11;

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(Brand::font(11));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 8px; border-radius: 5px; }"));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

LocalStatusChip::LocalStatusChip(LocalLibrary &lib, SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_lib(lib)
    , m_model(model)
    , m_spinner(new Spinner(12, this))
    , m_status(new QLabel(this))
    , m_folders(smallButton(QStringLiteral("Folders…"), this))
    , m_update(smallButton(QStringLiteral("Update"), this))
{
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(Brand::font(kCaption));
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    m_update->setToolTip(QStringLiteral("Read new and changed pictures"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    row->addWidget(m_folders, 0, Qt::AlignVCenter);
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    // The chip's size is bound to the layout's size hint, so it shrinks or grows by itself when
    // the spinner or a button is hidden or the status text changes length.
    row->setSizeConstraint(QLayout::SetFixedSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_folders->setEnabled(false);
    connect(m_folders, &QPushButton::clicked, this, [this] {
        if (m_showFolders)
            m_showFolders();
    });
    connect(m_update, &QPushButton::clicked, this, [this] { m_lib.update(); });

    for (auto signal : {&LocalLibrary::indexingChanged, &LocalLibrary::statusChanged})
        connect(&m_lib, signal, this, &LocalStatusChip::follow);
    for (auto signal : {&SearchModel::startedChanged, &SearchModel::sectionsChanged, &SearchModel::modeChanged})
        connect(&m_model, signal, this, &LocalStatusChip::follow);
    // No signal has come yet, so the first state is read by hand.
    follow();
}

void LocalStatusChip::setShowFolders(std::function<void()> show)
{
    m_showFolders = std::move(show);
    m_folders->setEnabled(bool(m_showFolders));
}

void LocalStatusChip::follow()
{
    const bool indexing = m_lib.indexing();
    m_spinner->setVisible(indexing);
    m_status->setText(m_lib.status());
    // Spinner and button exclude each other, so no second run can be started from here while one
    // goes on.
    m_update->setVisible(!indexing);
    setVisible(m_model.query().local);
}
