/*
 * Makes the styled labels, buttons and button rows that start pages are put together from. Each
 * function creates its widgets under the given parent, which then owns them.
 */
#include "views/start/StartLook.h"

#include "views/look/Brand.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace StartLook {

QLabel *symbol(const QString &name, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The application's accent: what the window's dark look highlights with.
    const QColor accent = Brand::palette().color(QPalette::Highlight);
    // The pixmap is drawn for the parent's pixel ratio so that it stays sharp on a dense screen,
    // which means the parent can't be null here. The label's size stays in logical pixels.
    label->setPixmap(Brand::symbol(name, accent, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QLabel *text(const QString &text, int pixels, QFont::Weight weight, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(Brand::font(pixels, weight));
    if (secondary)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    return label;
}

QPushButton *largeButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(Brand::font(14));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 18px; border-radius: 8px; }"));
    // The button takes the focus by Tab but not by a click, so clicking it leaves the focus where
    // it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QBoxLayout *buttonRow(QBoxLayout *column, QWidget *parent)
{
    // The row sits in a widget of its own so that it can be centred as one block; buttons added to
    // the returned layout become children of this holder.
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonSpacing);
    column->addWidget(holder, 0, Qt::AlignHCenter);
    return row;
}

} // namespace StartLook
