#include "app/FocusEdit.h"

#include "app/KeyMonitors.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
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

// Whether the widget's class offers the method `name()` with the return type asked: a call by
// name to a widget without it fails only after Qt has logged a warning, and most widgets the
// focus lands on have none of the commands' methods.
bool offers(const QWidget *widget, const char *name, QMetaType::Type returns = QMetaType::Void)
{
    const QByteArray signature = QMetaObject::normalizedSignature(QByteArray(name).append("()").constData());
    const QMetaObject *meta = widget->metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    return index >= 0 && meta->method(index).returnType() == returns;
}

// A view or label that holds a selection of its own; false when it has nothing to give.
bool ownSelection(QWidget *widget, Command command)
{
    if (command == Command::copy) {
        bool copied = false;
        if (offers(widget, "copySelected", QMetaType::Bool)
            && QMetaObject::invokeMethod(widget, "copySelected", Qt::DirectConnection, Q_RETURN_ARG(bool, copied)))
            return copied;
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (label && label->hasSelectedText()) {
            QApplication::clipboard()->setText(label->selectedText());
            return true;
        }
        return false;
    }
    if (command == Command::selectAll) {
        if (offers(widget, "selectAll") && QMetaObject::invokeMethod(widget, "selectAll", Qt::DirectConnection))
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
        // An editable combo box or a spin box edits the text of its line edit, which has the
        // commands' slots; the spin box itself has only Select All.
        if (auto *combo = qobject_cast<QComboBox *>(focus))
            focus = combo->lineEdit();
        else if (qobject_cast<QAbstractSpinBox *>(focus))
            focus = focus->findChild<QLineEdit *>();
        const char *method = route(command).method;
        return focus && offers(focus, method) && QMetaObject::invokeMethod(focus, method);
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
