// The runner of an area's test executable: picks the registered test case
// named by the first argument and runs it with QtTest, in an application
// object of the kind the case asked for (see test_main.h). It is compiled
// once (norva_test_main) and linked into every test executable, so nothing
// here may depend on the area: what does comes with the registered case.

#include "support/test_main.h"

#include "kit/motion.h"
#include "support/main_stack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The client's QML modules are linked statically: every test executable
// imports them once, here.
Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

namespace norva::test {

namespace {

std::vector<TestCaseEntry> &table()
{
    static std::vector<TestCaseEntry> entries;
    return entries;
}

// "…/tests/core/tst_router.cpp" -> "tst_router"
std::string caseName(const char *file)
{
    std::string name(file);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s <test> [QtTest arguments...]\ntests in this executable:\n", program);
    for (const TestCaseEntry &entry : table())
        std::fprintf(stderr, "  %s\n", caseName(entry.file).c_str());
    return 2;
}

} // namespace

int registerTestCase(const TestCaseEntry &entry)
{
    table().push_back(entry);
    return int(table().size());
}

} // namespace norva::test

int main(int argc, char **argv)
{
    using namespace norva::test;
    if (argc < 2 || argv[1][0] == '-')
        return usage(argv[0]);
    const TestCaseEntry *found = nullptr;
    for (const TestCaseEntry &entry : table()) {
        if (caseName(entry.file) == argv[1])
            found = &entry;
    }
    if (!found)
        return usage(argv[0]);
    if (found->windowsSizedStack)
        runOnWindowsSizedStack(argv); // starts this process again with a 1 MiB stack

    // QtTest sees the program name followed by its own arguments.
    std::vector<char *> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    int count = int(args.size());
    args.push_back(nullptr);

    if (found->kind == AppKind::Application) {
        QApplication app(count, args.data());
        app.setAttribute(Qt::AA_Use96Dpi, true);
        // Transitions take no time: a view shows its state's look as soon as
        // the state holds, so tests wait for states, not for animations.
        norva::Motion::setScale(0);
        const auto testCase = found->make();
        QTest::setMainSourcePath(found->file, found->buildDir);
        return QTest::qExec(testCase.get(), count, args.data());
    }
    QCoreApplication app(count, args.data());
    const auto testCase = found->make();
    QTest::setMainSourcePath(found->file, found->buildDir);
    return QTest::qExec(testCase.get(), count, args.data());
}
