/*
 * Reads this process's accessible tree through a helper script and offers small queries on the
 * result. The reader starts the script once, then sends it a "dump" line for each read and parses
 * the tab-separated lines that come back up to "end". Nodes are kept in the order of the dump and
 * refer to their parents by index, which is what the queries walk.
 */
#include "e2e/atspi_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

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
               + QLatin1String("\" [") + node.states.join(QLatin1Char(',')) + QLatin1String("]\n");
    return out;
}

// Returns indices rather than nodes, so that a result can be passed on to inside(). Role and name
// must both match exactly.
QList<int> named(const Tree &tree, const QString &role, const QString &name)
{
    QList<int> out;
    for (int i = 0; i < tree.size(); ++i)
        if (tree[i].role == role && tree[i].name == name)
            out.append(i);
    return out;
}

// The walk starts at the parent, so a node is not inside itself. It ends at the root, whose parent
// is -1. The node must be a valid index of the tree.
bool inside(const Tree &tree, int node, int ancestor)
{
    for (int at = tree[node].parent; at >= 0; at = tree[at].parent)
        if (at == ancestor)
            return true;
    return false;
}

ScreenReader::ScreenReader()
{
    const QString script = QDir(QStringLiteral(NORVA_E2E_SOURCE_DIR)).filePath(QStringLiteral("atspi_tree.py"));
    // The script's errors go straight to the test's own error output, which leaves standard output
    // for the dump alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), {script, QString::number(QCoreApplication::applicationPid())});
}

ScreenReader::~ScreenReader()
{
    // Closing its input gives the script an end of file to finish on. It is killed if it is still
    // running after 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

Tree ScreenReader::read()
{
    m_buffer.clear();
    m_process.write("dump\n");
    const bool done = QTest::qWaitFor(
        [this]() {
            m_buffer += m_process.readAllStandardOutput();
            // The marker counts only as a whole line, so a name containing "end" does not stop the
            // read early. The first case covers a dump with no nodes.
            return m_buffer.startsWith("end\n") || m_buffer.contains("\nend\n");
        },
        30000);
    Tree tree;
    if (!done)
        return tree;
    QList<int> stack; // the latest node of each depth
    for (const QByteArray &line : m_buffer.split('\n')) {
        if (line == "end")
            break;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;
        Node node;
        node.depth = fields[0].toInt();
        node.role = QString::fromUtf8(fields[1]);
        node.name = QString::fromUtf8(fields[2]);
        node.states = QString::fromUtf8(fields[3]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Cuts the stack back to the ancestors of this line. For depths 0, 1, 2, 1 the last line
        // leaves only index 0, takes it as parent, and then becomes the latest node of depth 1
        // with index 3.
        stack.resize(node.depth);
        node.parent = node.depth > 0 ? stack.value(node.depth - 1, -1) : -1;
        stack.append(int(tree.size()));
        tree.append(node);
    }
    return tree;
}

// Each try takes a fresh dump. The last tree is handed over on failure as well, so that the caller
// can print what was there.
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

} // namespace norva::test::atspi
