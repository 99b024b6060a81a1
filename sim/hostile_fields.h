#pragma once

#include "sim/catalogue_types.h"
#include "sim/sim_random.h"

namespace quillet::sim {

// Gives the item's answer texts what a hostile or careless seller puts there and XML allows:
// raw quotes (also beside "&quot;"), commas, line breaks and the text "|*|", in fields of every
// kind and in both descriptions, together with what the tool's mapping makes of them. Item pages
// and result pages stay as they were.
void makeFieldsHostile(ItemFacts& item, SimRandom& random);

}  // namespace quillet::sim
