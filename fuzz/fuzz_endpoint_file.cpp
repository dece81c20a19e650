// "endpoint.json", written by the tunnel service into the shared folder:
// read through readEndpointFile, which either gives a port in 1..65535 and a
// token or throws a clear error.

#include "fuzz_support.h"

#include "engine/daemon_vpn_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

NORVA_FUZZ_TARGET(endpoint_file)
{
    using namespace norva;
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    const QString path = endpointFilePath(folder.path());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the endpoint file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const DaemonEndpoint endpoint = readEndpointFile(path);
        if (endpoint.port == 0)
            fuzz::fail("port 0 was accepted");
    } catch (const std::runtime_error &) {
        // A clear error: the engine reports the service as unavailable.
    }
    return 0;
}
