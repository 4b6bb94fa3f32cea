// The Edit menu's Copy and Select All go to the focused widget: a widget with a selection of its
// own answers, a text field edits its text, and one with neither says it took nothing, without
// Qt logging a call to a method the widget doesn't have.
#include "app/FocusEdit.h"

#include "support/WaitFor.h"
#include "views/fonts/FontPreview.h"
#include "views/look/LinesLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using FocusEdit::Command;

namespace {

// What Qt logs while one lives, from any thread; the handler before it still gets every message.
class LoggedMessages final
{
public:
    LoggedMessages()
    {
        s_current = this;
        m_before = qInstallMessageHandler(&LoggedMessages::take);
    }
    ~LoggedMessages()
    {
        qInstallMessageHandler(m_before);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(LoggedMessages)

    // The messages since the last look that name a call by name that found no method.
    [[nodiscard]] QStringList takeMissingMethods()
    {
        const QMutexLocker lock(&m_mutex);
        return std::exchange(m_texts, {}).filter(QStringLiteral("No such method"));
    }

private:
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LoggedMessages *self = s_current;
        if (!self)
            return;
        {
            const QMutexLocker lock(&self->m_mutex);
            self->m_texts << text;
        }
        if (self->m_before)
            self->m_before(type, context, text);
    }

    static inline LoggedMessages *s_current = nullptr;
    QtMessageHandler m_before = nullptr;
    QMutex m_mutex;
    QStringList m_texts;
};

const QString kMark = QStringLiteral("what the clipboard held");

// The clipboard's text after the command, the mark when the command copied nothing.
struct Answer {
    bool taken;
    QString clipboard;
};

Answer runWithMark(Command command)
{
    QApplication::clipboard()->setText(kMark);
    const bool taken = FocusEdit::run(command);
    return {taken, QApplication::clipboard()->text()};
}

} // namespace

TEST(FocusEdit, AWidgetWithoutTheCommandsMethodsTakesNothingAndThoseWithThemAnswer)
{
    const QString words = QStringLiteral("Red fox at dawn");
    const struct {
        const char *what;
        std::function<QWidget *(QWidget *window)> make;
        Answer copy;      // Copy, with what the widget had selected
        Answer selectAll; // Select All, then what a Copy gives
    } cases[] = {
        {"a plain widget",
         [](QWidget *window) {
             auto *widget = new QWidget(window);
             widget->setFocusPolicy(Qt::StrongFocus);
             return widget;
         },
         {false, kMark}, {false, kMark}},
        {"a button", [](QWidget *window) { return new QPushButton(QStringLiteral("Search"), window); }, {false, kMark},
         {false, kMark}},
        {"a selectable label with a word selected",
         [&words](QWidget *window) {
             auto *label = new QLabel(words, window);
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             label->setSelection(4, 3);
             return label;
         },
         {true, QStringLiteral("fox")}, {true, words}},
        {"a label of lines with a word selected",
         [&words](QWidget *window) {
             auto *label = new LinesLabel(2, window);
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             label->setFullText(words);
             label->setSelection(4, 3);
             return label;
         },
         {true, QStringLiteral("fox")}, {true, words}},
        {"a font preview with nothing selected",
         [&words](QWidget *window) {
             auto *preview = new FontPreview(window);
             preview->setPreview(words, words, QStringLiteral("DejaVu Sans"), 20);
             return preview;
         },
         {false, kMark}, {true, words}},
        // A text field copies what it has selected, here nothing.
        {"a spin box",
         [](QWidget *window) {
             auto *spin = new QSpinBox(window);
             spin->setValue(42);
             return spin;
         },
         {true, kMark}, {true, QStringLiteral("42")}},
    };
    LoggedMessages logged;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QWidget *widget = each.make(&window);
        column->addWidget(widget);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        widget->setFocus();
        ASSERT_TRUE(test::waitFor([widget] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == widget || widget->isAncestorOf(focus));
        }));

        const Answer copied = runWithMark(Command::copy);
        EXPECT_EQ(copied.taken, each.copy.taken);
        EXPECT_EQ(copied.clipboard, each.copy.clipboard);
        const bool selected = FocusEdit::run(Command::selectAll);
        EXPECT_EQ(selected, each.selectAll.taken);
        const Answer copiedAll = runWithMark(Command::copy);
        EXPECT_EQ(copiedAll.clipboard, each.selectAll.clipboard);
        EXPECT_EQ(logged.takeMissingMethods(), QStringList());
    }
}
