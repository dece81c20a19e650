/*
 * Links in the static QML plugins and hands control to runClient().
 */
#include "app/client.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvaPlugin)
Q_IMPORT_QML_PLUGIN(Norva_KitPlugin)
Q_IMPORT_QML_PLUGIN(Norva_ScreensPlugin)

int main(int argc, char **argv)
{
    return norva::runClient(argc, argv);
}
