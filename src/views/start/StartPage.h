#pragma once

#include <QWidget>

class MainUI;
class QLabel;
class QPushButton;
class SearchModel;

// What the results area shows in the web modes before the first search: what can be searched,
// and the first actions as large buttons: choose a picture file, search the clipboard's picture
// (or a picture's link), sign in to sites. It keeps nothing.
class StartPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartPage)
public:
    static constexpr int kSpacing = 18;
    static constexpr int kSymbolSize = 64;
    static constexpr int kEnginesWidth = 620;
    static const QString kHint;
    static const QString kEngines;
    static const QString kServices;

    StartPage(SearchModel &model, MainUI &ui, QWidget *parent = nullptr);

    [[nodiscard]] QLabel *symbol() const { return m_symbol; }
    [[nodiscard]] QPushButton *chooseButton() const { return m_choose; }
    [[nodiscard]] QPushButton *clipboardButton() const { return m_clipboard; }
    [[nodiscard]] QPushButton *signInButton() const { return m_signIn; }

private:
    void searchClipboard();

    SearchModel &m_model;
    QLabel *m_symbol;
    QPushButton *m_choose;
    QPushButton *m_clipboard;
    QPushButton *m_signIn;
};
