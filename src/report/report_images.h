#pragma once

#include <string>

#include <QString>

#include "pdf/pdf_layout.h"

// The pictures of the report as the layout engine takes them: their size read from the file's
// header when the document is laid out, their pixels decoded at the drawn size when their page is
// drawn.
namespace ReportImages {

// A leak photo, stored in the PDF as a JPEG of the size it is drawn. Throws std::runtime_error
// naming the file when the file cannot be read as a picture.
pdf::ImageSource photo(const QString& path);

// A picture drawn on many pages (the logo, the default picture), stored once in the file and
// losslessly (a logo may be transparent). Throws std::runtime_error naming the file when it
// cannot be read as a picture.
pdf::ImageSource shared(const QString& path, const std::string& uniqueId);

} // namespace ReportImages
