#pragma once
// A screen reader's view of this process: the accessible tree as the
// accessibility bus gives it, read by a separate process (atspi_tree.py) on
// demand, with no caching. For tests run by atspi_session.sh, which starts
// the X server and the buses.
//
//     atspi::ScreenReader reader;        // before the client starts
//     ...
//     atspi::Tree tree;
//     QVERIFY2(reader.waitFor([](const atspi::Tree &t) { ... }, &tree),
//              qPrintable(atspi::describe(tree)));

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace norva::test::atspi {

// One node of the tree.
struct Node {
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    int parent = -1; // index in the tree, -1 for the application
};

using Tree = QList<Node>;

bool showing(const Node &node);
// The tree one node a line, indented by depth, for a failure's message.
QString describe(const Tree &tree);
// The nodes with `role` whose name is `name`.
QList<int> named(const Tree &tree, const QString &role, const QString &name);
// Whether `ancestor` holds `node`.
bool inside(const Tree &tree, int node, int ancestor);

class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // The tree of this process now (empty when the reader gave none within
    // 30 s). The reader asks this process, so the event loop runs meanwhile.
    Tree read();
    // Reads until `holds` is true of the tree (at most 30 s); the last tree
    // read goes to `last`.
    bool waitFor(const std::function<bool(const Tree &)> &holds, Tree *last = nullptr);

private:
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace norva::test::atspi
