#include "support/qml_warnings.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace norva::test {

namespace {

QtMessageHandler g_previous = nullptr;
bool g_installed = false;

QList<QRegularExpression> &allowed()
{
    static QList<QRegularExpression> patterns;
    return patterns;
}

// The engine's own messages begin with the file they are about
// ("qrc:/Norva/Screens/HomeScreen.qml:12:5: ..."); QML code logs in the
// "qml" and "js" categories, the engine's parts in "qt.qml.*".
bool isQmlMessage(const QMessageLogContext &context, const QString &text)
{
    static const QRegularExpression located(QStringLiteral("^(qrc|file):\\S*\\.qml\\b"));
    const QByteArray category(context.category ? context.category : "");
    return category == "qml" || category == "js" || category.startsWith("qt.qml") || located.match(text).hasMatch()
           || text.startsWith(QLatin1String("<Unknown File>: qml"))
           || text.contains(QLatin1String("Cyclic dependency"));
}

bool isAllowed(const QString &text)
{
    for (const QRegularExpression &pattern : allowed())
        if (pattern.match(text).hasMatch())
            return true;
    return false;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if ((type == QtWarningMsg || type == QtCriticalMsg) && app && QThread::currentThread() == app->thread()
        && QTest::currentTestFunction() && isQmlMessage(context, text) && !isAllowed(text)) {
        if (type == QtWarningMsg) {
            // QtTest's own handler, next in line, still lets a message the
            // test expects (ignoreMessage) pass; any other fails the test.
            QTest::failOnWarning(qPrintable(text));
        } else {
            QTest::qFail(qPrintable(QStringLiteral("unexpected QML message: ") + text), __FILE__, __LINE__);
        }
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

void failOnQmlWarnings()
{
    if (g_installed)
        return;
    g_installed = true;
    g_previous = qInstallMessageHandler(handle);
}

void allowQmlWarning(const QRegularExpression &pattern)
{
    allowed().append(pattern);
}

} // namespace norva::test
