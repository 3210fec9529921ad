// The plain-text alternative of an HTML body: tags stripped, entities
// decoded, paragraphs and line breaks kept, list items marked, link targets
// written after their text. Lines end with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace qv::mail {

std::string htmlToText(std::string_view html);

// Decodes named and numeric character references in UTF-8 text; unknown
// references stay as they are.
std::string decodeEntities(std::string_view text);

} // namespace qv::mail
