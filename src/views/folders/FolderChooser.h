#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The folder panel where several folders can be chosen at once, for the windows that add
// folders to the index or pin them. Tests put their own answer in its place.
class FolderChooser final
{
public:
    FolderChooser() = delete;

    // The chosen folders in the panel's order; none when the panel was cancelled.
    using Panel = std::function<std::optional<QStringList>(const QString &prompt, const QString &message)>;

    [[nodiscard]] static std::optional<QStringList> choose(const QString &prompt, const QString &message,
                                                           QWidget *parent = nullptr);
    // Replaces the panel; an empty one puts the window back.
    static void setPanel(Panel panel);
};
