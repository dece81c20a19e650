/*
 * Builds a small throwaway certificate hierarchy by running openssl as a child process, then loads
 * the results into Qt types. The TestPki constructor works strictly in sequence, because later
 * commands read files that earlier ones wrote: extension file, keys, self-signed CAs, leaves, then
 * parsing and pins. A failing step throws std::runtime_error, so a half-made set is not handed
 * out. Tests reach the finished set through instance(), which keeps one copy for the process.
 */
#include "fakes/test_pki.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace norva::fakes {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // write() gives -1 on an error and a smaller count on a partial write, so one comparison
    // covers both.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

// Blocks the calling thread, for up to 10 s to start and 30 s to finish. The arguments go to the
// program directly, without a shell, so they need no quoting.
QString runOpenssl(const QString &dir, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("openssl could not be started");
    if (!input.isEmpty())
        process.write(input);
    // Sends end-of-file, so a command that reads standard input finishes instead of waiting until
    // the time-out.
    process.closeWriteChannel();
    // The order matters: the exit code means something only once the process has ended, and ended
    // normally.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(QLatin1Char(' ')).toStdString()
                                 + " failed: " + process.readAllStandardError().toStdString());
    return QString::fromLatin1(process.readAllStandardOutput());
}

// Goes from certificate to PEM public key to DER to the raw 32-byte digest, which becomes 44
// Base64 characters. The intermediate files have fixed names, so calls on the same folder
// overwrite each other's and must not overlap.
QString opensslPin(const QString &dir, const QString &certFile)
{
    const QString pubkey = runOpenssl(dir, {"x509", "-in", certFile, "-pubkey", "-noout"});
    writeFile(dir + QStringLiteral("/pub.pem"), pubkey.toLatin1());
    runOpenssl(dir, {"pkey", "-pubin", "-in", "pub.pem", "-outform", "DER", "-out", "pub.der"});
    runOpenssl(dir, {"dgst", "-sha256", "-binary", "-out", "pub.sha", "pub.der"});
    return QString::fromLatin1(readFile(dir + QStringLiteral("/pub.sha")).toBase64());
}

TestPki::TestPki() : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid())
        throw std::runtime_error("no temporary folder for test certificates");
    const QString d = m_dir->path();
    const auto run = [&](const QStringList &args) { runOpenssl(d, args); };

    writeFile(d + QStringLiteral("/leaf.ext"),
              "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");

    for (const char *name : {"ca", "rogue-ca", "key-a", "key-b"})
        run({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", QString::fromLatin1(name) + ".key"});
    for (const char *name : {"ca", "rogue-ca"}) {
        const QString n = QString::fromLatin1(name);
        run({"req", "-new", "-x509", "-key", n + ".key", "-out", n + ".crt", "-days", "2", "-subj",
             "/CN=Norva test " + n, "-sha256", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    }
    // The request carries just the subject and the key; the host names and usages come from
    // leaf.ext when the CA signs.
    const auto issue = [&](const QString &out, const QString &key, const QString &ca) {
        run({"req", "-new", "-key", key, "-out", out + ".csr", "-subj", "/CN=localhost"});
        run({"x509", "-req", "-in", out + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-CAcreateserial", "-out",
             out + ".crt", "-days", "2", "-sha256", "-extfile", "leaf.ext"});
    };
    issue(QStringLiteral("leaf"), QStringLiteral("key-a.key"), QStringLiteral("ca"));
    issue(QStringLiteral("other-leaf"), QStringLiteral("key-b.key"), QStringLiteral("ca"));
    // Reusing key A gives this leaf the same pin as `leaf`, so the two differ in their issuer and
    // not in their key.
    issue(QStringLiteral("rogue-leaf"), QStringLiteral("key-a.key"), QStringLiteral("rogue-ca"));

    const auto cert = [&](const QString &file) {
        // fromData() reports bad input as an empty list, hence the check before first().
        const auto list = QSslCertificate::fromData(readFile(d + QLatin1Char('/') + file), QSsl::Pem);
        if (list.isEmpty())
            throw std::runtime_error("unreadable certificate " + file.toStdString());
        return list.first();
    };
    const auto key = [&](const QString &file) {
        QSslKey k(readFile(d + QLatin1Char('/') + file), QSsl::Ec, QSsl::Pem);
        if (k.isNull())
            throw std::runtime_error("unreadable key " + file.toStdString());
        return k;
    };
    trustedCa = cert(QStringLiteral("ca.crt"));
    rogueCa = cert(QStringLiteral("rogue-ca.crt"));
    trustedCaPin = opensslPin(d, QStringLiteral("ca.crt"));
    leaf = {{cert(QStringLiteral("leaf.crt")), trustedCa},
            key(QStringLiteral("key-a.key")),
            opensslPin(d, QStringLiteral("leaf.crt"))};
    otherLeaf = {{cert(QStringLiteral("other-leaf.crt")), trustedCa},
                 key(QStringLiteral("key-b.key")),
                 opensslPin(d, QStringLiteral("other-leaf.crt"))};
    rogueLeaf = {{cert(QStringLiteral("rogue-leaf.crt")), rogueCa},
                 key(QStringLiteral("key-a.key")),
                 opensslPin(d, QStringLiteral("rogue-leaf.crt"))};
}

const TestPki &TestPki::instance()
{
    // Initialised once even when threads race for it. If the constructor throws, the next call
    // tries again.
    static const TestPki pki;
    return pki;
}

QSslConfiguration TestPki::clientSslConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Works on a copy, so the process-wide default configuration stays as it was.
    config.addCaCertificate(trustedCa);
    return config;
}

} // namespace norva::fakes
