#pragma once

#include "platform/DesktopApps.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

// The choice of an application to open files with: the desktop's applications by name, each
// with the icon its entry names, and a field that narrows the list to the applications whose
// name, program, keywords or entry's id hold its words. The list follows applications installed
// or removed while it is open. "Open" (or a double click, or Return) takes the application
// picked in the list.
class AppChooser final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppChooser)

public:
    explicit AppChooser(const QString &message, QWidget *parent = nullptr);

    // The desktop's applications offered under `message`; the entry chosen, none on Cancel.
    [[nodiscard]] static std::optional<DesktopApps::App> ask(const QString &message, QWidget *parent = nullptr);

    // The names the list shows now, in order.
    [[nodiscard]] QStringList shownNames() const;
    // The application picked in the list; none when the field leaves nothing to pick.
    [[nodiscard]] std::optional<DesktopApps::App> picked() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the desktop's applications again, keeping the field's words and the pick.
    void relist();
    void narrow(const QString &words);

    QList<DesktopApps::App> m_apps;
    QLineEdit *m_find = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_open = nullptr;
};
