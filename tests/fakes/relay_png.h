#pragma once
// Relay images for the tests, written by relay_png.py: an encoder in another
// language that shares nothing with the client's decoder.

#include <QByteArray>
#include <QString>

namespace norva::fakes {

// A PNG carrying `payload` (mode "rgb", "rgba", "indexed" or "rgb16").
// Throws std::runtime_error when the script cannot run.
QByteArray encodeRelayPng(const QByteArray &payload, const QString &mode = QStringLiteral("rgb"), int width = 16);

// Writes the fixture set (README.md) into `directory`; throws on failure.
void writeRelayFixtures(const QString &directory);

} // namespace norva::fakes
