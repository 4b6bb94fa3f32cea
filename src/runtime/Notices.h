#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The two lines the results window tells the user things in: the notice (an outcome, a
// refusal, a hint) and the preparing line (work under way, such as getting a full picture).
// Any subsystem may set them; the search model shows them as its own. Main thread only.
class Notices final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Notices)
public:
    static Notices &shared();

    [[nodiscard]] const std::optional<QString> &notice() const { return m_notice; }
    void setNotice(std::optional<QString> notice);
    [[nodiscard]] const std::optional<QString> &preparing() const { return m_preparing; }
    void setPreparing(std::optional<QString> line);

signals:
    void noticeChanged();
    void preparingChanged();

private:
    Notices() = default;

    std::optional<QString> m_notice;
    std::optional<QString> m_preparing;
};
