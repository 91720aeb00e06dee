#pragma once

#include <QString>

namespace hunde {

// The folder a user keeps the catalogue in when the program is started from the desktop's menu: "Hunde ZUBK" in the
// home folder. A desktop entry cannot name the home folder in its working directory, so the program finds it itself.
QString userCatalogueFolder();

// Makes folder the working directory, creating it when missing. When it holds no "hunde.db" the demo catalogue is
// copied there from demoFolder ("hunde.db", and "daten.db" unless the folder already has one), so a first start shows
// breeds instead of an error; a folder without a demo leaves that to the usual start-up failure. Each file appears
// whole or not at all. Returns the failure's message, or an empty text.
QString enterCatalogueFolder(const QString &folder, const QString &demoFolder);

} // namespace hunde
