// The `where-used` view: where a part or product of a written document is
// placed, drawn from the library's answer.
#ifndef TARNXML_CLI_WHERE_USED_H
#define TARNXML_CLI_WHERE_USED_H

#include <string>
#include <vector>

#include "tarnxml/ExchangeDocument.h"
#include "tarnxml/Messages.h"

// A heading per match (with its UniqueID when there are several), its paths
// ("CityBike > FrontWheel > Rim.1"), then the total per top product ("2 in
// CityBike"); a blank line between matches.
std::string RenderWhereUsed(const tarnxml::WhereUsedResult& result);
// The JSON of where-used; "ok" is false when nothing answers, and
// "messages" lists the run's messages (that one among them).
std::string RenderWhereUsedJson(const tarnxml::WhereUsedResult& result, const std::string& path,
                                const std::string& what, const std::vector<tarnxml::Message>& messages);

#endif
