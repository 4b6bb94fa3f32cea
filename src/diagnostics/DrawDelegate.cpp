#include "diagnostics/DrawDelegate.h"

#include "diagnostics/WindowChecks.h"
#include "model/SearchModel.h"
#include "views/bars/FoundByList.h"
#include "views/signin/SignInView.h"

#include <QGridLayout>
#include <QTimer>

DrawDelegate::DrawDelegate(QStringList args)
    : DiagnosticDelegate(std::move(args))
{
}

bool DrawDelegate::signIn(const QString &which)
{
    return which == u"signin";
}

bool DrawDelegate::dark(const QString &look)
{
    return look == u"dark";
}

QWidget *DrawDelegate::window(bool signIn, bool dark)
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Mirvo Media"));
    window->setPalette(WindowChecks::look(!dark));
    // The window's own background behind the whole view, edges included.
    window->setAutoFillBackground(true);
    window->resize(kWidth, kHeight);

    auto *layout = new QGridLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (signIn) {
        auto *square = new QWidget(window);
        square->setFixedSize(kSignInSide, kSignInSide);
        auto *inside = new QGridLayout(square);
        inside->setContentsMargins(0, 0, 0, 0);
        // The view wears its window's look, light or dark as asked.
        auto *view = new SignInView(square);
        inside->addWidget(view, 0, 0);
        layout->addWidget(square, 0, 0);
    } else {
        layout->addWidget(new FoundByList(SearchModel::shared(), window), 0, 0);
    }
    // The picture has the size the view asks for, not the size the window was made with.
    window->setFixedSize(window->sizeHint());
    window->move(WindowChecks::kAway);
    return window;
}

void DrawDelegate::applicationDidFinishLaunching()
{
    if (args().size() < 2)
        usage(QString::fromLatin1(kUsage));
    m_window = window(signIn(args().at(0)), args().size() >= 3 && dark(args().at(2)));
    m_window->show();
    m_window->lower();
    QTimer::singleShot(kDrawAfterMs, this, &DrawDelegate::draw);
}

void DrawDelegate::draw()
{
    // A file that can't be written is not reported: the mode's work is the drawing.
    if (!WindowChecks::picture(m_window, args().at(1)))
        end(kFailed);
    end(kDone);
}
