#include "app/FocusEdit.h"

#include "app/KeyMonitors.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QWebEngineView>

namespace FocusEdit {

namespace {

// What each command is called by a text field's slots and by a web page.
struct Route {
    const char *method;
    QWebEnginePage::WebAction page;
};

Route route(Command command)
{
    switch (command) {
    case Command::undo:
        return {"undo", QWebEnginePage::Undo};
    case Command::redo:
        return {"redo", QWebEnginePage::Redo};
    case Command::cut:
        return {"cut", QWebEnginePage::Cut};
    case Command::copy:
        return {"copy", QWebEnginePage::Copy};
    case Command::paste:
        return {"paste", QWebEnginePage::Paste};
    case Command::selectAll:
        return {"selectAll", QWebEnginePage::SelectAll};
    }
    return {"", QWebEnginePage::NoWebAction};
}

// A view or label that holds a selection of its own; false when it has nothing to give.
bool ownSelection(QWidget *widget, Command command)
{
    if (command == Command::copy) {
        bool copied = false;
        if (QMetaObject::invokeMethod(widget, "copySelected", Qt::DirectConnection, Q_RETURN_ARG(bool, copied)))
            return copied;
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (label && label->hasSelectedText()) {
            QApplication::clipboard()->setText(label->selectedText());
            return true;
        }
        return false;
    }
    if (command == Command::selectAll) {
        if (QMetaObject::invokeMethod(widget, "selectAll", Qt::DirectConnection))
            return true;
        auto *label = qobject_cast<QLabel *>(widget);
        if (label && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
            label->setSelection(0, int(label->text().size()));
            return true;
        }
    }
    return false;
}

} // namespace

bool run(Command command)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (KeyMonitors::isTextField(focus)) {
        if (auto *combo = qobject_cast<QComboBox *>(focus))
            focus = combo->lineEdit();
        return focus && QMetaObject::invokeMethod(focus, route(command).method);
    }
    // The focus of a web view is a widget inside it.
    for (QWidget *widget = focus; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (auto *view = qobject_cast<QWebEngineView *>(widget)) {
            // A player's page with nothing selected has nothing to copy: the selected result
            // may still be what the command is for.
            if ((command == Command::copy || command == Command::cut) && !view->hasSelection())
                return false;
            view->triggerPageAction(route(command).page);
            return true;
        }
    }
    // Only the focus itself: a view around it may have a select-all of its own for other things.
    return ownSelection(focus, command);
}

} // namespace FocusEdit
