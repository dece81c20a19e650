#pragma once
// A screen reader's view of this test process, for the journeys run by
// atspi_session.sh: a separate process (atspi_tree.py) reads the accessible
// tree through the accessibility bus, as an assistive technology does, and
// hears the changes of names and descriptions the client reports.
//
// Make the reader before the client starts: it listens from then on, as a
// screen reader that was on before the start.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace norva::test::atspi {

// One node of the tree as the accessibility bus gives it.
struct Node {
    int depth = 0;
    QString role; // at-spi's role name: "push button", "label", "heading", ...
    QString name;
    QStringList states;
    QString description;
    int parent = -1; // index in the tree, -1 for the application
};

using Tree = QList<Node>;

// A change of a name or a description the client reported.
struct Heard {
    QString type; // "object:property-change:accessible-description", ...
    QString role;
    QString name;
    QString description;
};

bool showing(const Node &node);
// The tree, one node a line, for a failure's message; also logged whole
// (QtTest cuts messages short). Call it only on a failure.
QString describe(const Tree &tree);
QString describe(const QList<Heard> &events);
// The nodes with `role` whose name is `name`.
QList<int> named(const Tree &tree, const QString &role, const QString &name);
// The same, only those showing.
QList<int> shownNamed(const Tree &tree, const QString &role, const QString &name);
// Whether a showing node of any role is named `name`.
bool anyShownNamed(const Tree &tree, const QString &name);
// Whether `ancestor` holds `node`.
bool inside(const Tree &tree, int node, int ancestor);

class ScreenReader {
public:
    // Starts the reader and waits until it listens.
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // The tree now (empty when the reader does not answer). The reader asks
    // this process, so the event loop runs while it reads.
    Tree read();
    // Reads until `holds` is true of the tree (at most 30 s); the last tree
    // read goes to `last`.
    bool waitFor(const std::function<bool(const Tree &)> &holds, Tree *last = nullptr);

    // The changes heard since the last call.
    QList<Heard> events();
    // Hears until `heard` is true of one change (at most 30 s); all heard
    // meanwhile go to `all`.
    bool waitForEvent(const std::function<bool(const Heard &)> &heard, QList<Heard> *all = nullptr);

private:
    // The lines of the reader's answer to `command`; none when it does not
    // answer within 30 s.
    QList<QByteArray> ask(const char *command);

    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace norva::test::atspi
