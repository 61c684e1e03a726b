// The check that no reference of an exchange document reaches itself
// through instances, which would make its structure endless.
#ifndef TARNXML_VIEWS_EXCHANGE_CYCLES_H
#define TARNXML_VIEWS_EXCHANGE_CYCLES_H

#include <string>

#include "views/exchange_reader.h"
#include "views/view_status.h"

namespace tarnxml {

// OK when no instance leads back to a reference it stands below; otherwise
// a refusal naming `source`, the line of the instance that closes the loop
// and the whole chain of ids. The ties of `doc` are resolved.
ViewStatus CheckExchangeCycles(const std::string& source, const ExchangeData& doc);

}  // namespace tarnxml

#endif
