#include "app/client.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)

int main(int argc, char **argv)
{
    return norva::runClient(argc, argv);
}
