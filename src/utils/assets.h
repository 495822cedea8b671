#pragma once

#include <QString>

// Application assets (fonts/, images/) packaged with the program. They are looked up beside the
// executable first, so an installed copy finds its own, then in the source tree the build came
// from, so a build tree runs as it is.
class Assets {
public:
    // The absolute path of an asset such as "images/defaultPic.png"; the path in the source tree
    // when the asset is nowhere (the caller's read then fails and reports it).
    static QString path(const QString& relative);
};
