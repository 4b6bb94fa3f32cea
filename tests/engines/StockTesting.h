#pragma once

// Shared by the tests of the stock sites: the pieces of their pages made to order.

#include "engines/PictureEnginesTesting.h"

namespace stock {

inline QString literal(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A script element holding JSON data, as the sites embed their page data.
inline QString dataElement(const QString &id, const QString &json, const QString &type = QStringLiteral("application/json"))
{
    return QStringLiteral("<script id=\"%1\" type=\"%2\">%3</script>").arg(id, type, json);
}

} // namespace stock
