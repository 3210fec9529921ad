// Where the runs read the template and write their files.
#pragma once

#include <QString>

#include <array>

// The template document, a full path without extension.
QString cTemplateDir();
// The output folder, without a trailing separator.
QString cOutputDir();
// The output types, in the order the mailing run saves them.
inline const std::array<QString, 2> cTypes = {QStringLiteral("pdf"), QStringLiteral("html")};

// cOutputDir "/Mailing_" index "_" name "." type. The name goes in literally.
// A name that holds a path separator would put the file outside the output
// folder, so it is refused with an Exception naming the record.
QString OutputFileName(int index, const QString &name, const QString &type);
