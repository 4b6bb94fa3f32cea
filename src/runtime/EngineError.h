#pragma once

#include <QString>

#include <exception>
#include <string>

// Why an engine failed. Thrown by the page driver and by engine search functions; the
// scheduler turns anything else an engine throws into a page error.
class EngineError final : public std::exception
{
public:
    enum class Kind { timeout, page, script, robot, signIn };

    static EngineError timeout(const QString &text) { return {Kind::timeout, text}; }
    static EngineError page(const QString &text) { return {Kind::page, text}; }
    static EngineError script(const QString &text) { return {Kind::script, text}; }
    static EngineError robot() { return {Kind::robot, {}}; }
    static EngineError signIn() { return {Kind::signIn, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The payload of timeout, page and script; empty for robot and signIn.
    [[nodiscard]] const QString &text() const { return m_text; }
    // The one text shown and logged for the error.
    [[nodiscard]] QString errorDescription() const;

    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const EngineError &other) const = default;

private:
    EngineError(Kind kind, const QString &text);

    Kind m_kind;
    QString m_text;
    std::string m_what;
};
