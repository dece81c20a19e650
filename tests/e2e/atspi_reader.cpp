#include "e2e/atspi_reader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTest>

#include <algorithm>

namespace norva::test::atspi {

bool showing(const Node &node)
{
    return node.states.contains(QLatin1String("showing"));
}

QString describe(const Tree &tree)
{
    QString out;
    for (const Node &node : tree)
        out += QString(node.depth * 2, QLatin1Char(' ')) + node.role + QLatin1String(" \"") + node.name
               + QLatin1String("\" [") + node.states.join(QLatin1Char(',')) + QLatin1String("]")
               + (node.description.isEmpty() ? QString() : QLatin1String(" (") + node.description + QLatin1String(")"))
               + QLatin1Char('\n');
    // QtTest cuts a failure's message short: the whole tree goes to the log.
    qInfo().noquote() << "the tree as the reader read it:\n" << out;
    return out;
}

// The showing nodes with `role` whose name is `name`.
QList<int> shownNamed(const Tree &tree, const QString &role, const QString &name)
{
    QList<int> out;
    for (int i = 0; i < tree.size(); ++i)
        if (tree[i].role == role && tree[i].name == name && showing(tree[i]))
            out.append(i);
    return out;
}

// Whether a showing node of any role is named `name`.
bool anyShownNamed(const Tree &tree, const QString &name)
{
    for (const Node &node : tree)
        if (node.name == name && showing(node))
            return true;
    return false;
}

// The nodes with `role` whose name is `name`.
QList<int> named(const Tree &tree, const QString &role, const QString &name)
{
    QList<int> out;
    for (int i = 0; i < tree.size(); ++i)
        if (tree[i].role == role && tree[i].name == name)
            out.append(i);
    return out;
}

bool inside(const Tree &tree, int node, int ancestor)
{
    for (int at = tree[node].parent; at >= 0; at = tree[at].parent)
        if (at == ancestor)
            return true;
    return false;
}

QString describe(const QList<Heard> &events)
{
    QString out;
    for (const Heard &event : events)
        out += event.type + QLatin1Char(' ') + event.role + QLatin1String(" \"") + event.name + QLatin1String("\" (")
               + event.description + QLatin1String(")\n");
    qInfo().noquote() << "what the reader heard:\n" << out;
    return out;
}

ScreenReader::ScreenReader()
{
    const QString script = QDir(QStringLiteral(NORVA_E2E_SOURCE_DIR)).filePath(QStringLiteral("atspi_tree.py"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), {script, QString::number(QCoreApplication::applicationPid())});
    // Its first answer comes once it listens.
    events();
}

ScreenReader::~ScreenReader()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

Tree ScreenReader::read()
{
    Tree tree;
    QList<int> stack; // the latest node of each depth
    for (const QByteArray &line : ask("dump")) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;
        Node node;
        node.depth = fields[0].toInt();
        node.role = QString::fromUtf8(fields[1]);
        node.name = QString::fromUtf8(fields[2]);
        node.states = QString::fromUtf8(fields[3]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        node.description = QString::fromUtf8(fields.value(4));
        stack.resize(node.depth);
        node.parent = node.depth > 0 ? stack.value(node.depth - 1, -1) : -1;
        stack.append(int(tree.size()));
        tree.append(node);
    }
    return tree;
}

bool ScreenReader::waitFor(const std::function<bool(const Tree &)> &holds, Tree *last)
{
    Tree tree;
    const bool held = QTest::qWaitFor(
        [&]() {
            tree = read();
            return holds(tree);
        },
        30000);
    if (last)
        *last = tree;
    return held;
}

QList<Heard> ScreenReader::events()
{
    QList<Heard> out;
    for (const QByteArray &line : ask("events")) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;
        out.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                    QString::fromUtf8(fields[3])});
    }
    return out;
}

bool ScreenReader::waitForEvent(const std::function<bool(const Heard &)> &heard, QList<Heard> *all)
{
    QList<Heard> seen;
    const bool held = QTest::qWaitFor(
        [&]() {
            seen += events();
            return std::any_of(seen.cbegin(), seen.cend(), heard);
        },
        30000);
    if (all)
        *all = seen;
    return held;
}

QList<QByteArray> ScreenReader::ask(const char *command)
{
    m_buffer.clear();
    m_process.write(command);
    m_process.write("\n");
    const bool done = QTest::qWaitFor(
        [this]() {
            m_buffer += m_process.readAllStandardOutput();
            return m_buffer.startsWith("end\n") || m_buffer.contains("\nend\n");
        },
        30000);
    QList<QByteArray> lines;
    if (!done)
        return lines;
    for (const QByteArray &line : m_buffer.split('\n')) {
        if (line == "end")
            break;
        lines.append(line);
    }
    return lines;
}

} // namespace norva::test::atspi
