#pragma once
// No QML warning passes unseen: failOnQmlWarnings() makes every message of
// the QML engine or of QML code (a binding that cannot assign, a type that
// does not load, console.warn) fail the test function that is running,
// unless the test expects it (QTest::ignoreMessage) or allowQmlWarning()
// lists it. QmlFixture calls it; a test that makes its own QQmlEngine calls
// it first. It lasts for the rest of the test run.

class QRegularExpression;

namespace norva::test {

void failOnQmlWarnings();
// A QML message that this run expects and lets pass: `pattern` is searched
// in the message's text.
void allowQmlWarning(const QRegularExpression &pattern);

} // namespace norva::test
