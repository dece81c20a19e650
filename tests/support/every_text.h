#pragma once
// Every text a table of the client's texts can show, for tests that check
// them all.

#include "core/l10n/l10n.h"

#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QString>

#include <utility>

namespace norva::test {

// The fixed texts, the texts with arguments (filled with sample values) and
// every plural form, each named by its key.
inline QList<std::pair<QString, QString>> everyText(const AppL10n &table)
{
    QList<std::pair<QString, QString>> texts;
    for (const QString &key : AppL10n::fixedKeyNames())
        texts.append({key, table.property(key.toLatin1().constData()).toString()});
    const QMetaObject &meta = AppL10n::staticMetaObject;
    for (int m = meta.methodOffset(); m < meta.methodCount(); ++m) {
        const QMetaMethod method = meta.method(m);
        if (method.methodType() != QMetaMethod::Method)
            continue;
        const QString name = QString::fromLatin1(method.name());
        auto *object = const_cast<AppL10n *>(&table);
        if (method.parameterType(0) == QMetaType::Int) {
            for (int count : {0, 1, 2, 5, 21}) {
                QString result;
                method.invoke(object, Q_RETURN_ARG(QString, result), Q_ARG(int, count));
                texts.append({name, result});
            }
            continue;
        }
        const QString a = QStringLiteral("x");
        QString result;
        if (method.parameterCount() == 1)
            method.invoke(object, Q_RETURN_ARG(QString, result), Q_ARG(QString, a));
        else
            method.invoke(object, Q_RETURN_ARG(QString, result), Q_ARG(QString, a), Q_ARG(QString, a));
        texts.append({name, result});
    }
    return texts;
}

} // namespace norva::test
